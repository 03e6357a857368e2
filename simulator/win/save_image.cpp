// What each kind of file holds, by the frame's pixel format:
//
//            8-bit grey   16-bit grey   24-bit BGR   32-bit BGR     48-bit BGR
//   .png     8-bit grey   16-bit grey   24-bit       32-bit, alpha  48-bit
//   .tif     8-bit grey   16-bit grey+  24-bit       32-bit, alpha  48-bit
//   .jpg     8-bit grey   8-bit grey    24-bit       24-bit         24-bit
//   .bmp     8-bit grey*  8-bit grey*   24-bit       32-bit         24-bit
//   .raw     the frame's bytes as they are
//
// (* written here, with a grey palette; + or 48-bit colour with the grey in
// every channel, where the encoder has no 16-bit grey.) Raw sensor frames (PF_8, PF_16) are
// saved as grey. Where a format holds fewer bits, 16-bit values keep their
// high byte; the fourth byte of a 32-bit pixel becomes an opaque alpha.
// Where an encoder offers a nearby pixel format instead of the one asked
// for (channel order, alpha), the pixels are repacked to it.

#include "simulator/win/save_image.h"

#include <initguid.h>
// The imaging component's declarations need the GUIDs defined above.
#include <windows.h>
#include <wincodec.h>

#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "simulator/pixels/frame_geometry.h"
#include "simulator/pixels/image_layout.h"
#include "simulator/tolvexsim_errors.h"
#include "simulator/win/wic.h"

namespace tolvexsim::win {

namespace {

using pixels::Layout;

enum class Kind { Bmp, Tiff, Png, Jpeg, Raw };

std::optional<Kind> kind_of(const std::wstring& name) {
    const size_t dot = name.find_last_of(L'.');
    const size_t slash = name.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return std::nullopt;
    std::wstring ext = name.substr(dot + 1);
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    if (ext == L"bmp") return Kind::Bmp;
    if (ext == L"tif" || ext == L"tiff") return Kind::Tiff;
    if (ext == L"png") return Kind::Png;
    if (ext == L"jpg" || ext == L"jpeg") return Kind::Jpeg;
    if (ext == L"raw") return Kind::Raw;
    return std::nullopt;
}

int32_t error_of(DWORD error) {
    switch (error) {
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
            return ERR_FILE_NOT_FOUND;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ERR_OUT_OF_MEMORY;
        default:
            return ERR_FILE_WRITE;
    }
}

int32_t error_of_hresult(HRESULT hr) {
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return error_of(HRESULT_CODE(hr));
    return hr == E_OUTOFMEMORY ? ERR_OUT_OF_MEMORY : ERR_FILE_WRITE;
}

// The file of the name, written under a name of its own beside it and moved
// over the name by commit(); removed if never committed.
class FileBeside {
public:
    explicit FileBeside(std::wstring name)
        : name_(std::move(name)),
          temporary_(name_ + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                     std::to_wstring(GetCurrentThreadId()) + L".part") {}
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;
    ~FileBeside() {
        if (!committed_) DeleteFileW(temporary_.c_str());
    }
    const wchar_t* temporary() const { return temporary_.c_str(); }
    int32_t commit() {
        if (!MoveFileExW(temporary_.c_str(), name_.c_str(), MOVEFILE_REPLACE_EXISTING)) return error_of(GetLastError());
        committed_ = true;
        return ERR_NONE;
    }

private:
    std::wstring name_, temporary_;
    bool committed_ = false;
};

int32_t write_bytes(const wchar_t* name, const void* bytes, size_t size) {
    const HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return error_of(GetLastError());
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    return ok ? ERR_NONE : error_of(error);
}

// The pixel formats to ask the encoder for, the best first: an encoder
// that lacks one answers with another, maybe one of fewer bits.
std::vector<const GUID*> wanted_formats(Kind kind, const Layout& source) {
    const bool deep = kind == Kind::Png || kind == Kind::Tiff;
    // 16-bit grey, where the encoder lacks it (the TIFF encoder under Wine):
    // the nearest that keeps every value is 48-bit colour with R = G = B.
    if (source.channels == 1 && deep && source.bits == 16)
        return {&GUID_WICPixelFormat16bppGray, &GUID_WICPixelFormat48bppBGR, &GUID_WICPixelFormat48bppRGB};
    if (source.channels == 1) return {&GUID_WICPixelFormat8bppGray};
    if (source.bits == 16) {
        if (deep) return {&GUID_WICPixelFormat48bppBGR, &GUID_WICPixelFormat48bppRGB};
        return {&GUID_WICPixelFormat24bppBGR};
    }
    if (source.channels == 4) {
        if (kind == Kind::Jpeg) return {&GUID_WICPixelFormat24bppBGR};
        return {kind == Kind::Bmp ? &GUID_WICPixelFormat32bppBGR : &GUID_WICPixelFormat32bppBGRA};
    }
    return {&GUID_WICPixelFormat24bppBGR, &GUID_WICPixelFormat24bppRGB};
}

const GUID& container_of(Kind kind) {
    switch (kind) {
        case Kind::Bmp:
            return GUID_ContainerFormatBmp;
        case Kind::Tiff:
            return GUID_ContainerFormatTiff;
        case Kind::Jpeg:
            return GUID_ContainerFormatJpeg;
        default:
            return GUID_ContainerFormatPng;
    }
}

int32_t encode(Kind kind, const wchar_t* name, int32_t width, int32_t height, const Layout& source,
               const void* pixels) {
    const ComScope com;
    Com<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.put()))))
        return ERR_NOT_SUPPORTED;
    Com<IWICStream> stream;
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> options;
    HRESULT hr = factory->CreateStream(stream.put());
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(name, GENERIC_WRITE);
    if (FAILED(hr)) return error_of_hresult(hr);
    if (FAILED(factory->CreateEncoder(container_of(kind), nullptr, encoder.put()))) return ERR_NOT_SUPPORTED;
    hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.put(), options.put());
    if (SUCCEEDED(hr)) hr = frame->Initialize(options.get());
    if (SUCCEEDED(hr)) hr = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
    // The first format the encoder takes as it is; else its last answer,
    // repacked to if it is one we know, or an honest refusal.
    WICPixelFormatGUID format{};
    for (const GUID* wanted : wanted_formats(kind, source)) {
        format = *wanted;
        if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
        if (FAILED(hr) || IsEqualGUID(format, *wanted)) break;
    }
    if (FAILED(hr)) return error_of_hresult(hr);
    const std::optional<Layout> target = layout_of_guid(format);
    // Grey may become colour; colour never becomes grey.
    if (!target || (target->channels == 1 && source.channels != 1)) return ERR_NOT_SUPPORTED;
    std::vector<uint8_t> repacked;
    const void* data = pixels;
    if (target->channels != source.channels || target->bits != source.bits || target->rgb != source.rgb) {
        repacked = pixels::repack(pixels, width, height, source, *target);
        data = repacked.data();
    }
    const UINT stride = static_cast<UINT>(width * target->bytes_per_pixel());
    hr = frame->WritePixels(static_cast<UINT>(height), stride, stride * static_cast<UINT>(height),
                            static_cast<BYTE*>(const_cast<void*>(data)));
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    if (SUCCEEDED(hr)) hr = stream->Commit(STGC_DEFAULT);
    return FAILED(hr) ? error_of_hresult(hr) : ERR_NONE;
}

}  // namespace

