/*
 * Implements a COM object that takes a picture through an SDK server, converts, saves and reads
 * it, and a buffer object for memory below 2 GiB, as the server takes addresses as 32-bit numbers.
 * Snapshot and Convert build the new Picture in a local and store it with keep only once the
 * server has succeeded, so a failed call leaves the earlier one in place. The other methods on the
 * picture work from current, which copies the shared picture_ under the object lock with
 * references of its own; server calls and pixel loops then run without that lock.
 */
#include "frame/frame_object.h"

#include <oleauto.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "frame/frame_errors.h"

namespace {

using frame::fail;
using platform::ComPtr;

// A second owner of the same object: the AddRef supplies the reference that `copy` takes over in
// reset and releases at its end. A null pointer gives a null copy.
template <class Interface>
ComPtr<Interface> shared(const ComPtr<Interface>& pointer) {
    ComPtr<Interface> copy;
    if (pointer) pointer->AddRef();
    copy.reset(pointer.get());
    return copy;
}

// Script hosts may pass a variable as a reference to another VARIANT, possibly several deep. Only
// that form is followed here; a reference to a plain number, such as VT_BYREF | VT_I4, is left to
// VariantChangeType.
const VARIANT* dereferenced(const VARIANT* value) {
    while (V_VT(value) == (VT_BYREF | VT_VARIANT)) value = V_VARIANTREF(value);
    return value;
}

// Automation marks an omitted optional argument as VT_ERROR with DISP_E_PARAMNOTFOUND; an
// uninitialised script variable arrives as VT_EMPTY. Both count as left out. VT_NULL counts as
// given and then fails the conversion to a number.
bool given(const VARIANT& argument) {
    const VARIANT* value = dereferenced(&argument);
    return V_VT(value) != VT_EMPTY && !(V_VT(value) == VT_ERROR && V_ERROR(value) == DISP_E_PARAMNOTFOUND);
}

// The address of a buffer as the server takes it.
long address_of(const unsigned char* data) { return static_cast<long>(reinterpret_cast<intptr_t>(data)); }

// An optional argument as a number: `fallback` when the caller left it out.
HRESULT optional_number(const VARIANT& argument, double fallback, const wchar_t* name, double& number) {
    if (!given(argument)) {
        number = fallback;
        return S_OK;
    }
    const VARIANT* value = dereferenced(&argument);
    VARIANT converted{};
    // Numeric strings are accepted as well, since the conversion is Automation's own. The result
    // is a plain VT_R8, which owns nothing and needs no VariantClear.
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_R8)))
        return fail(DISP_E_TYPEMISMATCH, std::wstring(name) + L" is not a number");
    number = V_R8(&converted);
    return S_OK;
}

// Reads the argument as a double first, so that a fraction is reported instead of rounded: 2.0 or
// the string "2" gives 2, while 2.5 truncates to 2, differs from the original and is refused.
HRESULT optional_whole(const VARIANT& argument, long fallback, const wchar_t* name, long& number) {
    double value = 0;
    HRESULT hr = optional_number(argument, fallback, name, value);
    if (FAILED(hr)) return hr;
    if (value != static_cast<double>(static_cast<long>(value)))
        return fail(E_INVALIDARG, std::wstring(name) + L" must be a whole number");
    number = static_cast<long>(value);
    return S_OK;
}

// On success `api` owns a reference to the server's own interface, through which the later calls
// go early-bound. A null server and an object of another kind get the same error.
HRESULT server_of(IDispatch* server, ComPtr<ItolvexCOM>& api) {
    if (!server || FAILED(server->QueryInterface(IID_ItolvexCOM, reinterpret_cast<void**>(api.put()))))
        return fail(E_INVALIDARG, L"the server argument is not a TolvexAPICOM.tolvexCOM object");
    return S_OK;
}

// A call that needs a picture the frame does not hold (yet).
constexpr HRESULT kWrongState = static_cast<HRESULT>(0x8000000EL);

HRESULT no_picture() { return fail(kWrongState, L"the frame holds no picture: take a Snapshot first"); }

using ConvertMethod = HRESULT (STDMETHODCALLTYPE ItolvexCOM::*)(long, long, long, long, long, TOLVEX_PIXEL_FORMAT,
                                                                TOLVEX_CONVERSION_COM*, VARIANT_BOOL*);
