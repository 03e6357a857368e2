#pragma once
// Self-registration: the class's registry entries and the type library.

#include <windows.h>

// The registry update of the class's object map row.
HRESULT update_class_registry(bool do_register);

HRESULT register_server();
HRESULT unregister_server();