int32_t save_image(const wchar_t* file_name, int32_t width, int32_t height, int32_t pixel_format, const void* pixels) {
    if (!file_name || !pixels) return ERR_NULL_POINTER;
    const std::optional<Layout> source = pixels::layout_of(pixel_format);
    if (!source) return ERR_INVALID_ARGUMENT;
    const std::optional<size_t> bytes = pixels::frame_bytes(width, height, source->bytes_per_pixel());
    if (!bytes) return ERR_INVALID_ARGUMENT;
    const std::optional<Kind> kind = kind_of(file_name);
    if (!kind) return ERR_UNKNOWN_FILE_TYPE;
    FileBeside file(file_name);
    int32_t result;
    if (*kind == Kind::Raw) {
        result = write_bytes(file.temporary(), pixels, *bytes);
    } else if (*kind == Kind::Bmp && source->channels == 1) {
        const std::vector<uint8_t> grey =
            source->bits == 8 ? std::vector<uint8_t>() : pixels::repack(pixels, width, height, *source, Layout{1, 8});
        const std::vector<uint8_t> bmp =
            pixels::grey_bmp_file(grey.empty() ? static_cast<const uint8_t*>(pixels) : grey.data(), width, height);
        result = write_bytes(file.temporary(), bmp.data(), bmp.size());
    } else {
        result = encode(*kind, file.temporary(), width, height, *source, pixels);
    }
    return result == ERR_NONE ? file.commit() : result;
}

}  // namespace tolvexsim::win
