// The four functions the library exports.

#include <windows.h>
#include <objbase.h>

#include "platform/app.h"
#include "platform/module.h"
#include "platform/module_state.h"
#include "server/registration.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    return platform::WinApp::dll_main(instance, reason);
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return platform::g_module.get_class_object(rclsid, riid, ppv);
}

// No live object, no client reference to the class object, no outstanding
// LockServer, no context record that the SDK may still deliver through and
// no delivery still returning through a trampoline after its object was
// destroyed (callbacks/module_hold.h): each of them holds the module's lock
// count. The application object creates no COM objects of its own, so it
// has nothing further to say.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    platform::ModuleStateScope scope;
    return platform::g_module.lock_count() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return register_server(); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return unregister_server(); }
