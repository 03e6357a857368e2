// What the image files' reading and writing share of the platform's
// imaging component: an owned interface pointer, COM on the calling thread
// for the call, and the pixel formats that match our layouts. Included
// after <initguid.h> and <wincodec.h>.
#pragma once

#include <optional>

#include "simulator/pixels/image_layout.h"

namespace tolvexsim::win {

using pixels::Layout;

template <class T>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { reset(); }
    T** put() {
        reset();
        return &p_;
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    void reset() {
        if (T* p = p_) {
            p_ = nullptr;
            p->Release();
        }
    }

private:
    T* p_ = nullptr;
};

// COM on this thread for the call, when the caller's thread has none.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }

private:
    HRESULT hr_;  // RPC_E_CHANGED_MODE: the thread has COM already
};

struct WicFormat {
    const GUID* guid;
    Layout layout;
};
inline const WicFormat kWicFormats[] = {
    {&GUID_WICPixelFormat8bppGray, {1, 8}},  {&GUID_WICPixelFormat16bppGray, {1, 16}},
    {&GUID_WICPixelFormat24bppBGR, {3, 8}},  {&GUID_WICPixelFormat24bppRGB, {3, 8, true}},
    {&GUID_WICPixelFormat32bppBGR, {4, 8}},  {&GUID_WICPixelFormat32bppBGRA, {4, 8}},
    {&GUID_WICPixelFormat48bppBGR, {3, 16}}, {&GUID_WICPixelFormat48bppRGB, {3, 16, true}},
};

inline std::optional<Layout> layout_of_guid(const GUID& guid) {
    for (const WicFormat& f : kWicFormats)
        if (*f.guid == guid) return f.layout;
    return std::nullopt;
}

}  // namespace tolvexsim::win
