// The frame format options that snap, stream and record share.

#include "tools/tolvexcap/commands.h"

namespace tolvexcap {

// An option that is absent leaves its member at the default from the class, and apply() reads
// those defaults as no request.
FormatRequest::FormatRequest(const Arguments& args) {
    if (args.has("bits")) bits_ = parse_integer(args.value("bits"), "--bits", 8, 16);
    // The range check above still lets 9 to 15 through; this leaves the two depths that apply()
    // can map to a pixel format.
    if (bits_ != 8 && bits_ != 16) usage_error("--bits is 8 or 16");
    if (args.has("format")) {
        window_ =
            parse_integers(args.value("format"), L"x+", "--format (WIDTHxHEIGHT or WIDTHxHEIGHT+X+Y)", 0, 0x7FFFFFFF);
        // The count of numbers decides the form: 640x480 gives two, 640x480+8+4 gives four, with
        // the offsets last.
        if (window_.size() != 2 && window_.size() != 4) usage_error("--format is WIDTHxHEIGHT or WIDTHxHEIGHT+X+Y");
    }
    if (args.has("binning")) binning_ = parse_integer(args.value("binning"), "--binning", 1, 16);
    if (args.has("rate")) rate_ = parse_number(args.value("rate"), "--rate (frames per second)", 0.001, 100000);
}

// `rate` must not be null. GetFormat fills it with the camera's rate, which goes back unchanged to
// SetFormat unless --rate replaced it.
TOLVEX_FRAME_FORMAT_COM FormatRequest::apply(const Server& server, const Camera& camera, float* rate) const {
    VARIANT_BOOL ok = 0;
    TOLVEX_FRAME_FORMAT_COM format{};
    server->GetFormat(camera.handle(), &format, rate, &ok);
    camera.check(ok, "GetFormat");
    format.pixelFormat = bits_ == 16 ? PF_16 : PF_8;
    if (!window_.empty()) {
        format.width = window_[0];
        format.height = window_[1];
        format.xOffset = window_.size() == 4 ? window_[2] : 0;
        format.yOffset = window_.size() == 4 ? window_[3] : 0;
    } else {
        // Binning averages blocks of binning x binning samples: the size is
        // the frame's, and the sensor area it covers binning times larger.
        format.width /= binning_;
        // Integer division drops any remainder: 1024 rows with binning 4 give 256, and 1030 give
        // 257.
        format.height /= binning_;
    }
    format.subSample_binning_X = format.subSample_binning_Y = static_cast<unsigned short>(binning_);
    format.flagsX = format.flagsY = binning_ > 1 ? 1 : 0;
    // --rate accepts nothing below 0.001, so zero can only mean that it was not given.
    if (rate_ > 0) *rate = static_cast<float>(rate_);
    server->SetFormat(camera.handle(), &format, *rate, &ok);
    camera.check(ok, "SetFormat");
    return format;
}

}  // namespace tolvexcap
