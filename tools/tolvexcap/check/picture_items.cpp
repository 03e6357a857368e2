// What the SDK does with a frame: conversions, measurement, and image files
// saved and read back.

#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/com_ptr.h"
#include "simulator/tolvexsim_errors.h"
#include "tools/tolvexcap/check/frames.h"
#include "tools/tolvexcap/check/run.h"

namespace tolvexcap::check {

namespace {

using Conversion = HRESULT (STDMETHODCALLTYPE ItolvexCOM::*)(LONG, LONG, LONG, LONG, LONG, TOLVEX_PIXEL_FORMAT,
                                                             TOLVEX_CONVERSION_COM*, VARIANT_BOOL*);
using ConversionEx = HRESULT (STDMETHODCALLTYPE ItolvexCOM::*)(LONG, LONG, LONG, TOLVEX_IMAGE_FORMAT_COM*,
                                                               TOLVEX_CONVERSION_PARAMS_COM*, VARIANT_BOOL*);

// One conversion of the server in its simple and its Ex form, with the layout of what it writes.
// The last two fields set the buffer size: 640 x 480 pixels of ConvertFrameToRgb48 take 640 * 480
// * 3 * 2 = 1,843,200 bytes.
struct Output {
    const char* name;
    Conversion convert;
    ConversionEx convert_ex;
    TOLVEX_PIXEL_FORMAT format;
    int channels;       // 1 grey; 3 or 4 blue, green, red (and 255)
    int channel_bytes;  // 1 or 2
};

// The order matters: check_conversions takes entry 2 as the 24-bit colour output, and check_files
// takes entry 2 for colour and entry 0 for 8-bit grey. A new entry belongs at the end.
constexpr Output kOutputs[] = {
    {"ConvertFrameToGreyscale8", &ItolvexCOM::ConvertFrameToGreyscale8, &ItolvexCOM::ConvertFrameToGreyscale8Ex, PF_8,
     1, 1},
    {"ConvertFrameToGreyscale16", &ItolvexCOM::ConvertFrameToGreyscale16, &ItolvexCOM::ConvertFrameToGreyscale16Ex,
     PF_16, 1, 2},
    {"ConvertFrameToRgb24", &ItolvexCOM::ConvertFrameToRgb24, &ItolvexCOM::ConvertFrameToRgb24Ex, PF_24, 3, 1},
    {"ConvertFrameToRgb32", &ItolvexCOM::ConvertFrameToRgb32, &ItolvexCOM::ConvertFrameToRgb32Ex, PF_32, 4, 1},
    {"ConvertFrameToRgb48", &ItolvexCOM::ConvertFrameToRgb48, &ItolvexCOM::ConvertFrameToRgb48Ex, PF_48, 3, 2},
};

// Buffers are filled with this byte before a call, so that what the server left alone can be told
// afterwards. A real pixel may hold it too, which is why inside the picture only a buffer full of
// it counts as unwritten.
constexpr unsigned char kUnwritten = 0xA5;
constexpr size_t kGuard = 256;

// A converted picture: its bytes with a guard after them that must stay unwritten.
class Converted {
public:
    // The cast comes first so that the whole product is computed in size_t and not in long. The
    // Output is kept by reference and must outlive this object; the entries of kOutputs do.
    Converted(const Output& output, long width, long height)
        : output_(output),
          bytes_(static_cast<size_t>(width) * height * output.channels * output.channel_bytes),
          buffer_(bytes_ + kGuard) {
        // The SDK's methods take buffer addresses as LONG, which has 32 bits on Windows, so an
        // ordinary heap block of a 64-bit process might not be expressible.
        if (!buffer_) throw ToolError{kExitSdkFailure, "no memory below 2 GiB for a converted frame"};
        std::memset(buffer_.data(), kUnwritten, buffer_.size());
    }
    long address() const { return buffer_.address(); }
    const unsigned char* data() const { return buffer_.data(); }
    size_t bytes() const { return bytes_; }

