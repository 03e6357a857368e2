// The companion module: its entry points, its one creatable class and its
// registration (the class's keys from the registry script in its resources,
// and its own type library).

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <new>
#include <string>

#include "frame/frame_object.h"
#include "frame/frame_resource.h"
#include "platform/app.h"
#include "platform/class_factory.h"
#include "platform/module.h"
#include "platform/registrar.h"

namespace {

HRESULT module_path(std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(platform::g_module.instance(), buffer, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    path.assign(buffer, length);
    return S_OK;
}

HRESULT update_class_registry(bool do_register) {
    try {
        std::wstring path;
        HRESULT hr = module_path(path);
        if (FAILED(hr)) return hr;
        HMODULE module = platform::g_module.instance();
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(IDR_FRAME_REGISTRY), L"REGISTRY");
        HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
        if (!loaded) return HRESULT_FROM_WIN32(GetLastError());
        const std::string_view script{static_cast<const char*>(LockResource(loaded)),
                                      SizeofResource(module, resource)};
        std::wstring quoted;  // the script's quoted strings double their apostrophes
        for (wchar_t c : path) quoted.append(c == L'\'' ? 2 : 1, c);
        const platform::ScriptReplacement replacements[] = {{L"MODULE", quoted}};
        return platform::run_registry_script(
            script, replacements, do_register ? platform::ScriptMode::Register : platform::ScriptMode::Unregister);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT update_type_library(bool do_register) {
    if (!do_register) return UnRegisterTypeLib(LIBID_TolvexAPICOMFrameLib, 1, 0, 0, SYS_WIN64);
    try {
        std::wstring path;
        HRESULT hr = module_path(path);
        if (FAILED(hr)) return hr;
        platform::ComPtr<ITypeLib> library;
        return LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, library.put());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT update_server(bool do_register) {
    for (const platform::ObjectMapEntry& entry : platform::g_module.object_map()) {
        const HRESULT hr = entry.update_registry(do_register);
        if (FAILED(hr)) return hr;
    }
    return update_type_library(do_register);
}

platform::ObjectMapEntry g_object_map[] = {
    {&CLSID_Frame, &update_class_registry, &platform::CachedClassFactory::create,
     &platform::create_instance<CTolvexFrame>},
};

class FrameApp : public platform::WinApp {
public:
    BOOL InitInstance() override {
        platform::g_module.init(g_object_map, &LIBID_TolvexAPICOMFrameLib, instance());
        return WinApp::InitInstance();
    }
    int ExitInstance() override {
        platform::g_module.term();
        return WinApp::ExitInstance();
    }
};

FrameApp the_app;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    return platform::WinApp::dll_main(instance, reason);
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return platform::g_module.get_class_object(rclsid, riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return platform::g_module.lock_count() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return update_server(true); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return update_server(false); }
