/*
 * Reads the fault keys of a camera's section, decides which frames a fault hits, and damages a
 * frame's bytes. apply_fault_key() matches a key and stores its value only once that has parsed
 * and is in range, while fault_values() supplies the wording for a refusal. The choice of frames
 * keeps no state: it hashes the frame number with a salt, so it does not depend on the order or
 * number of calls.
 */
#include "simulator/model/faults.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tolvexsim::model {
namespace {

// A fixed share of frames, picked by a hash of the frame number and of what
// is picked (so that the dropped and the damaged frames are not the same).
bool picked(double rate, uint64_t frame_number, uint64_t salt) {
    if (rate <= 0) return false;
    uint64_t z = frame_number * 0x9E3779B97F4A7C15ull + salt;  // splitmix64
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits, as many as a double holds exactly, are scaled to a value from 0 up to but
    // not including 1. A rate of 1 therefore picks every frame, and 0.25 about a quarter of them.
    return static_cast<double>(z >> 11) * 0x1.0p-53 < rate;
}

bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

template <class Number>
bool parse_whole(std::string_view text, Number& value) {
    // from_chars skips no blanks and accepts neither a plus sign nor a 0x prefix. The test of end
    // refuses trailing text such as "5ms".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool parse_flag(std::string_view text, bool& value) {
    int v;
    if (!parse_whole(text, v) || (v != 0 && v != 1)) return false;
    value = v == 1;
    return true;
}

bool parse_rate(std::string_view text, double& value) {
    // strtod over a copy: from_chars for doubles is not in every runtime we build with.
    const std::string copy(text);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    // Written as a negated range so that NaN, which strtod accepts as text, is refused as well.
    if (copy.empty() || end != copy.c_str() + copy.size() || !(v >= 0 && v <= 1)) return false;
    value = v;
    return true;
}

template <class Number>
bool parse_range(std::string_view text, Number& value, Number minimum, Number maximum) {
    // Parsed into a local, so a value out of range leaves the caller's field untouched.
    Number v;
    if (!parse_whole(text, v) || v < minimum || v > maximum) return false;
    value = v;
    return true;
}

}  // namespace

// The salts 1 and 2 must differ, or equal rates would drop and damage the very same frames.
bool Faults::drops(uint64_t frame_number) const { return picked(drop_rate, frame_number, 1); }
bool Faults::corrupts(uint64_t frame_number) const { return picked(corrupt_rate, frame_number, 2); }

FaultKey apply_fault_key(Faults& faults, std::string_view key, std::string_view value) {
    key = trimmed(key);
    value = trimmed(value);
    bool ok;
    if (same_key(key, "FailOpen"))
        ok = parse_flag(value, faults.open_fails);
    else if (same_key(key, "SnapshotTimeout"))
        ok = parse_flag(value, faults.snapshots_time_out);
    else if (same_key(key, "DropRate"))
        ok = parse_rate(value, faults.drop_rate);
    else if (same_key(key, "CorruptRate"))
        ok = parse_rate(value, faults.corrupt_rate);
    else if (same_key(key, "RemoveCallbackDelay"))
        ok = parse_range<int32_t>(value, faults.remove_callback_delay_ms, 0, 60000);
    else if (same_key(key, "DisappearAfterFrames"))
        ok = parse_range<int64_t>(value, faults.disappear_after_frames, 0, INT64_MAX);
    else
        return FaultKey::Other;
    return ok ? FaultKey::Applied : FaultKey::Malformed;
}

const char* fault_values(std::string_view key) {
    key = trimmed(key);
    if (same_key(key, "FailOpen") || same_key(key, "SnapshotTimeout")) return "0 or 1";
    if (same_key(key, "DropRate") || same_key(key, "CorruptRate")) return "a share from 0 to 1";
    if (same_key(key, "RemoveCallbackDelay")) return "milliseconds from 0 to 60000";
    // The fallback serves DisappearAfterFrames, the one fault key not tested above; ask only about
    // keys that apply_fault_key() recognises.
    return "a whole number of frames, 0 or more";
}

void corrupt_frame(void* data, size_t row_bytes, int32_t height) {
    if (height <= 0) return;
    auto* bytes = static_cast<uint8_t*>(data);
    // For 1080 rows the band is rows 405 to 539; for 8 rows it is row 3 alone. With a height of 1
    // both bounds are 0 and nothing changes.
    const size_t first = static_cast<size_t>(height) * 3 / 8, end = static_cast<size_t>(height) / 2;
    // Rows are taken to follow each other without padding, row_bytes apart. The pattern starts
    // again with 0x00 in each row, even if row_bytes is odd.
    for (size_t row = first; row < end; ++row)
        for (size_t i = 0; i < row_bytes; ++i) bytes[row * row_bytes + i] = i % 2 ? 0xFF : 0x00;
}

}  // namespace tolvexsim::model