// Links an output format to the server method that produces it. The methods share one signature,
// so Convert can call whichever it finds through the member pointer; `name` is what the error text
// shows.
struct Conversion {
    long output;
    ConvertMethod method;
    const wchar_t* name;
};
// Convert accepts exactly the formats listed here. A new entry also needs its format added to the
// error text in Convert, which spells out the list.
constexpr Conversion kConversions[] = {
    {PF_8, &ItolvexCOM::ConvertFrameToGreyscale8, L"ConvertFrameToGreyscale8"},
    {PF_16, &ItolvexCOM::ConvertFrameToGreyscale16, L"ConvertFrameToGreyscale16"},
    {PF_24, &ItolvexCOM::ConvertFrameToRgb24, L"ConvertFrameToRgb24"},
    {PF_32, &ItolvexCOM::ConvertFrameToRgb32, L"ConvertFrameToRgb32"},
    {PF_48, &ItolvexCOM::ConvertFrameToRgb48, L"ConvertFrameToRgb48"},
};

std::wstring limit_text() { return L"1 to " + std::to_wstring(kMaxBufferBytes) + L" bytes"; }

}  // namespace

// ---------------------------------------------------------------------------
// ITolvexBuffer

const platform::InterfaceEntry* CTolvexBuffer::interface_map() {
    // IDispatch is answered with the same pointer as ITolvexBuffer, because the dual interface
    // derives from it. The null entry marks the end of the table.
    static constexpr platform::InterfaceEntry map[] = {
        {&IID_ITolvexBuffer, &platform::interface_of<CTolvexBuffer, ITolvexBuffer>},
        {&IID_IDispatch, &platform::interface_of<CTolvexBuffer, ITolvexBuffer>},
        {nullptr, nullptr},
    };
    return map;
}