    // Empty when the output fills its size, and no more; else what is wrong.
    std::string size_fault() const {
        // The guard is examined first, so an overrun is reported even when the picture itself is
        // untouched.
        for (size_t i = bytes_; i < buffer_.size(); ++i)
            if (buffer_.data()[i] != kUnwritten) return text("bytes written past the %zu of the picture", bytes_);
        size_t unwritten = 0;
        for (size_t i = 0; i < bytes_; ++i) unwritten += buffer_.data()[i] == kUnwritten;
        if (unwritten == bytes_) return "nothing written";
        return {};
    }
    // The largest difference between a pixel's colour channels, at 8 bits.
    double colour_spread() const {
        // A single channel has nothing to differ from.
        if (output_.channels == 1) return 0;
        double worst = 0;
        const size_t pixel = static_cast<size_t>(output_.channels) * output_.channel_bytes;
        // Steps by whole pixels. Only the first three channels are compared; the fourth of a
        // 32-bit pixel is a constant 255 and would make any grey look coloured.
        for (size_t p = 0; p + pixel <= bytes_; p += pixel) {
            double c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = output_.channel_bytes == 2 ? (data()[p + 2 * k] | data()[p + 2 * k + 1] << 8) / 257.0
                                                  : data()[p + k];
            // Blue and red are each measured against green. Dividing 16-bit values by 257 maps
            // 65535 to 255, so one tolerance serves both depths: channels of 25700 and 26214 are
            // 100 and 102, 2 levels apart.
            worst = std::max({worst, std::fabs(c[0] - c[1]), std::fabs(c[2] - c[1])});
        }
        return worst;
    }
    // Takes bytes_ and not the buffer's size, so that the guard does not enter the statistics.
    PixelStats stats() const { return pixel_stats(data(), bytes_, output_.channel_bytes); }

private:
    const Output& output_;
    // Must stay declared before buffer_: members are initialised in this order, and the buffer's
    // size is computed from bytes_.
    size_t bytes_;
    LowBuffer buffer_;
};

// A raw frame of one flat grey level, as the camera's format describes frames.
LowBuffer flat_grey(long width, long height, bool deep, long bits) {
    // Two bytes a pixel when deep, one otherwise, with no padding between rows.
    LowBuffer frame(static_cast<size_t>(width) * height * (deep ? 2 : 1));
    if (!frame) throw ToolError{kExitSdkFailure, "no memory below 2 GiB for a frame"};
    if (!deep) {
        std::memset(frame.data(), 100, frame.size());
    } else {
        // The level 100 of the 8-bit scale, moved up to the camera's depth: with 12 bits it is 100
        // << 4 = 1600. The shift requires `bits` to be at least 8.
        const uint16_t level = static_cast<uint16_t>(100u << (bits - 8));
        for (size_t i = 0; i + 1 < frame.size(); i += 2) std::memcpy(frame.data() + i, &level, 2);
    }
    return frame;
}

// Settings for the Ex form that should leave colours alone: no matrix, a saturation of 1 and the
// same gain of 1 for red, green and blue. Unequal gains would tint the flat grey frame and fail
// the grey test. Fields not named here are zero.
TOLVEX_CONVERSION_PARAMS_COM neutral_params() {
    TOLVEX_CONVERSION_PARAMS_COM params{};
    params.Size = sizeof params;
    params.DemosaicMethod = HIGH_QUALITY;
    params.CorrectionMatrix = NO_MATRIX;
    params.Saturation = 1;
    params.UseColorGainsOverWb = 1;
    params.DigitalGainOrGainRed = params.DigitalWhiteBalanceUOrGainGreen = params.DigitalWhiteBalanceVOrGainBlue = 1;
    return params;
}

// Converts `source` both ways (the simple form and the Ex form) and judges
// each output; a flat grey input must come out grey.
Outcome convert_both_ways(Run& run, const Output& output, const Frame& source, bool grey_input) {
    const long w = source.image.width, h = source.image.height;
    const bool deep = source.image.pixelFormat == PF_16;
    // The grey frame has the size and depth of the source, so the source's image description is
    // right for either input.
    LowBuffer grey = flat_grey(w, h, deep, run.bits);
    const long input = grey_input ? grey.address() : source.data.address();
    std::string done;
    for (int form = 0; form < 2; ++form) {
        // A fresh buffer for each form: with a shared one, an Ex call that wrote nothing would
        // pass on the picture left by the simple call.
        Converted out(output, w, h);
        VARIANT_BOOL ok = 0;
        const std::string call = std::string(output.name) + (form ? "Ex" : "");
        if (form == 0) {
            // Both forms are called through pointers to members. `->*` needs the plain interface
            // pointer, which operator->() yields.
            TOLVEX_CONVERSION_COM conversion{HIGH_QUALITY, NO_MATRIX};
            (run.server().operator->()->*output.convert)(run.handle(), out.address(), input, w, h,
                                                         source.image.pixelFormat, &conversion, &ok);
        } else {
            // The Ex form takes a pointer to a modifiable description, so it gets a copy and the
            // shared sample stays as it was.
            TOLVEX_IMAGE_FORMAT_COM image = source.image;
            TOLVEX_CONVERSION_PARAMS_COM params = neutral_params();
            (run.server().operator->()->*output.convert_ex)(run.handle(), out.address(), input, &image, &params, &ok);
        }
        run.sdk(ok, call);
        // The size is judged before the content, because statistics over a buffer nobody wrote
        // would say nothing about the conversion.
        const std::string fault = out.size_fault();
        if (!fault.empty()) return failed(text("%ld x %ld pixels from %s", w, h, call.c_str()), fault);
        // The two inputs need different tests. A flat grey frame has no spread and would look
        // blank even when converted well, so its channels are compared instead, with 2 levels
        // allowed for rounding. A real picture may have any colours but must vary.
        if (grey_input) {
            const double spread = out.colour_spread();
            if (spread > 2) return failed(call + ": grey in, grey out", text("channels %.0f levels apart", spread));
        } else if (looks_blank(out.stats(), output.channel_bytes)) {
            return failed(call + ": a picture", "a blank output");
        }
        // Collects the calls that passed, as in "ConvertFrameToRgb24, ConvertFrameToRgb24Ex", for
        // the item's detail.
        done += (done.empty() ? "" : ", ") + call;
    }
    return passed(done);
}

}  // namespace

// Converts the snapshots taken earlier, so the items name "snapshot", and for deep frames
// "snapshot16", among their needs. The five outputs at two depths make ten items; the colour grid,
// the two in-place conversions and the enlarged image follow.
void check_conversions(Run& run) {
    for (const Output& output : kOutputs)
        for (const bool deep : {false, true})
            run.item("conversions", std::string(output.name) + (deep ? " of 16-bit frames" : " of 8-bit frames"),
                     {{"open", "snapshot", deep ? "snapshot16" : ""}}, [&] {
                         const Frame* source = (deep ? run.sample16 : run.sample8).get();
                         // The pointer is tested here as well, since the lines below dereference
                         // it.
                         if (!source) return skipped("no snapshot to convert");
                         // The real frame goes first and its failure ends the item, so the grey
                         // run only follows a conversion that is known to give a picture.
                         Outcome real = convert_both_ways(run, output, *source, false);
                         if (real.status != Status::Passed) return real;
                         Outcome grey = convert_both_ways(run, output, *source, true);
                         if (grey.status != Status::Passed) return grey;
                         return passed(real.detail + text(" (%ld x %ld; a grey frame stays grey)", source->image.width,
                                                          source->image.height));
                     });
    run.item("conversions", "every demosaic method and matrix keeps grey", {{"open", "snapshot"}}, [&] {
        const Frame& source = *run.sample8;
        // The values come from the server's own enumerations and not from a list kept here, so a
        // method or matrix that the server adds is tried without a change to this item.
        const Enumeration methods = run.server().enumeration(L"TOLVEX_DEMOSAIC_METHOD");
        const Enumeration matrices = run.server().enumeration(L"TOLVEX_CORRECTION_MATRIX");
        const long w = source.image.width, h = source.image.height;
        // One grey input serves all combinations, while the output is allocated anew inside the
        // loop so that no result is left over from the one before.
        LowBuffer grey = flat_grey(w, h, false, run.bits);
        size_t tried = 0;
        for (const auto& [method_name, method] : methods.members())
            for (const auto& [matrix_name, matrix] : matrices.members()) {
                if (matrix == CUSTOM) continue;  // whatever the user set up
                // Entry 2 describes the output of ConvertFrameToRgb24, the method called below;
                // the two must be changed together.
                Converted out(kOutputs[2], w, h);
                TOLVEX_CONVERSION_COM conversion{static_cast<TOLVEX_DEMOSAIC_METHOD>(method),
                                                 static_cast<TOLVEX_CORRECTION_MATRIX>(matrix)};
                VARIANT_BOOL ok = 0;
                run.server()->ConvertFrameToRgb24(run.handle(), out.address(), grey.address(), w, h, PF_8, &conversion,
                                                  &ok);
                run.sdk(ok, "ConvertFrameToRgb24 " + method_name + " " + matrix_name);
                const double spread = out.colour_spread();
                // The first bad combination ends the item. A size fault takes precedence in the
                // message, since the channels of a badly filled buffer mean little.
                if (!out.size_fault().empty() || spread > 2)
                    return failed(
                        method_name + " with " + matrix_name + ": grey in, grey out",
                        out.size_fault().empty() ? text("channels %.0f levels apart", spread) : out.size_fault());
                ++tried;
            }
        return passed(text("%zu combinations", tried));
    });
    run.item("conversions", "ConvertBmp24ToRgb24 swaps red and blue", {{"open"}}, [&] {
        // Four pixels of three bytes make rows of 12 bytes, a multiple of four, so the rows need
        // no padding even under the BMP rule and the 24 bytes are all pixels.
        LowBuffer pixels(4 * 2 * 3);
        // The bytes run from 1 to 24, all different, so any misplaced byte shows.
        for (size_t i = 0; i < pixels.size(); ++i) pixels.data()[i] = static_cast<unsigned char>(i + 1);
        VARIANT_BOOL ok = 0;
        run.server()->ConvertBmp24ToRgb24(pixels.address(), 4, 2, &ok);
        run.sdk(ok, "ConvertBmp24ToRgb24");
        // The conversion works in place. The pixel at p = 3 went in as 4, 5, 6 and must come back
        // as 6, 5, 4, that is p + 3, p + 2, p + 1.
        for (size_t p = 0; p < pixels.size(); p += 3)
            if (pixels.data()[p] != p + 3 || pixels.data()[p + 1] != p + 2 || pixels.data()[p + 2] != p + 1)
                return failed(text("pixel %zu as %zu, %zu, %zu", p / 3, p + 3, p + 2, p + 1),
                              text("%d, %d, %d", pixels.data()[p], pixels.data()[p + 1], pixels.data()[p + 2]));
        return passed("8 pixels");
    });
    run.item("conversions", "ConvertMsRgb24ToStdRgb24", {{"open"}, "", true}, [&] {
        LowBuffer pixels(8 * 4 * 3);
        // The cast keeps the low eight bits: i = 37 gives 259, stored as 3.
        for (size_t i = 0; i < pixels.size(); ++i) pixels.data()[i] = static_cast<unsigned char>(i * 7);
        // A server that keeps the method for old clients answers without a result.
        constexpr VARIANT_BOOL kUnanswered = 0x1234;
        // Starts as a value that is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). If it is
        // still there after a successful HRESULT, the server never set the result. Starting from 0
        // would make that look like a refusal.
        VARIANT_BOOL ok = kUnanswered;
        const HRESULT hr = run.server()->ConvertMsRgb24ToStdRgb24(pixels.address(), 8, 4, &ok);
        if (SUCCEEDED(hr) && ok == kUnanswered) return not_supported("the server answers without doing anything");
        run.sdk(ok, "ConvertMsRgb24ToStdRgb24");
        // Rests on the server's answer alone; the converted bytes are not compared.
        return passed("8 x 4 pixels");
    });
    run.item("conversions", "BuildHighResImageEx, twice the size", {{"open", "sensor"}, "", true}, [&] {
        const FormatKept kept(run);
        TOLVEX_FRAME_FORMAT_COM format = run.working_format(PF_24);
        // A small window: the output is four times its size.
        format.width = std::min(format.width, 256L) & ~1L;
        // Clearing the lowest bit rounds both sides down to even numbers: a height of 151 becomes
        // 150.
        format.height = std::min(format.height, 192L) & ~1L;
        const bool colour = run.colour_filter != CF_MONO;
        // Without a colour filter the output is asked for in 8-bit grey, and the size below counts
        // one byte a pixel instead of three.
        if (!colour) format.pixelFormat = PF_8;
        // Both sides double: a 256 x 192 window in colour takes 512 * 384 * 3 = 589,824 bytes.
        const size_t bytes = static_cast<size_t>(format.width) * 2 * format.height * 2 * (colour ? 3 : 1);
        // The same guard as in Converted, set up by hand because the output is larger than the
        // frame it is described by.
        LowBuffer out(bytes + kGuard);
        std::memset(out.data(), kUnwritten, out.size());
        VARIANT_BOOL ok = 0;
        run.server()->BuildHighResImageEx(run.handle(), &format, out.address(), X2, &ok);
        run.sdk(ok, "BuildHighResImageEx");
        for (size_t i = bytes; i < out.size(); ++i)
            if (out.data()[i] != kUnwritten) return failed(text("%zu bytes", bytes), "more written");
        // This also catches a call that wrote nothing: a buffer still full of kUnwritten has a
        // spread of 0.
        if (looks_blank(pixel_stats(out.data(), bytes, 1), 1)) return failed("a picture", "a blank output");
        return passed(
            text("%ld x %ld from %ld x %ld", format.width * 2, format.height * 2, format.width, format.height));
    });
}

// Tests the server's measurement from two sides: a rectangle covering the whole frame must give
// the mean computed here, and one reaching over the edge must be refused with the right error.
void check_measurement(Run& run) {
    run.item("measurement", "the intensity of a frame", {{"open", "snapshot"}}, [&] {
        const Frame& frame = *run.sample8;
        // A copy, because the method takes a pointer to a modifiable description and the sample is
        // shared with other items.
        TOLVEX_IMAGE_FORMAT_COM image = frame.image;
        float overall = 0, red = 0, green1 = 0, green2 = 0, blue = 0;
        VARIANT_BOOL ok = 0;
        run.server()->GetImageIntensity(run.handle(), frame.data.address(), &image, 0, 0, image.width, image.height,
                                        &overall, &red, &green1, &green2, &blue, &ok);
        run.sdk(ok, "GetImageIntensity");
        // pixel_stats works out the mean independently, over all bytes of the 8-bit frame. The two
        // may differ by one level; the values for the separate colours are only reported.
        const double own = pixel_stats(frame.data.data(), frame.data.size(), 1).mean;
        if (std::fabs(overall - own) > 1.0) return failed(text("the frame's mean, %.2f", own), text("%.2f", overall));
        return passed(
            text("%.2f overall; red %.2f, green %.2f and %.2f, blue %.2f", overall, red, green1, green2, blue));
    });
    run.item("measurement", "a rectangle outside the frame refused", {{"open", "snapshot"}}, [&] {
        const Frame& frame = *run.sample8;
        TOLVEX_IMAGE_FORMAT_COM image = frame.image;
        float values[5] = {};
        VARIANT_BOOL ok = 0;
        // The rectangle starts 8 columns before the right edge and is 16 wide. In a frame 640 wide
        // it covers columns 632 to 647, of which 640 to 647 do not exist.
        run.server()->GetImageIntensity(run.handle(), frame.data.address(), &image, image.width - 8, 0, 16, 16,
                                        &values[0], &values[1], &values[2], &values[3], &values[4], &ok);
        // A refusal is the wanted result here, so the error code is fetched and compared instead
        // of handing `ok` to run.sdk. Success counts as code 0 and fails the item, as does any
        // other error.
        const long code = ok ? 0 : run.server().last_error(run.handle());
        if (code != tolvexsim::ERR_RECT_OUTSIDE_FRAME)
            return failed("ERR_RECT_OUTSIDE_FRAME", code ? describe_sdk_error(code) : "success");
        return passed(describe_sdk_error(code));
    });
}

namespace {

// An image file decoded by the platform's codecs into 8-bit grey or 24-bit
// BGR, top row first. A palette file (a grey BMP) is read through its palette.
struct Decoded {
    // Filled by decode, and only meaningful when that returned true: a failure halfway may leave a
    // size without valid pixels.
    UINT width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// Reads the first frame of the file. COM must be initialised on the calling thread, or creating
// the factory fails and the result is false.
bool decode(const std::wstring& file, bool colour, Decoded* out) {
    platform::ComPtr<IWICImagingFactory> factory;
    platform::ComPtr<IWICBitmapDecoder> decoder;
    platform::ComPtr<IWICBitmapFrameDecode> frame;
    WICPixelFormatGUID format{};
    // The || chain stops at the first failure, so each pointer is used only after the call that
    // fills it succeeded. The order of the calls is therefore fixed.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.put()))) ||
        FAILED(factory->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                  decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&out->width, &out->height)) ||
        FAILED(frame->GetPixelFormat(&format)))
        return false;
    // Rows are packed without padding, as in Converted, so that check_files can compare the two
    // buffers byte by byte.
    const UINT stride = out->width * (colour ? 3 : 1);
    out->pixels.resize(static_cast<size_t>(stride) * out->height);
    const UINT bytes = static_cast<UINT>(out->pixels.size());
    // The pixels of an indexed file are palette positions and not levels, so they are copied raw
    // and looked up here.
    if (!colour && IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) {
        platform::ComPtr<IWICPalette> palette;
        WICColor colours[256] = {};
        UINT count = 0;
        if (FAILED(factory->CreatePalette(palette.put())) || FAILED(frame->CopyPalette(palette.get())) ||
            FAILED(palette->GetColors(256, colours, &count)) ||
            FAILED(frame->CopyPixels(nullptr, stride, bytes, out->pixels.data())))
            return false;
        // A WICColor is 0xAARRGGBB, and in a grey palette the three colours are equal, so the
        // lowest byte is the level: 0xFF646464 gives 100. An index past the palette's end becomes
        // 0.
        for (unsigned char& p : out->pixels) p = p < count ? static_cast<unsigned char>(colours[p] & 0xFF) : 0;
        return true;
    }
    // Other formats, and anything wanted in colour, go through the converter, whose target has the
    // layout the caller compares with.
    platform::ComPtr<IWICFormatConverter> converter;
    return SUCCEEDED(factory->CreateFormatConverter(converter.put())) &&
           SUCCEEDED(converter->Initialize(frame.get(),
                                           colour ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat8bppGray,
                                           WICBitmapDitherTypeNone, nullptr, 0, WICBitmapPaletteTypeCustom)) &&
           SUCCEEDED(converter->CopyPixels(nullptr, stride, bytes, out->pixels.data()));
}

}  // namespace

