#include "server/registration.h"

#include "idl/resource.h"
#include "platform/module_registration.h"

HRESULT update_class_registry(bool do_register) { return platform::update_class_registry(IDR_TOLVEXCOM, do_register); }

HRESULT register_server() { return platform::update_module_registration(true); }

HRESULT unregister_server() { return platform::update_module_registration(false); }
