/*
 * Ties the COM module's lifetime to the application object: InitInstance hands g_module the
 * one-row object map, type library id and instance handle, and ExitInstance shuts it down before
 * the base class finishes.
 */
#include "server/tolvex_app.h"

#include "idl/tolvexAPICOM_idl.h"
#include "object/tolvex_com.h"
#include "platform/class_factory.h"
#include "platform/com_object.h"
#include "platform/module.h"
#include "server/registration.h"

namespace {

platform::ObjectMapEntry g_object_map[] = {
    {&CLSID_tolvexCOM, &update_class_registry, &platform::CachedClassFactory::create,
     &platform::create_instance<CtolvexCOM>},
};

}  // namespace

CTolvexAPICOMApp theApp;

BOOL CTolvexAPICOMApp::InitInstance() {
    platform::g_module.init(g_object_map, &LIBID_TOLVEXAPICOMLib, instance());
    return WinApp::InitInstance();
}

int CTolvexAPICOMApp::ExitInstance() {
    platform::g_module.term();
    return WinApp::ExitInstance();
}
