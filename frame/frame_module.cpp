// The companion module: its entry points, its one creatable class and its
// registration (the class's keys from the registry script in its resources,
// and its own type library).

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include "frame/frame_object.h"
#include "frame/frame_resource.h"
#include "platform/app.h"
#include "platform/class_factory.h"
#include "platform/module.h"
#include "platform/module_registration.h"

namespace {

HRESULT update_class_registry(bool do_register) {
    return platform::update_class_registry(IDR_FRAME_REGISTRY, do_register);
}

// Ties the class identifier to its registry update, its class factory and the function that makes
// a CTolvexFrame.
platform::ObjectMapEntry g_object_map[] = {
    {&CLSID_Frame, &update_class_registry, &platform::CachedClassFactory::create,
     &platform::create_instance<CTolvexFrame>},
};

class FrameApp : public platform::WinApp {
public:
    // The module gets its object map, type library and instance before the base class starts up.
    BOOL InitInstance() override {
        platform::g_module.init(g_object_map, &LIBID_TolvexAPICOMFrameLib, instance());
        return WinApp::InitInstance();
    }
    // The module is ended first here too, before the base class shuts down.
    int ExitInstance() override {
        platform::g_module.term();
        return WinApp::ExitInstance();
    }
};

// A global, so the C++ runtime constructs it before DllMain runs for the process attach.
FrameApp the_app;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    return platform::WinApp::dll_main(instance, reason);
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return platform::g_module.get_class_object(rclsid, riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    // S_OK lets COM unload the library, so a single lock still held must answer S_FALSE.
    return platform::g_module.lock_count() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return platform::update_module_registration(true); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return platform::update_module_registration(false); }
