// snap: one snapshot with the given settings, saved raw or converted, the
// kind of file chosen by its extension.

#include <cstdio>

#include "samples/cpp/low_buffer.h"
#include "tools/tolvexcap/commands.h"

namespace tolvexcap {

namespace {

using Conversion = HRESULT (STDMETHODCALLTYPE ItolvexCOM::*)(LONG, LONG, LONG, LONG, LONG, TOLVEX_PIXEL_FORMAT,
                                                             TOLVEX_CONVERSION_COM*, VARIANT_BOOL*);

// What a converted snapshot becomes: how the SDK converts it and how it saves it.
struct OutputKind {
    const char* name;
    // The four conversions share one signature, so a pointer to the member lets take_snapshot
    // convert at a single call site.
    Conversion convert;
    // Given to SaveImageEx, so it must describe the layout that convert writes.
    TOLVEX_PIXEL_FORMAT format;
    // Sizes the converted buffer; too small a value would let the conversion write past its end.
    long bytes_per_pixel;
};

constexpr OutputKind kGrey8{"8-bit grey", &ItolvexCOM::ConvertFrameToGreyscale8, PF_8, 1};
constexpr OutputKind kGrey16{"16-bit grey", &ItolvexCOM::ConvertFrameToGreyscale16, PF_16, 2};
constexpr OutputKind kRgb24{"24-bit colour", &ItolvexCOM::ConvertFrameToRgb24, PF_24, 3};
constexpr OutputKind kRgb48{"48-bit colour", &ItolvexCOM::ConvertFrameToRgb48, PF_48, 6};

// The image files the SDK writes, and whether each holds 16 bits a channel.
struct FileKind {
    const wchar_t* extension;
    // False forces 8 bits a channel, even when the frame was taken with --bits 16.
    bool deep;
};
// .raw is not listed: take_snapshot handles it apart, since nothing is converted for it.
constexpr FileKind kFileKinds[] = {{L".png", true},  {L".tif", true},  {L".tiff", true},
                                   {L".bmp", false}, {L".jpg", false}, {L".jpeg", false}};

// The extension is compared exactly, dot included. Null means not in the table, which for .raw is
// no error.
const FileKind* file_kind(const std::wstring& extension) {
    for (const FileKind& kind : kFileKinds)
        if (extension == kind.extension) return &kind;
    return nullptr;
}

// The default goes through the same lookup as the user's word, so a fallback that the type library
// does not declare would end the command too. Names match in any case, and the error lists the
// ones that exist.
long enumeration_option(const Server& server, const Arguments& args, const char* option, const wchar_t* type,
                        const char* fallback) {
    const Enumeration values = server.enumeration(type);
    const std::string name = args.has(option) ? utf8(args.value(option)) : fallback;
    long value = 0;
    if (!values.find(name, &value))
        usage_error("--" + std::string(option) + " is one of " + values.listing() + ", not '" + name + "'");
    return value;
}

// A property that cannot be read is not an error here; the snapshot goes on with the caller's
// fallback.
float current_property(const Server& server, const Camera& camera, TOLVEX_PROPERTY property, float fallback) {
    float value = fallback;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    server->GetProperty(camera.handle(), property, &value, &flags, &ok);
    return ok ? value : fallback;
}

}  // namespace

// Reads and checks the options first, then opens the camera, sets the format, measures the white
// balance, takes the frame and saves it. A mistake in the options therefore ends the command
// before the camera is touched.
int take_snapshot(const Server& server, const Arguments& args) {
    const std::wstring file = args[1];
    const std::wstring extension = extension_of(file);
    const bool bare = extension == L".raw";
    const FileKind* kind = file_kind(extension);
    // Past this test kind is null only when bare is true, and the code after the raw save relies
    // on that.
    if (!bare && !kind)
        usage_error("the file's extension names no kind the SDK writes: use .png, .tif, .bmp, .jpg or .raw");
    const FormatRequest request(args);
    const WhiteBalanceRequest white_balance(args);
    const TOLVEX_CONVERSION_COM conversion{static_cast<TOLVEX_DEMOSAIC_METHOD>(enumeration_option(
                                               server, args, "demosaic", L"TOLVEX_DEMOSAIC_METHOD", "HIGH_QUALITY")),
                                           static_cast<TOLVEX_CORRECTION_MATRIX>(enumeration_option(
                                               server, args, "matrix", L"TOLVEX_CORRECTION_MATRIX", "NO_MATRIX"))};
    // Unless given, the exposure and the gain are the camera's own.
    const double exposure_ms =
        args.has("exposure") ? parse_number(args.value("exposure"), "--exposure (milliseconds)", 0, 3.6e6) : -1;
    // The parser accepts nothing below 0, so -1 can stand for an option that was not given, while
    // a gain of 0 still counts as given.
    const double gain = args.has("gain") ? parse_number(args.value("gain"), "--gain", 0, 1e6) : -1;
    const float timeout = static_cast<float>(
        args.has("timeout") ? parse_number(args.value("timeout"), "--timeout (milliseconds)", 0, 3.6e6) : 5000);
    // Comes before the camera is opened, so a file error that it reports does not cost a capture
    // first.
    check_writable(file);

    const Camera camera(server, args[0]);
    VARIANT_BOOL ok = 0;
    float rate = 0;
    // The format must be set before GetStillImageFormat is asked, because the answer sizes the
    // buffer that the snapshot fills.
    const TOLVEX_FRAME_FORMAT_COM format = request.apply(server, camera, &rate);
    if (exposure_ms >= 0) camera.check_in_range(exposure, "exposure", exposure_ms, "--exposure");
    if (gain >= 0) camera.check_in_range(GAIN, "GAIN", gain, "--gain");
    const ColourGains gains = white_balance.apply(server, camera);
    TOLVEX_IMAGE_FORMAT_COM image{};
    server->GetStillImageFormat(camera.handle(), &image, &ok);
    camera.check(ok, "GetStillImageFormat");
    // The size is cast to size_t below, where a negative one would turn into an enormous request.
    if (image.width <= 0 || image.height <= 0 || image.ImageSize <= 0)
        throw ToolError{kExitSdkFailure, "the SDK describes an empty still image"};

    TOLVEX_SNAPSHOT_COM settings{};
    // The plain name exposure is the SDK's property here; exposure_ms is the option. The last
    // argument, 10, is used only when the camera's value cannot be read.
    settings.exposure =
        exposure_ms >= 0 ? static_cast<float>(exposure_ms) : current_property(server, camera, exposure, 10);
    settings.globalGain = gain >= 0 ? static_cast<float>(gain) : current_property(server, camera, GAIN, 1);
    settings.gainRed_Mag = gains.red;
    // The gains that white_balance.apply returned are sent with the snapshot; the one green gain
    // serves both green channels.
    settings.gainGrn1_Yel1 = settings.gainGrn2_Yel2 = gains.green;
    settings.gainBlue_Cyan = gains.blue;
    settings.timeout = timeout;
    settings.format = format;
    settings.shutterType = GLOBAL;
    // The interface takes buffer addresses as 32-bit LONG values, so the frame must lie where its
    // address fits. An ordinary allocation in a 64-bit process may lie higher.
    const LowBuffer raw(static_cast<size_t>(image.ImageSize));
    if (!raw) throw ToolError{kExitSdkFailure, "no memory below 2 GiB for the frame"};
    server->TakeSnapshot(camera.handle(), &settings, raw.address(), &ok);
    camera.check(ok, "TakeSnapshot");

    TOLVEX_COLOR_FORMAT filter = CF_MONO;
    long flags = 0;
    server->GetColorFormat(camera.handle(), &filter, &flags, &ok);
    camera.check(ok, "GetColorFormat");
    const TOLVEX_PIXEL_FORMAT raw_format = image.pixelFormat;
    const Bstr name(file);
    std::printf("camera %ld: %ld x %ld snapshot, %ld bits, exposure %s ms, gain %s\n", camera.number(), image.width,
                image.height, request.bits(), number_text(settings.exposure).c_str(),
                number_text(settings.globalGain).c_str());
    if (white_balance.is_on())
        std::printf("white balance: red %.3g, green %.3g, blue %.3g\n", gains.red, gains.green, gains.blue);
    // Either the extension or --raw skips the conversion. The .raw case always returns here, so
    // kind can be dereferenced below.
    if (bare || args.has("raw")) {
        server->SaveImageEx(camera.handle(), image.width, image.height, raw_format, raw.address(), name.get(), &ok);
        camera.check(ok, "SaveImageEx");
        std::printf("saved the raw frame to %s\n", utf8(file).c_str());
        return kExitOk;
    }
    const bool colour = filter != CF_MONO;
    // Both the frame and the file must hold 16 bits. With --bits 16 a colour camera gives kRgb48
    // for .png but kRgb24 for .jpg.
    const bool deep = request.bits() == 16 && kind->deep;
    const OutputKind& output = colour ? (deep ? kRgb48 : kRgb24) : (deep ? kGrey16 : kGrey8);
    // The cast comes first so that the product is worked out in size_t and not in long. A 1280 x
    // 1024 frame as kRgb48 takes 7,864,320 bytes.
    const LowBuffer converted(static_cast<size_t>(image.width) * image.height * output.bytes_per_pixel);
    if (!converted) throw ToolError{kExitSdkFailure, "no memory below 2 GiB for the converted frame"};
    // The conversion takes a pointer it may write through, so it gets a copy; the closing message
    // prints the methods that were asked for.
    TOLVEX_CONVERSION_COM options = conversion;
    (server.operator->()->*output.convert)(camera.handle(), converted.address(), raw.address(), image.width,
                                           image.height, raw_format, &options, &ok);
    camera.check(ok, "converting the frame");
    server->SaveImageEx(camera.handle(), image.width, image.height, output.format, converted.address(), name.get(),
                        &ok);
    camera.check(ok, "SaveImageEx");
    std::printf("converted to %s (%s demosaic, %s matrix), saved to %s\n", output.name,
                server.enumeration(L"TOLVEX_DEMOSAIC_METHOD").name_of(conversion.DemosaicMethod).c_str(),
                server.enumeration(L"TOLVEX_CORRECTION_MATRIX").name_of(conversion.CorrectionMatrix).c_str(),
                utf8(file).c_str());
    return kExitOk;
}

}  // namespace tolvexcap
