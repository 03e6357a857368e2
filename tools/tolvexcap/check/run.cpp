/*
 * Runs the check's items in turn on one camera and turns whatever happens in an item's body into
 * an outcome for the report. A refused call goes through sdk(), which throws a Refusal; item()
 * catches it, picks the status and notes broken steps in broken_, which later items look up before
 * they start. open() saves the camera's settings the first time, and restore() compares them and
 * writes them back. plan() walks the families in counting mode, so that the progress lines have a
 * total. The rest gives the items formats, snapshots, a temporary folder and the facts of an AVI
 * file.
 */
#include "tools/tolvexcap/check/run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "simulator/tolvexsim_errors.h"
#include "tools/tolvexcap/console_break.h"

namespace tolvexcap::check {

std::string size_text(long width, long height) { return text("%ld x %ld", width, height); }

std::string version_text(long word) {
    const auto w = static_cast<unsigned long>(word);
    // The unsigned copy keeps a set top bit from being dragged along by the shift. 0x00010017
    // gives 1.23.
    return text("%lu.%lu", w >> 16, w & 0xFFFF);
}

std::string server_version_text(long word) {
    const auto w = static_cast<unsigned long>(word);
    return text("%lu.%lu.%lu.%lu", w >> 24, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
}

std::string refusal_text(const Refusal& refusal) {
    return refusal.call + " refused: " + describe_sdk_error(refusal.code);
}

bool interrupted() { return break_requested(); }

Run::Run(const Server& server, const Options& options, Report& report)
    : server_(server), options_(options), report_(report) {}

// Puts no setting back: restore() has to run before this, while the camera is open.
Run::~Run() {
    close();
    remove_folder();
}

void Run::sdk(VARIANT_BOOL ok, const std::string& call) {
    if (ok) return;
    const long code = server_.last_error(handle_);
    // A camera that disconnected is opened again before the next item.
    if (code == tolvexsim::ERR_DEVICE_GONE) breaks("connected", "the camera disconnected");
    // The throw unwinds the item's body, so guards such as Undo and FormatKept take down what they
    // set up before item() records the outcome.
    throw Refusal{call, code};
}

void Run::plan(const std::function<void()>& families) {
    // Items already reported stay in the total: with 3 reported and 40 counted in `families`,
    // expected_ ends at 43.
    expected_ = report_.items().size();
    counting_ = true;
    families();
    counting_ = false;
}

void Run::item(const std::string& family, const std::string& name, const ItemSpec& spec,
               const std::function<Outcome()>& body) {
    // The body does not run while counting, so a family has to reach the same item() calls
    // whatever its bodies would have done, or the total is off.
    if (counting_) {
        ++expected_;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome;
    std::string missing;
    for (const std::string& step : spec.needs) {
        auto found = broken_.find(step);
        if (found != broken_.end()) {
            missing = found->second;
            break;
        }
    }
    if (broken_.count("connected") && family != "restore") {
        // Every call on a disconnected camera fails: open it again for the
        // items that do not stream.
        broken_.erase("connected");
        // Closed first, because open() overwrites handle_. If the camera does not open, handle_
        // stays 0 and the item is skipped below, unless it belongs to the identity family.
        close();
        open();
    }
    // The order picks the reason shown: an interruption, then a broken step, then a closed camera.
    // The restore family is exempt from the interruption, so that Ctrl+C still lets the settings
    // be put back.
    if (interrupted() && family != "restore") {
        outcome = skipped("the run was interrupted (Ctrl+C)");
    } else if (!missing.empty()) {
        outcome = skipped(missing);
    } else if (!is_open() && family != "identity") {
        outcome = skipped("the camera is not open");
    } else {
        try {
            outcome = body();
        } catch (const Refusal& refusal) {
            // The first two codes are answers whatever spec.optional says; it decides between
            // refused and failed for the other codes.
            if (refusal.code == tolvexsim::ERR_NOT_SUPPORTED)
                outcome = not_supported(refusal_text(refusal));
            else if (refusal.code == tolvexsim::ERR_NO_DISPLAY)
                outcome = skipped("there is no display: " + refusal_text(refusal));
            else if (spec.optional)
                outcome = {Status::Refused, refusal_text(refusal)};
            else
                outcome = failed(refusal.call + " to succeed", describe_sdk_error(refusal.code));
        } catch (const ToolError& error) {
            outcome = {Status::Failed, error.message};
        } catch (const std::exception& error) {
            outcome = {Status::Failed, error.what()};
        }
    }
    // Any status but Passed breaks the step, a skip included. So a failure travels on: an item
    // skipped for a missing step breaks the one it would have provided.
    if (!spec.provides.empty() && outcome.status != Status::Passed && outcome.status != Status::NotSupported)
        breaks(spec.provides, family + ": " + name + " did not pass");
    if (!spec.provides.empty() && outcome.status == Status::NotSupported)
        breaks(spec.provides, family + ": " + name + " is not supported");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    report_.add({family, name, outcome, ms}, expected_);
}

bool Run::open() {
    long handle = 0;
    server_->CameraOpen(options_.camera, &handle);
    if (!handle) return false;
    handle_ = handle;
    // Not repeated once something is saved: after a disconnection the camera may hold values that
    // an item set, and reading those would lose the ones restore() needs.
    if (saved_.empty()) save_settings();
    return true;
}

void Run::close() {
    if (!handle_) return;
    VARIANT_BOOL closed = 0;
    server_->CameraClose(handle_, &closed);
    // Cleared whatever the server answered, so is_open() turns false and a second close() does
    // nothing.
    handle_ = 0;
}

void Run::save_settings() {
    const Enumeration properties = server_.enumeration(L"TOLVEX_PROPERTY");
    for (const auto& [name, number] : properties.members()) {
        if (saved_.count(number)) continue;
        float min = 0, max = 0, fallback = 0, value = 0;
        long range_flags = 0, flags = 0;
        VARIANT_BOOL ok = 0;
        server_->PropertyRange(handle_, static_cast<TOLVEX_PROPERTY>(number), &min, &max, &fallback, &range_flags, &ok);
        if (!ok || (range_flags & READONLY)) continue;
        server_->GetProperty(handle_, static_cast<TOLVEX_PROPERTY>(number), &value, &flags, &ok);
        if (ok) saved_[number] = {value, flags};
    }
    VARIANT_BOOL ok = 0;
    server_->GetFormat(handle_, &original_format, &original_rate, &ok);
    // When the format could not be read, restore() leaves it alone instead of writing a zeroed
    // one.
    saved_format_ = ok != 0;
}

Outcome Run::restore() {
    if (!is_open()) return skipped("the camera is not open");
    const Enumeration names = server_.enumeration(L"TOLVEX_PROPERTY");
    std::string changed, unrestored;
    // The format first: a format can bound properties (the exposure by the rate).
    if (saved_format_) {
        TOLVEX_FRAME_FORMAT_COM now{};
        float rate = 0;
        VARIANT_BOOL ok = 0;
        server_->GetFormat(handle_, &now, &rate, &ok);
        // A format that cannot be read counts as changed, and so does a rate that differs at all.
        if (!ok || std::memcmp(&now, &original_format, sizeof now) != 0 || rate != original_rate) {
            changed += " format";
            server_->SetFormat(handle_, &original_format, original_rate, &ok);
            if (!ok) unrestored += " format (" + describe_sdk_error(server_.last_error(handle_)) + ")";
        }
    }
    for (const auto& [number, saved] : saved_) {
        const auto property = static_cast<TOLVEX_PROPERTY>(number);
        float value = 0;
        long flags = 0;
        VARIANT_BOOL ok = 0;
        server_->GetProperty(handle_, property, &value, &flags, &ok);
        if (ok && value == saved.value && flags == saved.flags) continue;
        changed += " " + names.name_of(number);
        server_->SetProperty(handle_, property, saved.value, static_cast<TOLVEX_PROP_FLAG>(saved.flags), &ok);
        // The value read back decides, as `ok` now belongs to this read: a write that was accepted
        // but rounded counts as not restored.
        server_->GetProperty(handle_, property, &value, &flags, &ok);
        if (!ok || value != saved.value) unrestored += " " + names.name_of(number);
    }
    if (!unrestored.empty()) return failed("every setting back as it was", "not restored:" + unrestored);
    const std::string all = text("%zu properties and the format as they were", saved_.size());
    return passed(changed.empty() ? all : all + " (put back:" + changed + ")");
}

TOLVEX_FRAME_FORMAT_COM Run::working_format(TOLVEX_PIXEL_FORMAT pixel_format) const {
    if (options_.quick) return small_format(pixel_format);
    TOLVEX_FRAME_FORMAT_COM format = small_format(pixel_format);
    format.width = sensor_width;
    format.height = sensor_height;
    format.subSample_binning_X = format.subSample_binning_Y = 1;
    format.flagsX = format.flagsY = 0;
    return format;
}

TOLVEX_FRAME_FORMAT_COM Run::small_format(TOLVEX_PIXEL_FORMAT pixel_format) const {
    TOLVEX_FRAME_FORMAT_COM format{};
    // Doubles while the next step leaves at least 256 x 64. A 1280 x 1024 sensor reaches 4 and
    // gives 320 x 256; a 640 x 480 one stops at 2, since 640 / 4 = 160, and gives 320 x 240.
    unsigned short factor = 1;
    while (factor < 4 && sensor_width / (factor * 2) >= 256 && sensor_height / (factor * 2) >= 64) factor *= 2;
    format.width = sensor_width / factor;
    format.height = sensor_height / factor;
    if (colour_filter != CF_MONO) {
        // Clearing the lowest bit makes the sides even (325 becomes 324), so that the frame holds
        // whole 2 x 2 cells of the colour filter.
        format.width &= ~1L;
        format.height &= ~1L;
    }
    format.pixelFormat = pixel_format;
    format.subSample_binning_X = format.subSample_binning_Y = factor;
    format.flagsX = format.flagsY = factor > 1 ? 1 : 0;
    return format;
}

TOLVEX_IMAGE_FORMAT_COM Run::set_format(const TOLVEX_FRAME_FORMAT_COM& format, float rate) {
    VARIANT_BOOL ok = 0;
    TOLVEX_FRAME_FORMAT_COM copy = format;
    server_->SetFormat(handle_, &copy, rate, &ok);
    sdk(ok, "SetFormat");
    TOLVEX_IMAGE_FORMAT_COM image{};
    image.Size = sizeof image;
    server_->GetVideoImageFormat(handle_, &image, &ok);
    sdk(ok, "GetVideoImageFormat");
    return image;
}

float Run::property(TOLVEX_PROPERTY property) {
    float value = 0;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    server_->GetProperty(handle_, property, &value, &flags, &ok);
    sdk(ok, "GetProperty");
    return value;
}

float Run::exposure_ms() {
    float value = 0;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    server_->GetProperty(handle_, exposure, &value, &flags, &ok);
    // Unlike property(), a refused read does not end the item: 10 ms is used then, and also for a
    // value not strictly between 0 and 1000.
    return ok && value > 0 && value < 1000 ? value : 10;
}

// A frame larger than this is not believed: the SDK described it wrongly.
constexpr long kLargestFrame = 256L << 20;

Frame Run::snapshot(const TOLVEX_FRAME_FORMAT_COM& format, float exposure) {
    // The camera keeps this format afterwards; a caller that wants the earlier one back holds a
    // FormatKept.
    set_format(format, 0);
    Frame frame;
    frame.image.Size = sizeof frame.image;
    VARIANT_BOOL ok = 0;
    server_->GetStillImageFormat(handle_, &frame.image, &ok);
    sdk(ok, "GetStillImageFormat");
    // Tested before the size is cast to size_t for the buffer, where a negative one would turn
    // into a huge one.
    if (frame.image.ImageSize <= 0 || frame.image.ImageSize > kLargestFrame || frame.image.width <= 0 ||
        frame.image.height <= 0)
        throw ToolError{kExitSdkFailure, text("the SDK describes a still image of %ld x %ld, %ld bytes",
                                              frame.image.width, frame.image.height, frame.image.ImageSize)};
    TOLVEX_SNAPSHOT_COM settings{};
    // An exposure of 10 makes the time-out below 1000 + 4 x 10 = 1040 ms.
    settings.exposure = exposure;
    settings.globalGain = 1;
    settings.gainRed_Mag = settings.gainBlue_Cyan = settings.gainGrn1_Yel1 = settings.gainGrn2_Yel2 = 1;
    // A frame that does not come within a second and a few exposures will not.
    settings.timeout = 1000 + 4 * exposure;
    settings.format = format;
    settings.shutterType = GLOBAL;
    frame.data = LowBuffer(static_cast<size_t>(frame.image.ImageSize));
    if (!frame.data) throw ToolError{kExitSdkFailure, "no memory below 2 GiB for the frame"};
    server_->TakeSnapshot(handle_, &settings, frame.data.address(), &ok);
    sdk(ok, "TakeSnapshot");
    return frame;
}

}  // namespace tolvexcap::check

namespace tolvexcap::check {

FormatKept::FormatKept(Run& run) : run_(run) {
    VARIANT_BOOL ok = 0;
    run.server()->GetFormat(run.handle(), &format_, &rate_, &ok);
}

// Asks for the handle at this moment, so the format reaches the camera even if it was opened again
// since. The answer is ignored, since a destructor must not throw.
FormatKept::~FormatKept() {
    VARIANT_BOOL ok = 0;
    run_.server()->SetFormat(run_.handle(), &format_, rate_, &ok);
}

const std::wstring& Run::folder() {
    if (folder_.empty()) {
        wchar_t temp[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, temp);
        std::wstring base = n ? std::wstring(temp, n) : L".\\";
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            std::wstring name =
                base + L"tolvexcap-check-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
            // This fails for a name that exists, so a folder left by an earlier process with the
            // same number is not reused: the next number is tried, up to 99.
            if (CreateDirectoryW(name.c_str(), nullptr)) {
                folder_ = name;
                break;
            }
        }
        if (folder_.empty()) throw ToolError{kExitFile, "cannot create a folder for the check's files"};
    }
    return folder_;
}

void Run::remove_folder() {
    if (folder_.empty()) return;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // RemoveDirectoryW takes an empty folder only, so the files go first. The test also
            // passes over the entries . and .., which are directories.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder_ + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder_.c_str());
    folder_.clear();
}

AviFacts read_avi(Run& run, const std::wstring& file) {
    const Server& server = run.server();
    const Bstr name(file);
    long avi = 0;
    server->PreviewAVIOpen(name.get(), &avi);
    // sdk() with 0 always throws, so the code below runs with an open AVI, and `close` is not set
    // up for one that never opened.
    if (!avi) run.sdk(0, "PreviewAVIOpen");
    const Undo close([&] {
        VARIANT_BOOL ok = 0;
        server->PreviewAVIClose(avi, &ok);
    });
    AviFacts facts;
    VARIANT_BOOL ok = 0;
    LONGLONG frames = 0;
    server->PreviewAVIGetFrameCount(avi, &frames, &ok);
    run.sdk(ok, "PreviewAVIGetFrameCount");
    facts.frames = frames;
    server->PreviewAVIGetFrameRate(avi, &facts.rate, &ok);
    run.sdk(ok, "PreviewAVIGetFrameRate");
    long type = 0;
    server->PreviewAVIGetFormat(avi, &facts.width, &facts.height, &type, &facts.depth, &ok);
    run.sdk(ok, "PreviewAVIGetFormat");
    return facts;
}

}  // namespace tolvexcap::check
