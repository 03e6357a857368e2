// One run of the check on one camera: the camera opened through the server
// (and opened again when it disconnects), the items run in turn with the
// steps they depend on, the camera's settings kept from the start and put
// back at the end, and what the items share.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "samples/cpp/low_buffer.h"
#include "tools/tolvexcap/check/report.h"
#include "tools/tolvexcap/server.h"

namespace tolvexcap::check {

// A call that the SDK refused, with its code; an item that meets one ends
// with it (failed, or refused where the item allows it).
struct Refusal {
    std::string call;
    long code;
};

struct Options {
    long camera = 0;
    bool quick = false;
    bool write_device = false;
};

// How an item depends on the others: steps it needs (an item that failed to
// provide one makes it skip), the step it provides, and whether a refusal of
// the SDK is an answer (refused, not supported) rather than a failure.
struct ItemSpec {
    ItemSpec(std::vector<std::string> needs_ = {}, std::string provides_ = {}, bool optional_ = false)
        : needs(std::move(needs_)), provides(std::move(provides_)), optional(optional_) {}
    std::vector<std::string> needs;
    std::string provides;
    bool optional;
};

// A snapshot's frame and what it is.
struct Frame {
    LowBuffer data;
    TOLVEX_IMAGE_FORMAT_COM image{};
    long bytes_per_sample() const { return image.pixelFormat == PF_16 ? 2 : 1; }
};

class Run {
public:
    Run(const Server& server, const Options& options, Report& report);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    const Server& server() const { return server_; }
    const Options& options() const { return options_; }
    long handle() const { return handle_; }
    bool is_open() const { return handle_ != 0; }

    // Ends the item with a Refusal unless `ok`.
    void sdk(VARIANT_BOOL ok, const std::string& call);
    // Runs one item now, or skips it: interrupted, or a step it needs failed.
    void item(const std::string& family, const std::string& name, const ItemSpec& spec,
              const std::function<Outcome()>& body);
    // Counts the items that `families` would run, for the progress count,
    // running none of them.
    void plan(const std::function<void()>& families);
    bool counting() const { return counting_; }
    // A step that an item found broken, for the items that need it.
    void breaks(const std::string& step, const std::string& reason) { broken_.emplace(step, reason); }

    // Opens the camera (the first item), and again after a disconnection.
    bool open();
    void close();
    // Sets the settings read at the start back, and says what differed.
    Outcome restore();

    // Facts found on the way, for the report and the items.
    TOLVEX_COLOR_FORMAT colour_filter = CF_MONO;
    long bits = 8;
    long sensor_width = 0, sensor_height = 0;
    std::vector<float> rates;  // listed, the highest first
    long camera_count = 0;
    TOLVEX_VERSION_COM version{};

    // The camera's format when the check began, and the one for frames
    // that many items take (the whole sensor; in --quick the small format).
    TOLVEX_FRAME_FORMAT_COM original_format{};
    float original_rate = 0;
    TOLVEX_FRAME_FORMAT_COM working_format(TOLVEX_PIXEL_FORMAT pixel_format) const;
    // The sensor binned 2 x 2 or 4 x 4 while at least 256 samples stay
    // across, whatever the options: for recordings, which are uncompressed.
    TOLVEX_FRAME_FORMAT_COM small_format(TOLVEX_PIXEL_FORMAT pixel_format) const;
    // Sets a format; the image format of its frames.
    TOLVEX_IMAGE_FORMAT_COM set_format(const TOLVEX_FRAME_FORMAT_COM& format, float rate);
    // One snapshot of the format; its time-out bounded by the exposure.
    Frame snapshot(const TOLVEX_FRAME_FORMAT_COM& format, float exposure_ms);
    float property(TOLVEX_PROPERTY property);
    float exposure_ms();

    // The snapshot that conversions, measurement and files work on.
    std::unique_ptr<Frame> sample8, sample16;

    // A folder of the run's own for the files it writes, removed at the end.
    const std::wstring& folder();
    void remove_folder();

private:
    struct Saved {
        float value;
        long flags;
    };
    void save_settings();

    const Server& server_;
    Options options_;
    Report& report_;
    long handle_ = 0;
    std::map<long, Saved> saved_;  // every writable property, by number
    bool saved_format_ = false;
    std::map<std::string, std::string> broken_;
    size_t expected_ = 0;
    bool counting_ = false;
    std::wstring folder_;
};

// Runs `undo` when the scope ends, however it ends: an item takes down what
// it set up (a setting, fast frames, a window, a second camera).
template <class Undoing>
class Undo {
public:
    explicit Undo(Undoing undo) : undo_(std::move(undo)) {}
    ~Undo() { undo_(); }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

private:
    Undoing undo_;
};

// Puts the camera's format back when an item ends.
class FormatKept {
public:
    explicit FormatKept(Run& run);
    ~FormatKept();
    FormatKept(const FormatKept&) = delete;
    FormatKept& operator=(const FormatKept&) = delete;

private:
    Run& run_;
    TOLVEX_FRAME_FORMAT_COM format_{};
    float rate_ = 0;
};

// What the SDK reads in an AVI file.
struct AviFacts {
    long long frames = 0;
    float rate = 0;
    long width = 0, height = 0, depth = 0;
};
AviFacts read_avi(Run& run, const std::wstring& file);

// The families of items, in the order they run.
void check_identity(Run& run);
void check_properties(Run& run);
void check_formats(Run& run);
void check_snapshots(Run& run);
void check_streaming(Run& run);
void check_callbacks(Run& run);
void check_conversions(Run& run);
void check_measurement(Run& run);
void check_files(Run& run);
void check_recording(Run& run);
void check_display(Run& run);
void check_focus(Run& run);
void check_device_io(Run& run);

// Text helpers for details.
std::string size_text(long width, long height);
// A camera's version word (major in the high 16 bits) and the server's (a byte a part).
std::string version_text(long word);
std::string server_version_text(long word);
// "SDK error 10 (ERR_TIMEOUT: ...)" for a refusal.
std::string refusal_text(const Refusal& refusal);

// Whether the user asked the run to end (Ctrl+C), or a test hook did.
bool interrupted();

}  // namespace tolvexcap::check