// Makes a buffer object of 1 to kMaxBufferBytes bytes and leaves its reference in `buffer`. `data`
// may be null; otherwise it receives the start of the memory, which the object owns, so the
// pointer is good only while a reference to the buffer is held.
HRESULT CTolvexBuffer::create(long bytes, ComPtr<ITolvexBuffer>& buffer, unsigned char** data) {
    try {
        if (bytes < 1 || bytes > kMaxBufferBytes)
            return fail(E_INVALIDARG, L"a buffer of " + std::to_wstring(bytes) + L" bytes: the size must be " +
                                          limit_text());
        // The nothrow form reports a lack of memory as null, which is tested before the object is
        // touched.
        auto* object = new (std::nothrow) platform::ComObject<CTolvexBuffer>;
        if (!object) return E_OUTOFMEMORY;
        object->AddRef();
        // The reference is handed over before the memory is asked for, so that resetting `buffer`
        // is all the clean-up a failed allocation needs.
        buffer.reset(object);
        object->block_ = LowBuffer(static_cast<size_t>(bytes));
        if (!object->block_) {
            buffer.reset();
            return fail(E_OUTOFMEMORY, L"no room below 2 GiB for " + std::to_wstring(bytes) + L" bytes");
        }
        if (data) *data = object->block_.data();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CTolvexBuffer::get_Address(long* address) {
    if (!address) return E_POINTER;
    *address = block_.address();
    return S_OK;
}

STDMETHODIMP CTolvexBuffer::get_Size(long* bytes) {
    if (!bytes) return E_POINTER;
    *bytes = static_cast<long>(block_.size());
    return S_OK;
}

// ---------------------------------------------------------------------------
// ITolvexFrame

const platform::InterfaceEntry* CTolvexFrame::interface_map() {
    // Besides the dual interface and its IDispatch, the frame answers ISupportErrorInfo;
    // Automation clients query it before they trust the thread's error object.
    static constexpr platform::InterfaceEntry map[] = {
        {&IID_ITolvexFrame, &platform::interface_of<CTolvexFrame, ITolvexFrame>},
        {&IID_IDispatch, &platform::interface_of<CTolvexFrame, ITolvexFrame>},
        {&IID_ISupportErrorInfo, &platform::interface_of<CTolvexFrame, ISupportErrorInfo>},
        {nullptr, nullptr},
    };
    return map;
}

// S_OK says that the error information set by fail belongs to calls on ITolvexFrame, so the client
// shows its description. Other interfaces get S_FALSE.
STDMETHODIMP CTolvexFrame::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualIID(riid, IID_ITolvexFrame) ? S_OK : S_FALSE;
}

// The copy holds its own references to the buffer and the server, so `data` stays valid for the
// caller even if another thread's Snapshot or Convert replaces the picture meanwhile. The fields
// are read under one lock, so they belong to the same picture.
CTolvexFrame::Picture CTolvexFrame::current() {
    platform::ObjectLock lock(*this);
    Picture copy;
    copy.buffer = shared(picture_.buffer);
    copy.data = picture_.data;
    copy.layout = picture_.layout;
    copy.pixel_format = picture_.pixel_format;
    copy.api = shared(picture_.api);
    copy.camera = picture_.camera;
    return copy;
}

// The picture before is released after the lock, with the argument.
void CTolvexFrame::keep(Picture picture) {
    platform::ObjectLock lock(*this);
    // Swapping moves the old references out instead of dropping them here, where the server's
    // Release could run with the lock held.
    std::swap(picture_, picture);
}

// The buffer is the caller's own and has no tie to the frame's picture.
STDMETHODIMP CTolvexFrame::Allocate(long bytes, ITolvexBuffer** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = nullptr;
    ComPtr<ITolvexBuffer> made;
    const HRESULT hr = CTolvexBuffer::create(bytes, made, nullptr);
    // detach passes the reference on to the caller, who must release it; on failure the caller
    // sees null.
    if (SUCCEEDED(hr)) *buffer = made.detach();
    return hr;
}

// Takes a picture with the camera's current settings wherever an argument is left out. Arguments
// are checked before the buffer is allocated, and the buffer exists before the exposure starts.
STDMETHODIMP CTolvexFrame::Snapshot(IDispatch* server, long camera, VARIANT exposure_ms, VARIANT gain,
                                    VARIANT pixelFormat, VARIANT x, VARIANT y, VARIANT width, VARIANT height,
                                    VARIANT binning) {
    try {
        Picture picture;
        // The server goes straight into the new picture, because Save later calls the same server
        // that took it.
        HRESULT hr = server_of(server, picture.api);
        if (FAILED(hr)) return hr;
        ItolvexCOM* api = picture.api.get();
        VARIANT_BOOL ok = 0;
        TOLVEX_FRAME_FORMAT_COM format{};
        float rate = 0;
        // Success is judged by `ok`, not by the returned HRESULT; the same holds for the server
        // calls below.
        api->GetFormat(camera, &format, &rate, &ok);
        if (!ok) return frame::sdk_failure(api, camera, L"GetFormat");
        float exposure_now = 0;
        long flags = 0;
        // Read even when the caller gives an exposure, as it serves as the fallback for one left
        // out.
        api->GetProperty(camera, exposure, &exposure_now, &flags, &ok);
        if (!ok) return frame::sdk_failure(api, camera, L"GetProperty(exposure)");

        // Left out, the window and the format stay the camera's; a new binning
        // keeps the window's extent on the sensor.
        const long factor_now = format.subSample_binning_X ? format.subSample_binning_X : 1;
        long factor = 0, pixels_x = 0, pixels_y = 0, frame_width = 0, frame_height = 0, pf = 0;
        double exposure_ms_value = 0, gain_value = 0;
        // Binning comes first because the default width and height depend on it: a window 1280
        // wide at factor 1 becomes 640 at factor 2, and 640 at factor 2 becomes 1280 at factor 1.
        if (FAILED(hr = optional_whole(binning, factor_now, L"binning", factor))) return hr;
        // This test must stay ahead of the divisions by `factor` below, which a 0 would break. It
        // also covers the camera's own value: a camera set to a factor other than 1, 2 or 4 is
        // refused unless the caller names one of these.
        if (factor != 1 && factor != 2 && factor != 4) return fail(E_INVALIDARG, L"binning must be 1, 2 or 4");
        // The chain stops at the first bad argument, whose name is then in the error text. The
        // offsets fall back to the camera's values unscaled, and the gain falls back to 1.0, not
        // to the camera's setting.
        if (FAILED(hr = optional_whole(x, format.xOffset, L"x", pixels_x)) ||
            FAILED(hr = optional_whole(y, format.yOffset, L"y", pixels_y)) ||
            FAILED(hr = optional_whole(width, format.width * factor_now / factor, L"width", frame_width)) ||
            FAILED(hr = optional_whole(height, format.height * factor_now / factor, L"height", frame_height)) ||
            FAILED(hr = optional_whole(pixelFormat, format.pixelFormat, L"pixelFormat", pf)) ||
            FAILED(hr = optional_number(exposure_ms, exposure_now, L"exposure", exposure_ms_value)) ||
            FAILED(hr = optional_number(gain, 1.0, L"gain", gain_value)))
            return hr;
        // The camera's own format is the fallback and is tested too, so a camera set to anything
        // else needs an explicit pixelFormat.
        if (pf != PF_8 && pf != PF_16) return fail(E_INVALIDARG, L"pixelFormat must be PF_8 (0) or PF_16 (1)");
        // An empty layout is caught before its size is read.
        const auto layout = frame::layout_of(pf, frame_width, frame_height);
        if (!layout || layout->bytes() > static_cast<size_t>(kMaxBufferBytes))
            return fail(E_INVALIDARG, L"a frame of " + std::to_wstring(frame_width) + L" x " +
                                          std::to_wstring(frame_height) + L": the frame must be " + limit_text());

        TOLVEX_SNAPSHOT_COM settings{};
        settings.exposure = static_cast<float>(exposure_ms_value);
        settings.globalGain = static_cast<float>(gain_value);
        // The colour channels stay at a neutral 1, so `gain` acts through globalGain alone.
        settings.gainRed_Mag = settings.gainBlue_Cyan = settings.gainGrn1_Yel1 = settings.gainGrn2_Yel2 = 1;
        settings.timeout = 5000;  // milliseconds
        // Starts from the camera's whole format, so the fields not overwritten below keep their
        // current values.
        settings.format = format;
        settings.format.xOffset = pixels_x;
        settings.format.yOffset = pixels_y;
        settings.format.width = frame_width;
        settings.format.height = frame_height;
        settings.format.pixelFormat = static_cast<TOLVEX_PIXEL_FORMAT>(pf);
        // Without a binning argument the camera's factors and flags stay as they are. With one,
        // both axes get the same factor: 2 sets both flags to 1, and 1 sets both to 0.
        if (given(binning)) {
            settings.format.subSample_binning_X = settings.format.subSample_binning_Y = static_cast<USHORT>(factor);
            settings.format.flagsX = settings.format.flagsY = factor > 1 ? 1 : 0;  // averaged blocks
        }

        hr = CTolvexBuffer::create(static_cast<long>(layout->bytes()), picture.buffer, &picture.data);
        if (FAILED(hr)) return hr;
        // The server fills the buffer through its bare address and holds no reference to it;
        // `picture` keeps the memory alive for the length of the call.
        api->TakeSnapshot(camera, &settings, address_of(picture.data), &ok);
        if (!ok) return frame::sdk_failure(api, camera, L"TakeSnapshot");
        picture.layout = *layout;
        picture.pixel_format = pf;
        picture.camera = camera;
        // Until here the frame still shows its earlier picture; a failed exposure drops only the
        // local one.
        keep(std::move(picture));
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Replaces the raw picture with its converted form, at the same width and height but in a buffer
// of its own. The raw samples are not kept, so another conversion from them takes a new Snapshot.
STDMETHODIMP CTolvexFrame::Convert(IDispatch* server, long camera, long method, long outputFormat) {
    try {
        Picture picture = current();
        if (!picture.data) return no_picture();
        // Only PF_8 and PF_16 count as unconverted. A greyscale result has one of these formats
        // too, so it passes this test and can be converted again.
        if (picture.pixel_format != PF_8 && picture.pixel_format != PF_16)
            return fail(kWrongState, L"the frame is converted already: take a new Snapshot");
        const Conversion* conversion = nullptr;
        // Each output format occurs once in the table, so at most one entry matches.
        for (const Conversion& candidate : kConversions)
            if (candidate.output == outputFormat) conversion = &candidate;
        if (!conversion)
            return fail(E_INVALIDARG, L"outputFormat must be PF_8 (0), PF_16 (1), PF_24 (2), PF_32 (6) or PF_48 (7)");
        ComPtr<ItolvexCOM> api;
        // The server and camera may differ from those of the Snapshot; the converted picture
        // remembers the ones given here, and Save then uses them.
        HRESULT hr = server_of(server, api);
        if (FAILED(hr)) return hr;

        Picture converted;
        converted.layout = *frame::layout_of(outputFormat, picture.layout.width, picture.layout.height);
        // The raw frame fitted the limit, but the converted one can need several times its bytes
        // per pixel, so the size is tested again.
        if (converted.layout.bytes() > static_cast<size_t>(kMaxBufferBytes))
            return fail(E_INVALIDARG, L"the converted frame would be larger than " + limit_text());
        hr = CTolvexBuffer::create(static_cast<long>(converted.layout.bytes()), converted.buffer, &converted.data);
        if (FAILED(hr)) return hr;
        // `method` is passed on unchecked; the server decides whether it suits the camera.
        TOLVEX_CONVERSION_COM parameters{static_cast<TOLVEX_DEMOSAIC_METHOD>(method), NO_MATRIX};
        VARIANT_BOOL ok = 0;
        (api.get()->*conversion->method)(camera, address_of(converted.data), address_of(picture.data),
                                         picture.layout.width, picture.layout.height,
                                         static_cast<TOLVEX_PIXEL_FORMAT>(picture.pixel_format), &parameters, &ok);
        if (!ok) return frame::sdk_failure(api.get(), camera, conversion->name);
        converted.pixel_format = outputFormat;
        // Moved only after the failure branch above, which still needs `api` to ask for the error.
        converted.api = std::move(api);
        converted.camera = camera;
        keep(std::move(converted));
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Goes through the server and camera stored with the picture, so the caller passes neither.
STDMETHODIMP CTolvexFrame::Save(BSTR path) {
    Picture picture = current();
    if (!picture.data) return no_picture();
    // A null BSTR stands for an empty string in Automation, so both are refused alike.
    if (!path || !*path) return fail(E_INVALIDARG, L"the path is empty");
    VARIANT_BOOL ok = 0;
    picture.api->SaveImageEx(picture.camera, picture.layout.width, picture.layout.height,
                             static_cast<TOLVEX_PIXEL_FORMAT>(picture.pixel_format), address_of(picture.data), path, &ok);
    return ok ? S_OK : frame::sdk_failure(picture.api.get(), picture.camera, L"SaveImageEx");
}

// Turns four optional arguments into a rectangle within the frame; with all left out it is the
// whole frame.
HRESULT CTolvexFrame::rectangle(const frame::Layout& layout, const VARIANT& x, const VARIANT& y,
                                const VARIANT& width, const VARIANT& height, frame::Rectangle& r) {
    long left = 0, top = 0, columns = 0, rows = 0;
    HRESULT hr;
    // `left` and `top` are read first, as the default extent runs from there to the far edge: in a
    // frame 640 wide, x = 600 alone gives 40 columns.
    if (FAILED(hr = optional_whole(x, 0, L"x", left)) || FAILED(hr = optional_whole(y, 0, L"y", top)) ||
        FAILED(hr = optional_whole(width, layout.width - left, L"width", columns)) ||
        FAILED(hr = optional_whole(height, layout.height - top, L"height", rows)))
        return hr;
    r = {left, top, columns, rows};
    if (!frame::inside(layout, r)) return fail(E_INVALIDARG, L"the rectangle is empty or reaches outside the frame");
    return S_OK;
}

// An array of variants: the only array that every script host reads.
STDMETHODIMP CTolvexFrame::get_Pixels(VARIANT x, VARIANT y, VARIANT width, VARIANT height, VARIANT* samples) {
    if (!samples) return E_POINTER;
    // An out parameter may hold garbage, so it is initialised and not cleared. It stays VT_EMPTY
    // on each failure below.
    VariantInit(samples);
    Picture picture = current();
    if (!picture.data) return no_picture();
    const frame::Layout& layout = picture.layout;
    frame::Rectangle r;
    HRESULT hr = rectangle(layout, x, y, width, height, r);
    if (FAILED(hr)) return hr;
    // One element per channel of each pixel: a 10 x 4 rectangle with 3 channels gives 120. The
    // cast on the first factor makes the whole product a size_t.
    const size_t count = static_cast<size_t>(r.width) * r.height * layout.channels;
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    if (!array) return fail(E_OUTOFMEMORY, L"no memory for an array of " + std::to_wstring(count) + L" samples");
    VARIANT* elements = nullptr;
    hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&elements));
    if (FAILED(hr)) {
        // The array is still this method's own here, so it must be destroyed before leaving.
        SafeArrayDestroy(array);
        return hr;
    }
    const bool bytes = layout.bytes_per_sample == 1;
    // Writes one element per visited sample, so the visits must match `count` exactly; more would
    // run past the end of the array.
    frame::for_each_sample(picture.data, layout, r, [&](uint32_t value, int) {
        if (bytes) {
            V_VT(elements) = VT_UI1;
            V_UI1(elements) = static_cast<BYTE>(value);
        } else {
            // Wider samples go into a 32-bit type because a signed 16-bit one would show 65535 as
            // -1.
            V_VT(elements) = VT_I4;
            V_I4(elements) = static_cast<LONG>(value);
        }
        ++elements;
    });
    // The access lock is given back before the array changes hands; the caller could not destroy
    // it while locked. From then on the caller owns it and frees it with VariantClear.
    SafeArrayUnaccessData(array);
    V_VT(samples) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(samples) = array;
    return S_OK;
}

// Reads a single sample; a channel left out means channel 0. On failure `value` is 0, so only the
// HRESULT tells an error from a black sample.
STDMETHODIMP CTolvexFrame::Pixel(long x, long y, VARIANT channel, long* value) {
    if (!value) return E_POINTER;
    *value = 0;
    Picture picture = current();
    if (!picture.data) return no_picture();
    long which = 0;
    HRESULT hr = optional_whole(channel, 0, L"channel", which);
    if (FAILED(hr)) return hr;
    try {
        const frame::Layout& layout = picture.layout;
        // The pixel is tested as a rectangle of 1 x 1.
        if (!frame::inside(layout, x, y, 1, 1))
            return fail(E_INVALIDARG, L"(" + std::to_wstring(x) + L", " + std::to_wstring(y) +
                                          L") is outside the frame of " + std::to_wstring(layout.width) + L" x " +
                                          std::to_wstring(layout.height));
        // Channels count from 0, so a picture with three accepts 0 to 2.
        if (which < 0 || which >= layout.channels)
            return fail(E_INVALIDARG, L"channel must be 0 to " + std::to_wstring(layout.channels - 1));
        *value = static_cast<long>(frame::sample_at(picture.data, layout, x, y, static_cast<int>(which)));
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Takes the same optional rectangle as get_Pixels, but needs no array for the samples.
STDMETHODIMP CTolvexFrame::Mean(VARIANT x, VARIANT y, VARIANT width, VARIANT height, double* mean) {
    if (!mean) return E_POINTER;
    *mean = 0;
    Picture picture = current();
    if (!picture.data) return no_picture();
    frame::Rectangle r;
    const HRESULT hr = rectangle(picture.layout, x, y, width, height, r);
    if (FAILED(hr)) return hr;
    *mean = frame::mean_of(picture.data, picture.layout, r);
    return S_OK;
}

// Each property reads the current picture afresh, so a Width and a Height read one after the other
// can belong to different pictures if another thread takes a Snapshot in between.
STDMETHODIMP CTolvexFrame::get_Width(long* width) {
    if (!width) return E_POINTER;
    *width = current().layout.width;
    return S_OK;
}

STDMETHODIMP CTolvexFrame::get_Height(long* height) {
    if (!height) return E_POINTER;
    *height = current().layout.height;
    return S_OK;
}

// After a Convert this is the output format, no longer the one the camera delivered.
STDMETHODIMP CTolvexFrame::get_PixelFormat(long* pixelFormat) {
    if (!pixelFormat) return E_POINTER;
    *pixelFormat = current().pixel_format;
    return S_OK;
}

// The number carries no reference: the memory is kept only while the frame holds this picture,
// which the next successful Snapshot or Convert replaces.
STDMETHODIMP CTolvexFrame::get_Address(long* address) {
    if (!address) return E_POINTER;
    *address = address_of(current().data);
    return S_OK;
}

STDMETHODIMP CTolvexFrame::get_Size(long* bytes) {
    if (!bytes) return E_POINTER;
    // One copy serves both the test and the size, so they describe the same picture. Without a
    // picture the size is 0.
    const Picture picture = current();
    *bytes = static_cast<long>(picture.data ? picture.layout.bytes() : 0);
    return S_OK;
}