// Sends a converted snapshot through the server's file writer and the platform's decoder and
// compares what returns with what was saved. Using an independent decoder means that a fault in
// the server's own reading cannot hide one in its writing.
void check_files(Run& run) {
    struct Kind {
        const wchar_t* extension;
        bool lossless;
    };
    static constexpr Kind kKinds[] = {{L".png", true}, {L".tif", true}, {L".bmp", true}, {L".jpg", false}};
    // The extension without its dot names the item: ".png" + 1 is "png".
    for (const Kind& kind : kKinds)
        run.item(
            "files", "save an image as " + utf8(kind.extension + 1) + " and read it back", {{"open", "snapshot"}}, [&] {
                const Frame& frame = *run.sample8;
                const long w = frame.image.width, h = frame.image.height;
                const bool colour = run.colour_filter != CF_MONO;
                // A monochrome camera saves 8-bit grey and a colour camera 24-bit colour; `colour`
                // is also passed to decode so that both sides have the same bytes per pixel.
                const Output& output = kOutputs[colour ? 2 : 0];
                Converted picture(output, w, h);
                TOLVEX_CONVERSION_COM conversion{HIGH_QUALITY, NO_MATRIX};
                VARIANT_BOOL ok = 0;
                (run.server().operator->()->*output.convert)(run.handle(), picture.address(), frame.data.address(), w,
                                                             h, PF_8, &conversion, &ok);
                run.sdk(ok, output.name);
                const std::wstring file = run.folder() + L"\\picture" + kind.extension;
                const Bstr name(file);
                // The four kinds differ only in the name passed here; pixels and format are the
                // same, so the extension alone selects the file type.
                run.server()->SaveImageEx(run.handle(), w, h, output.format, picture.address(), name.get(), &ok);
                run.sdk(ok, "SaveImageEx");
                Decoded decoded;
                if (!decode(file, colour, &decoded)) return failed("a file the codecs read", "none they read");
                // Must come before the comparison: equal sizes make decoded.pixels exactly
                // picture.bytes() long, which keeps the index below in range.
                if (decoded.width != static_cast<UINT>(w) || decoded.height != static_cast<UINT>(h))
                    return failed(size_text(w, h), size_text(decoded.width, decoded.height));
                double total = 0, worst = 0;
                for (size_t i = 0; i < picture.bytes(); ++i) {
                    const double d = std::abs(int(decoded.pixels[i]) - int(picture.data()[i]));
                    total += d;
                    worst = std::max(worst, d);
                }
                const double mean = total / static_cast<double>(picture.bytes());
                // A lossless kind fails on a single byte that is off by one. JPEG is judged by its
                // mean, so a few large differences at sharp edges are accepted; a mean of 8.00
                // still passes.
                if (kind.lossless ? worst > 0 : mean > 8)
                    return failed(kind.lossless ? "the pixels as saved" : "the pixels within 8 levels on average",
                                  text("a mean difference of %.2f, at most %.0f", mean, worst));
                return passed(
                    text("%s, %s", size_text(w, h).c_str(),
                         kind.lossless ? "every pixel as saved" : text("a mean difference of %.2f", mean).c_str()));
            });
    run.item("files", "save a raw frame", {{"open", "snapshot"}}, [&] {
        const Frame& frame = *run.sample8;
        const std::wstring file = run.folder() + L"\\frame.raw";
        const Bstr name(file);
        VARIANT_BOOL ok = 0;
        run.server()->SaveImageEx(run.handle(), frame.image.width, frame.image.height, PF_8, frame.data.address(),
                                  name.get(), &ok);
        run.sdk(ok, "SaveImageEx");
        WIN32_FILE_ATTRIBUTE_DATA attributes{};
        if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &attributes)) return failed("the file", "none");
        // The file size comes in two 32-bit halves. The high one is widened before the shift,
        // which would otherwise lose it: 1 and 0 make 4,294,967,296.
        const long long size = (static_cast<long long>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
        // The size must match exactly, so a header or padded rows in the raw file would fail the
        // item. The content is not read back.
        if (size != frame.image.ImageSize) return failed(text("%ld bytes", frame.image.ImageSize), text("%lld", size));
        return passed(text("%lld bytes", size));
    });
}

}  // namespace tolvexcap::check
