// The frame format options that snap, stream and record share.

#include "simulator/tolvexsim_errors.h"
#include "tools/tolvexcap/commands.h"

namespace tolvexcap {

namespace {

// The call's result is not examined: if it leaves filter untouched, the camera counts as
// monochrome, which here only drops the hint about even sizes from apply's error message.
bool colour(const Server& server, const Camera& camera) {
    TOLVEX_COLOR_FORMAT filter = CF_MONO;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    server->GetColorFormat(camera.handle(), &filter, &flags, &ok);
    return filter != CF_MONO;
}

}  // namespace

// The loop is bounded by 32 as well as by count, so a larger count cannot make it read past the
// array. If nothing is listed, a phrase comes back that still fits the end of apply's --rate
// message.
std::string frame_rates(const Server& server, const Camera& camera) {
    float rates[32] = {};
    long count = 0;
    server->EnumAvailableFrameRates(camera.handle(), 32, rates, &count);
    std::string text;
    for (long i = 0; i < count && i < 32; ++i) text += (i ? ", " : "") + number_text(rates[i]);
    return text.empty() ? "no listed rates" : text + " frames per second";
}

FormatRequest::FormatRequest(const Arguments& args) {
    // The parser's range lets 9 to 15 through, so the next line narrows it to the two depths
    // allowed.
    if (args.has("bits")) bits_ = parse_integer(args.value("bits"), "--bits", 8, 16);
    if (bits_ != 8 && bits_ != 16) usage_error("--bits is 8 or 16");
    if (args.has("format")) {
        // Two numbers give a size and four add the offsets; any other count, such as the three of
        // 640x480+8, is refused. An empty window_ later means that no --format was given.
        window_ =
            parse_integers(args.value("format"), L"x+", "--format (WIDTHxHEIGHT or WIDTHxHEIGHT+X+Y)", 0, 0x7FFFFFFF);
        if (window_.size() != 2 && window_.size() != 4) usage_error("--format is WIDTHxHEIGHT or WIDTHxHEIGHT+X+Y");
    }
    if (args.has("binning")) binning_ = parse_integer(args.value("binning"), "--binning", 1, 4);
    if (binning_ == 3) usage_error("--binning is 1, 2 or 4, not 3");
    if (args.has("rate")) rate_ = parse_number(args.value("rate"), "--rate (frames per second)", 0.001, 100000);
}

// Starts from the format the camera reports, overwrites the fields the options govern and sends
// the whole back, so fields not named here keep the camera's values. The rate goes out through the
// pointer.
TOLVEX_FRAME_FORMAT_COM FormatRequest::apply(const Server& server, const Camera& camera, float* rate) const {
    VARIANT_BOOL ok = 0;
    TOLVEX_FRAME_FORMAT_COM format{};
    server->GetFormat(camera.handle(), &format, rate, &ok);
    camera.check(ok, "GetFormat");
    format.pixelFormat = bits_ == 16 ? PF_16 : PF_8;
    if (!window_.empty()) {
        // An explicit window is already in frame pixels and is not divided: 640x480 with --binning
        // 2 covers 1280 x 960 of the sensor.
        format.width = window_[0];
        format.height = window_[1];
        // Without offsets the window starts at 0,0, not at the offset the camera had before.
        format.xOffset = window_.size() == 4 ? window_[2] : 0;
        format.yOffset = window_.size() == 4 ? window_[3] : 0;
    } else {
        // Binning averages blocks of binning x binning samples: the size is
        // the frame's, and the sensor area it covers binning times larger.
        format.width /= binning_;
        // A reported 1280 x 1024 with binning 2 becomes 640 x 512; the division drops any
        // remainder.
        format.height /= binning_;
    }
    format.subSample_binning_X = format.subSample_binning_Y = static_cast<unsigned short>(binning_);
    format.flagsX = format.flagsY = binning_ > 1 ? 1 : 0;
    // The smallest rate the parser accepts is 0.001, so a positive rate_ means the option was
    // given; otherwise the rate read by GetFormat is sent back.
    if (rate_ > 0) *rate = static_cast<float>(rate_);
    server->SetFormat(camera.handle(), &format, *rate, &ok);
    // The two refusals that the options can cause are picked out first and end as usage errors,
    // exit code 2. Whatever else fails reaches check below and ends with 1.
    if (!ok && server.last_error(camera.handle()) == tolvexsim::ERR_IMPOSSIBLE_FORMAT)
        usage_error("the camera cannot deliver a frame of " + std::to_string(format.width) + " x " +
                    std::to_string(format.height) + " at +" + std::to_string(format.xOffset) + "+" +
                    std::to_string(format.yOffset) + " with binning " + std::to_string(binning_) + ": " +
                    camera.description() + "; the window times the binning must lie inside the sensor" +
                    (colour(server, camera) ? ", with even sizes and offsets on a colour sensor" : ""));
    if (!ok && server.last_error(camera.handle()) == tolvexsim::ERR_OUT_OF_RANGE && rate_ > 0)
        usage_error("--rate " + number_text(rate_) + " is not a rate of " + camera.description() + ": it has " +
                    frame_rates(server, camera));
    camera.check(ok, "SetFormat");
    return format;
}

}  // namespace tolvexcap
