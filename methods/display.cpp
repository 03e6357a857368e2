// Preview window and dialogs: the SDK's own preview window for a camera, its
// property and video-format dialogs, and the preview's display frame rate.

#include <climits>
#include <cstddef>
#include <cwchar>
#include <memory>
#include <new>

#include "object/method_frame.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::fail_method;
using tolvex::method_frame;
using tolvex::widen;

namespace {

// What the system last reported as an HRESULT; never S_OK, so that a failed
// conversion cannot pass for a call that was made.
HRESULT last_error_result() {
    const DWORD error = ::GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// Characters the code page lacks become its default character, not a
// look-alike letter; a UTF-8 code page lacks none and accepts no such flag.
DWORD conversion_flags() { return ::GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS; }

// One pass of the system conversion: the bytes written, or the bytes needed
// when `out` is null.
int to_ansi(const wchar_t* text, int length, char* out, int size) {
    const int bytes = ::WideCharToMultiByte(CP_ACP, conversion_flags(), text, length, out, size, nullptr, nullptr);
    if (bytes <= 0) fail_method(last_error_result());
    return bytes;
}

// A window title as the SDK takes it: a narrow copy in the system ANSI code
// page of the text up to its first NUL, or null for a null BSTR. Used as a
// temporary in the SDK call's own statement, so the copy outlives the call.
class NarrowTitle {
public:
    explicit NarrowTitle(const wchar_t* title) {
        if (!title) return;
        const std::size_t length = std::wcslen(title);
        // One conversion covers at most INT_MAX characters; a longer title is
        // a copy this server will not make.
        if (length > INT_MAX) fail_method(E_OUTOFMEMORY);
        const int wide = static_cast<int>(length);
        // The system refuses to convert nothing, so an empty title skips it.
        const int size = wide > 0 ? to_ansi(title, wide, nullptr, 0) : 0;
        text_.reset(new (std::nothrow) char[static_cast<std::size_t>(size) + 1]);
        if (!text_) fail_method(E_OUTOFMEMORY);
        if (size > 0) to_ansi(title, wide, text_.get(), size);
        text_[size] = '\0';
    }

    const char* get() const { return text_.get(); }

private:
    std::unique_ptr<char[]> text_;
};

// The client's BSTR behind a BSTR*, null when there is neither.
BSTR bstr_at(const BSTR* title) { return title ? *title : nullptr; }

}  // namespace

STDMETHODIMP CtolvexCOM::CreateDisplayWindow(long hCamera, BSTR lpTitle, long dwStyle, long x, long y, long width,
                                             long height, long parentWnd, long childId, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexCreateDisplayWindow(widen(hCamera), NarrowTitle(lpTitle).get(), dwStyle, x, y, width, height,
                                         widen(parentWnd), widen(childId));
    });
}

STDMETHODIMP CtolvexCOM::AdjustDisplayWindow(long hCamera, BSTR* lpTitle, int x, int y, int width, int height,
                                             VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexAdjustDisplayWindow(widen(hCamera), NarrowTitle(bstr_at(lpTitle)).get(), x, y, width, height);
    });
}

STDMETHODIMP CtolvexCOM::DestroyDisplayWindow(long hCamera, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexDestroyDisplayWindow(widen(hCamera)); });
}

STDMETHODIMP CtolvexCOM::DisplayPropertyPage(long hCamera, long parentWnd, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexDisplayPropertyPage(widen(hCamera), widen(parentWnd)); });
}

STDMETHODIMP CtolvexCOM::DisplayVideoFormatPage(long hCamera, long parentWnd, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexDisplayVideoFormatPage(widen(hCamera), widen(parentWnd)); });
}

STDMETHODIMP CtolvexCOM::QueryDisplayFrameRate(long hCamera, float* pValue, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexQueryDisplayFrameRate(widen(hCamera), pValue); });
}
