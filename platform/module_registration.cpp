#include "platform/module_registration.h"

#include <oleauto.h>

#include <new>
#include <string>
#include <string_view>

#include "platform/com_ptr.h"
#include "platform/module.h"
#include "platform/registrar.h"

namespace platform {
namespace {

// The module's own path, as the loader reports it for the loaded module.
HRESULT module_path(std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_module.instance(), buffer, MAX_PATH);
    if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
    if (length == MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    path.assign(buffer, length);
    return S_OK;
}

HRESULT registry_script(UINT script_id, std::string_view& script) {
    HMODULE module = g_module.instance();
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(script_id), L"REGISTRY");
    if (!resource) return HRESULT_FROM_WIN32(GetLastError());
    HGLOBAL loaded = LoadResource(module, resource);
    if (!loaded) return HRESULT_FROM_WIN32(GetLastError());
    script = {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, resource)};
    return S_OK;
}

// Apostrophes doubled, as the script's quoted strings need them.
std::wstring quoted_for_script(std::wstring_view text) {
    std::wstring quoted;
    quoted.reserve(text.size());
    for (wchar_t c : text) {
        quoted += c;
        if (c == L'\'') quoted += c;
    }
    return quoted;
}

// `path` is where the library was loaded from.
HRESULT load_type_library(std::wstring& path, ComPtr<ITypeLib>& library) {
    HRESULT hr = module_path(path);
    if (FAILED(hr)) return hr;
    hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put());
    if (SUCCEEDED(hr)) return hr;
    std::wstring::size_type name = path.find_last_of(L"\\/:");
    std::wstring::size_type dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) dot = path.size();
    path.replace(dot, std::wstring::npos, L".tlb");
    return LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put());
}

// RegisterTypeLib with the path given, not LoadTypeLibEx's REGKIND_REGISTER,
// which may record a path of its own making.
HRESULT register_type_library() {
    std::wstring path;
    ComPtr<ITypeLib> library;
    HRESULT hr = load_type_library(path, library);
    if (FAILED(hr)) return hr;
    // The help directory is the library's folder, with its trailing separator.
    std::wstring help_directory = path.substr(0, path.find_last_of(L"\\/:") + 1);
    return RegisterTypeLib(library.get(), path.data(), help_directory.empty() ? nullptr : help_directory.data());
}

HRESULT unregister_type_library() {
    std::wstring path;
    ComPtr<ITypeLib> library;
    HRESULT hr = load_type_library(path, library);
    if (FAILED(hr)) return hr;
    TLIBATTR* attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (FAILED(hr)) return hr;
    const TLIBATTR kept = *attributes;
    library->ReleaseTLibAttr(attributes);
    library.reset();
    return UnRegisterTypeLib(kept.guid, kept.wMajorVerNum, kept.wMinorVerNum, kept.lcid, kept.syskind);
}

}  // namespace

HRESULT update_class_registry(UINT script_id, bool do_register) noexcept {
    try {
        std::wstring path;
        HRESULT hr = module_path(path);
        if (FAILED(hr)) return hr;
        std::string_view script;
        hr = registry_script(script_id, script);
        if (FAILED(hr)) return hr;
        const std::wstring module = quoted_for_script(path);
        const ScriptReplacement replacements[] = {{L"MODULE", module}};
        return run_registry_script(script, replacements,
                                   do_register ? ScriptMode::Register : ScriptMode::Unregister);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT update_module_registration(bool do_register) noexcept {
    for (const ObjectMapEntry& entry : g_module.object_map()) {
        HRESULT hr = entry.update_registry(do_register);
        if (FAILED(hr)) return hr;
    }
    try {
        return do_register ? register_type_library() : unregister_type_library();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform
