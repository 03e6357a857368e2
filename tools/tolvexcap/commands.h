// The capture tool's commands. Each runs on the server, prints what it did
// and returns an exit code; a failure ends it by throwing ToolError.
#pragma once

#include "tools/tolvexcap/arguments.h"
#include "tools/tolvexcap/server.h"

namespace tolvexcap {

int list_cameras(const Server& server, const Arguments& args);
int show_properties(const Server& server, const Arguments& args);
int set_property(const Server& server, const Arguments& args);
int take_snapshot(const Server& server, const Arguments& args);
int stream_frames(const Server& server, const Arguments& args);
int record_video(const Server& server, const Arguments& args);
int convert_video(const Server& server, const Arguments& args);
int repair_video(const Server& server, const Arguments& args);
// --version: the tool's, the server's and the camera SDK's versions.
int print_versions(const Server& server);

// A property's value; a failure names `what`.
float property_value(const Server& server, const Camera& camera, TOLVEX_PROPERTY property, const char* what);

// The frame format that --format WxH[+X+Y], --binning N, --bits 8|16 and
// --rate FPS ask for, read before the camera opens.
class FormatRequest {
public:
    explicit FormatRequest(const Arguments& args);

    long bits() const { return bits_; }
    // Sets it on the camera, over the camera's current format, and returns
    // it with the frame rate in force.
    TOLVEX_FRAME_FORMAT_COM apply(const Server& server, const Camera& camera, float* rate) const;

private:
    long bits_ = 8;
    std::vector<long> window_;  // width, height[, x, y]; empty: the whole sensor
    long binning_ = 1;
    double rate_ = 0;  // 0: the camera's
};

// The camera's frame rates, for messages: "60, 30, 15, 7.5 frames per second".
std::string frame_rates(const Server& server, const Camera& camera);

// A colour camera's gains for red, green and blue.
struct ColourGains {
    float red = 1, green = 1, blue = 1;
};

// --white-balance auto|off|R,G,B and --balance-region WxH+X+Y (where auto
// meters, such as a grey card), read before the camera opens.
class WhiteBalanceRequest {
public:
    explicit WhiteBalanceRequest(const Arguments& args);

    bool is_on() const { return mode_ != Mode::Off; }
    // After the format is set: auto runs the SDK's one-shot white balance
    // over the frame, R,G,B sets the camera's colour gains (each checked
    // against its range), off leaves them. Returns the gains in force (1 on
    // a mono camera, which refuses anything but off).
    ColourGains apply(const Server& server, const Camera& camera) const;

private:
    enum class Mode { Off, Auto, Gains } mode_ = Mode::Off;
    ColourGains gains_;
    std::vector<long> region_;  // width, height, x, y; empty: the whole frame
};

// An output file's folder must exist and the name must not be a folder;
// otherwise a kExitFile error before any capture starts.
void check_writable(const std::wstring& file);
// Whether two names name the same file (compared as full paths, in any case).
bool same_file(const std::wstring& a, const std::wstring& b);
// The file must exist; otherwise a kExitFile error.
void check_readable(const std::wstring& file);
// The extension in lower case, with its dot ("" for none).
std::wstring extension_of(const std::wstring& file);

}  // namespace tolvexcap
