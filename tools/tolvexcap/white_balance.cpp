// --white-balance, which snap and record share: the simulated light is warm,
// so an unbalanced colour picture has a strong cast.

#include "simulator/tolvexsim_errors.h"
#include "tools/tolvexcap/commands.h"

namespace tolvexcap {

namespace {

// Turns the white balance options into camera settings and reports the colour gains that result.
// The constructor only parses, so a bad option can be refused before a camera is opened; it keeps
// a mode, with either three gains or an optional region. Applying comes later, once the frame
// format is set, because a region is measured against the current frame. Whatever the mode, a
// colour camera's gains are then read back through the channel table below, whose order the code
// relies on by index.
constexpr TOLVEX_PROPERTY kChannelGains[] = {GAIN_RED, GAIN_GREEN1, GAIN_GREEN2, GAIN_BLUE};

}  // namespace

WhiteBalanceRequest::WhiteBalanceRequest(const Arguments& args) {
    if (args.has("balance-region")) {
        // Kept in the order typed: 640x480+10+20 gives {640, 480, 10, 20}.
        region_ = parse_integers(args.value("balance-region"), L"x+", "--balance-region (WIDTHxHEIGHT+X+Y)", 0,
                                 0x7FFFFFFF);
        if (region_.size() != 4) usage_error("--balance-region is WIDTHxHEIGHT+X+Y, a rectangle of the frame");
        // Tested before the mode is parsed, so a region given with off or with fixed gains is
        // refused, not ignored.
        if (args.value("white-balance") != L"auto") usage_error("--balance-region goes with --white-balance auto");
    }
    const std::wstring text = args.value("white-balance", L"off");
    if (text == L"off") return;
    if (text == L"auto") {
        mode_ = Mode::Auto;
        return;
    }
    // For 1.25,1,1.6 the commas are at 4 and 6, giving 1.25, 1 and 1.6. Fewer than two commas
    // leave second at npos; a third comma is refused too.
    const size_t first = text.find(L','), second = first == std::wstring::npos ? first : text.find(L',', first + 1);
    if (second == std::wstring::npos || text.find(L',', second + 1) != std::wstring::npos)
        usage_error("--white-balance is auto, off or the gains R,G,B (such as 1.25,1,1.6), not '" + utf8(text) + "'");
    const double red = parse_number(text.substr(0, first), "--white-balance's red gain", 0, 1e6);
    const double green = parse_number(text.substr(first + 1, second - first - 1), "--white-balance's green gain", 0, 1e6);
    const double blue = parse_number(text.substr(second + 1), "--white-balance's blue gain", 0, 1e6);
    mode_ = Mode::Gains;
    gains_ = {static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue)};
}

ColourGains WhiteBalanceRequest::apply(const Server& server, const Camera& camera) const {
    TOLVEX_COLOR_FORMAT filter = CF_MONO;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    server->GetColorFormat(camera.handle(), &filter, &flags, &ok);
    camera.check(ok, "GetColorFormat");
    // A mono camera passes with balancing off and yields default gains.
    if (filter == CF_MONO) {
        if (mode_ != Mode::Off) usage_error("--white-balance needs colour: " + camera.description());
        return {};
    }
    if (mode_ == Mode::Auto) {
        // To grey (red and blue as green), over the region or the whole frame of the current format.
        const std::vector<long> r = region_.empty() ? std::vector<long>{0, 0, 0, 0} : region_;
        // Position goes first here, then size, hence the swapped indices.
        server->OneShotAutoWhiteBalance(camera.handle(), r[2], r[3], r[0], r[1], &ok);
        if (!ok && server.last_error(camera.handle()) == tolvexsim::ERR_RECT_OUTSIDE_FRAME)
            usage_error("--balance-region does not lie inside the frame: " + camera.description());
        camera.check(ok, "OneShotAutoWhiteBalance");
    } else if (mode_ == Mode::Gains) {
        // The one green gain drives both green channels.
        const float wanted[] = {gains_.red, gains_.green, gains_.green, gains_.blue};
        const char* names[] = {"GAIN_RED", "GAIN_GREEN1", "GAIN_GREEN2", "GAIN_BLUE"};
        for (size_t i = 0; i < 4; ++i) {
            camera.check_in_range(kChannelGains[i], names[i], wanted[i], "--white-balance");
            server->SetProperty(camera.handle(), kChannelGains[i], wanted[i], static_cast<TOLVEX_PROP_FLAG>(0), &ok);
            camera.check(ok, (std::string("SetProperty ") + names[i]).c_str());
        }
    }
    float in_force[4];
    for (size_t i = 0; i < 4; ++i) {
        server->GetProperty(camera.handle(), kChannelGains[i], &in_force[i], &flags, &ok);
        camera.check(ok, "reading the colour gains");
    }
    // Two greens are averaged into one: 1.0 and 1.5 give 1.25.
    return {in_force[0], (in_force[1] + in_force[2]) / 2, in_force[3]};
}

}  // namespace tolvexcap
