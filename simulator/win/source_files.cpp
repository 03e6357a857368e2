#include "simulator/win/source_files.h"

#include <initguid.h>
// The imaging component's declarations need the GUIDs defined above.
#include <windows.h>
#include <wincodec.h>

#include <cwctype>
#include <new>

#include "simulator/pixels/frame_geometry.h"
#include "simulator/tolvexsim_errors.h"
#include "simulator/win/avi_files.h"
#include "simulator/win/utf8.h"
#include "simulator/win/wic.h"

namespace tolvexsim::win {

namespace {

bool is_image_name(const std::wstring& name) {
    const size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring ext = name.substr(dot + 1);
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    for (const wchar_t* known : {L"png", L"tif", L"tiff", L"bmp", L"jpg", L"jpeg"})
        if (ext == known) return true;
    return false;
}

class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// The layout a decoded frame is read in, and the pixel format that gives it.
struct Target {
    const GUID* guid;
    Layout layout;
};

Target target_for(IWICImagingFactory& factory, IWICBitmapFrameDecode& frame, const WICPixelFormatGUID& format) {
    static const Target kGrey8{&GUID_WICPixelFormat8bppGray, {1, 8}}, kColour8{&GUID_WICPixelFormat24bppBGR, {3, 8}};
    if (const std::optional<Layout> native = layout_of_guid(format)) {
        if (native->bits == 16) return {&format, *native};
        return native->channels == 1 ? kGrey8 : kColour8;
    }
    for (const GUID* grey : {&GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat2bppGray, &GUID_WICPixelFormat4bppGray})
        if (IsEqualGUID(format, *grey)) return kGrey8;
    // A palette of greys is grey; any other palette, and every other format, colour.
    Com<IWICPalette> palette;
    BOOL grey = FALSE;
    if (SUCCEEDED(factory.CreatePalette(palette.put())) && SUCCEEDED(frame.CopyPalette(palette.get())) &&
        SUCCEEDED(palette->IsGrayscale(&grey)) && grey)
        return kGrey8;
    return kColour8;
}

class PlatformSourceFiles final : public source::SourceFiles {
public:
    explicit PlatformSourceFiles(std::wstring base) : base_(std::move(base)) {}

    Kind kind_of(const std::string& path) override {
        const DWORD attributes = GetFileAttributesW(resolve(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::Missing;
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::Folder : Kind::File;
    }

    std::vector<std::string> images_in(const std::string& folder) override {
        const std::wstring base = resolve(folder) + L"\\";
        std::vector<std::string> names;
        WIN32_FIND_DATAW found;
        const FindHandle find(FindFirstFileW((base + L"*").c_str(), &found));
        if (find.get() == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_image_name(found.cFileName))
                names.push_back(utf8(base + found.cFileName));
        } while (FindNextFileW(find.get(), &found));
        return names;
    }

    int32_t open_bytes(const std::string& path, std::unique_ptr<avi::ByteSource>& bytes) override {
        return open_avi_source(resolve(path).c_str(), bytes);
    }

    int32_t read_image(const std::string& path, source::ImageInfo& info, const source::ImageInfo* expected,
                       std::vector<uint8_t>* pixels) override {
        const ComScope com;
        Com<IWICImagingFactory> factory;
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.put()))))
            return ERR_NOT_SUPPORTED;
        const std::wstring name = resolve(path);
        if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return ERR_FILE_NOT_FOUND;
        Com<IWICBitmapDecoder> decoder;
        Com<IWICBitmapFrameDecode> frame;
        UINT width = 0, height = 0;
        WICPixelFormatGUID format{};
        if (FAILED(factory->CreateDecoderFromFilename(name.c_str(), nullptr, GENERIC_READ,
                                                      WICDecodeMetadataCacheOnDemand, decoder.put())) ||
            FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&width, &height)) ||
            FAILED(frame->GetPixelFormat(&format)))
            return ERR_FILE_FORMAT;
        if (width == 0 || height == 0 || width > 1u << 20 || height > 1u << 20) return ERR_FILE_FORMAT;
        const Target target = target_for(*factory.get(), *frame.get(), format);
        info = {static_cast<int32_t>(width), static_cast<int32_t>(height), target.layout};
        if (!pixels || (expected && !info.same_kind(*expected))) return ERR_NONE;
        const std::optional<size_t> bytes = pixels::frame_bytes(width, height, target.layout.bytes_per_pixel());
        if (!bytes) return ERR_FILE_FORMAT;
        Com<IWICBitmapSource> converted;
        IWICBitmapSource* source = frame.get();
        if (!IsEqualGUID(format, *target.guid)) {
            if (FAILED(WICConvertBitmapSource(*target.guid, frame.get(), converted.put()))) return ERR_FILE_FORMAT;
            source = converted.get();
        }
        try {
            pixels->resize(*bytes);
        } catch (const std::bad_alloc&) {
            return ERR_OUT_OF_MEMORY;
        }
        const UINT stride = width * static_cast<UINT>(target.layout.bytes_per_pixel());
        if (FAILED(source->CopyPixels(nullptr, stride, static_cast<UINT>(*bytes), pixels->data()))) return ERR_FILE_FORMAT;
        return ERR_NONE;
    }

private:
    // A relative path from the configuration file's folder.
    std::wstring resolve(const std::string& path) const {
        const std::wstring w = wide(path);
        const bool absolute =
            (w.size() >= 2 && w[1] == L':') || (!w.empty() && (w[0] == L'\\' || w[0] == L'/'));
        const std::wstring joined = absolute ? w : base_ + L"\\" + w;
        wchar_t full[MAX_PATH];
        const DWORD n = GetFullPathNameW(joined.c_str(), MAX_PATH, full, nullptr);
        return n > 0 && n < MAX_PATH ? std::wstring(full, n) : joined;
    }

    const std::wstring base_;
};

}  // namespace

std::shared_ptr<source::SourceFiles> platform_source_files(std::wstring base_folder) {
    return std::make_shared<PlatformSourceFiles>(std::move(base_folder));
}

}  // namespace tolvexsim::win
