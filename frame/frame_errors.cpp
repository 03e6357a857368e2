/*
 * Turns failures into an HRESULT plus a COM error object on the calling thread: sdk_failure asks
 * the server for its last error and passes code and text to fail, which publishes them.
 */
#include "frame/frame_errors.h"

#include <oleauto.h>

#include "platform/com_ptr.h"
#include "simulator/tolvexsim_errors.h"

namespace frame {

namespace {

// Going through unsigned char keeps bytes above 0x7F from sign-extending: 0xE9 becomes 0x00E9, not
// 0xFFE9.
std::wstring widened(const std::string& text) {
    std::wstring wide;
    for (const char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

}  // namespace

// The description is an extra: if no error object can be made, `hr` is returned all the same.
HRESULT fail(HRESULT hr, const std::wstring& description) noexcept {
    platform::ComPtr<ICreateErrorInfo> created;
    if (SUCCEEDED(CreateErrorInfo(created.put()))) {
        created->SetSource(const_cast<LPOLESTR>(L"TolvexAPICOM.Frame"));
        created->SetDescription(const_cast<LPOLESTR>(description.c_str()));
        platform::ComPtr<IErrorInfo> info;
        if (SUCCEEDED(created->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(info.put()))))
            SetErrorInfo(0, info.get());
    }
    return hr;
}

HRESULT sdk_failure(ItolvexCOM* api, long camera, const wchar_t* what) noexcept {
    long own = 0, overall = 0;
    if (camera) api->GetLastErrorForCamera(camera, &own);
    api->GetLastError(&overall);
    const long code = own ? own : overall;
    try {
        return fail(sdk_hresult(code), std::wstring(what) + L" failed: " + widened(tolvexsim::describe_error(code)));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace frame
