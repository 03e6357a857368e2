// A client with an application manifest (embedded, naming the assembly
// TolvexAPICOM.sxs) and nothing in the registry: it creates the object by
// its ProgID and by its CLSID, and the companion by its ProgID, and calls
// them late-bound through IDispatch, which needs the type libraries that the
// assembly names. Prints what it got; exit code 0 when every call worked.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "idl/tolvexAPICOM_idl.h"
#include "platform/com_ptr.h"

namespace {

int failures = 0;

std::string text_of(const wchar_t* text) {
    char narrow[64] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

std::string text_of(const GUID& guid) {
    wchar_t text[40] = L"";
    StringFromGUID2(guid, text, 40);
    return text_of(text);
}

void check(bool ok, const char* what, HRESULT hr) {
    std::printf("%s: %s (0x%08lX)\n", what, ok ? "ok" : "FAILED", static_cast<unsigned long>(hr));
    if (!ok) ++failures;
}

// Calls a method or property without arguments by name; its [out, retval] long in *result.
HRESULT call(IDispatch* object, const wchar_t* name, long* result) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &value,
                        nullptr, nullptr);
    if (SUCCEEDED(hr) && V_VT(&value) != VT_I4) hr = DISP_E_TYPEMISMATCH;
    *result = V_I4(&value);
    return hr;
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Under an activation context a ProgID may name the class by an alias of
    // its CLSID, which creates the same class: each way is tried.
    for (const wchar_t* prog_id : {L"TolvexAPICOM.tolvexCOM", L"TolvexAPICOM.tolvexCOM.1", L""}) {
        CLSID clsid = CLSID_tolvexCOM;
        const std::string name = *prog_id ? "ProgID " + text_of(prog_id) : "CLSID " + text_of(CLSID_tolvexCOM);
        HRESULT hr = *prog_id ? CLSIDFromProgID(prog_id, &clsid) : S_OK;
        check(SUCCEEDED(hr), ("CLSIDFromProgID for " + name).c_str(), hr);
        platform::ComPtr<IDispatch> object;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(object.put()));
        check(SUCCEEDED(hr), ("CoCreateInstance by " + name).c_str(), hr);
        if (!object) continue;
        long count = -1, error = -1;
        hr = call(object.get(), L"NumCameras", &count);
        check(SUCCEEDED(hr), "late-bound NumCameras", hr);
        hr = call(object.get(), L"GetLastError", &error);
        check(SUCCEEDED(hr), "late-bound GetLastError", hr);
        std::printf("cameras %ld, last error %ld\n", count, error);
    }
    CLSID frame_clsid{};
    HRESULT hr = CLSIDFromProgID(L"TolvexAPICOM.Frame", &frame_clsid);
    check(SUCCEEDED(hr), "CLSIDFromProgID for ProgID TolvexAPICOM.Frame", hr);
    platform::ComPtr<IDispatch> frame;
    hr = CoCreateInstance(frame_clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(frame.put()));
    check(SUCCEEDED(hr), "CoCreateInstance of the companion", hr);
    long width = -1;
    if (frame) {
        hr = call(frame.get(), L"Width", &width);
        check(SUCCEEDED(hr) && width == 0, "late-bound Width of an empty frame", hr);
    }
    frame.reset();
    CoUninitialize();
    std::printf(failures ? "%d failure(s)\n" : "passed\n", failures);
    return failures ? 1 : 0;
}
