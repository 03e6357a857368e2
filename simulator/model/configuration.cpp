/*
 * Turns the text of a configuration file into checked camera descriptions. read_ini() splits the
 * text into sections with line numbers, and parse_configuration() sorts the sections by camera
 * number and has camera_from() read each one. Any fault found on the way is thrown as a Problem
 * carrying the finished message, and parse_configuration() catches it, so a caller sees either a
 * complete list of cameras or an error and no cameras.
 */
#include "simulator/model/configuration.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

namespace tolvexsim::model {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<int64_t> integer(const std::string& text) {
    const std::string s = trim(text);
    // Twenty characters are enough for the longest decimal int64_t with its sign.
    if (s.empty() || s.size() > 20) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix decide: "0x10" reads as 16, and a leading zero means octal, so "010"
    // reads as 8.
    const long long v = std::strtoll(s.c_str(), &end, 0);
    // errno catches a value out of range, and *end catches trailing text such as "12px". errno has
    // to be cleared beforehand because strtoll does not reset it on success.
    if (errno || *end) return std::nullopt;
    return v;
}

std::optional<std::vector<float>> rates(const std::string& text) {
    std::vector<float> out;
    size_t start = 0;
    // The comparison includes the end of the text, so that a trailing comma yields one more, empty
    // item: "60,30," is refused, as is an empty text. After the last item start is size + 1, which
    // ends the loop.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = trim(text.substr(start, comma - start));
        errno = 0;
        char* end = nullptr;
        const double v = item.empty() ? 0 : std::strtod(item.c_str(), &end);
        // item.empty() must be tested before *end, since end is still null for an empty item. The
        // negated range test also refuses NaN, for which both comparisons are false.
        if (item.empty() || errno || *end || !(v > 0 && v <= 1000)) return std::nullopt;
        out.push_back(static_cast<float>(v));
        if (out.size() > 32) return std::nullopt;
        start = comma + 1;
    }
    // Highest rate first. unique() drops only neighbouring duplicates and so relies on the sort:
    // "30,60,30" becomes 60, 30. The limit of 32 above counts the rates before duplicates go.
    std::sort(out.begin(), out.end(), std::greater<>());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Thrown with the complete message for the user; parse_configuration() turns it into
// Configuration::error.
struct Problem {
    std::string text;
};

std::string where(int line) { return line > 0 ? "line " + std::to_string(line) + ": " : std::string(); }

// One camera's section; throws Problem.
CameraDescription camera_from(const IniSection& section) {
    // What the file does not say is as the default cameras have it.
    const CameraDescription defaults = default_cameras().front();
    CameraDescription c;
    // The id is not taken from the defaults; it keeps the initial value of CameraDescription
    // unless the section gives one.
    c.firmware = defaults.firmware, c.fpga = defaults.fpga, c.api = defaults.api, c.driver = defaults.driver;
    c.extern_interface = defaults.extern_interface;
    std::set<std::string> seen;
    const IniEntry* current = nullptr;
    // A problem of the entry being read names its line, key and value; one
    // of the section as a whole (a key missing) the section's line.
    auto bad = [&](const std::string& key, const std::string& why) {
        if (current && lower(trim(current->key)) == lower(trim(key)))
            throw Problem{where(current->line) + "[" + section.name + "] " + trim(current->key) + "=" +
                          trim(current->value) + ": " + why};
        throw Problem{where(section.line) + "[" + section.name + "] " + key + ": " + why};
    };
    // Reads an entry as a number within lo to hi, both included. bad() throws in either of its
    // branches, so *v is reached only with a value, and the callers' casts to narrower types come
    // after the range check.
    auto number = [&](const IniEntry& e, int64_t lo, int64_t hi) {
        const auto v = integer(e.value);
        if (!v || *v < lo || *v > hi)
            bad(e.key, "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return *v;
    };
    bool seed_set = false;
    CameraSource source;
    for (const IniEntry& e : section.entries) {
        current = &e;
        const std::string key = lower(trim(e.key));
        // read_ini() has already dropped comments, but sections may also be built by another
        // reader and still hold them as keys.
        if (key.empty() || key[0] == ';' || key[0] == '#') continue;
        if (!seen.insert(key).second) bad(e.key, "given twice in the section");
        if (key == "model") {
            c.model = trim(e.value);
            if (c.model.size() > 63) bad(e.key, "expected at most 63 characters");
        } else if (key == "width") {
            c.width = static_cast<int32_t>(number(e, 16, 16384));
        } else if (key == "height") {
            c.height = static_cast<int32_t>(number(e, 16, 16384));
        } else if (key == "bits") {
            c.bits = static_cast<int32_t>(number(e, 8, 16));
        } else if (key == "serial") {
            c.serial = static_cast<int32_t>(number(e, 1, INT32_MAX));
        } else if (key == "colourfilter" || key == "colorfilter") {
            static constexpr std::pair<const char*, pixels::ColourFilter> kFilters[] = {
                {"mono", pixels::ColourFilter::Mono},
                {"rggb", pixels::ColourFilter::RGGB},
                {"grbg", pixels::ColourFilter::GRBG},
                {"gbrg", pixels::ColourFilter::GBRG},
                {"bggr", pixels::ColourFilter::BGGR}};
            const std::string v = lower(trim(e.value));
            const auto* f =
                std::find_if(std::begin(kFilters), std::end(kFilters), [&](const auto& p) { return v == p.first; });
            if (f == std::end(kFilters)) bad(e.key, "expected MONO, RGGB, GRBG, GBRG or BGGR");
            c.filter = f->second;
        } else if (key == "framerates") {
            const auto r = rates(e.value);
            if (!r) bad(e.key, "expected a list of rates, each above 0 and at most 1000, separated by commas");
            c.frame_rates = *r;
        } else if (key == "firmware" || key == "fpga" || key == "api" || key == "driver" || key == "id" ||
                   key == "interface") {
            // The range spans both signed and unsigned 32-bit values, so a word can be written as
            // 0xFFFFFFFF, which is stored as -1.
            const auto v = static_cast<int32_t>(number(e, INT32_MIN, UINT32_MAX));
            (key == "firmware" ? c.firmware
             : key == "fpga"   ? c.fpga
             : key == "api"    ? c.api
             : key == "driver" ? c.driver
             : key == "id"     ? c.id
                               : c.extern_interface) = v;
        } else if (key == "seed") {
            c.seed = static_cast<uint64_t>(number(e, 0, INT64_MAX));
            seed_set = true;
        } else if (key == "source") {
            source.path = trim(e.value);
            if (source.path.empty()) bad(e.key, "expected a file or folder");
        } else if (key == "loop" || key == "noise") {
            (key == "loop" ? source.loop : source.noise) = number(e, 0, 1) != 0;
        } else if (const FaultKey fault = apply_fault_key(c.faults, key, e.value); fault != FaultKey::Applied) {
            bad(e.key, fault == FaultKey::Malformed ? std::string("expected ") + fault_values(key)
                                                    : "not a key of a camera section");
        }
    }
    // The checks from here on concern the section as a whole, so bad() must give the section's
    // line and not that of the last entry read.
    current = nullptr;
    // A source fixes the sensor's size, and its bits or rate where it has
    // them: the layer that opens it completes and checks the description.
    const bool replay = seen.count("source") > 0;
    // With a source, only the serial number is still demanded; the remaining keys may come from
    // the source.
    for (const char* required : {"Width", "Height", "Bits", "Serial", "FrameRates"})
        if (!seen.count(lower(required)) && (!replay || std::string(required) == "Serial"))
            bad(required, "missing, and every camera needs it");
    for (const char* key : {"Loop", "Noise"})
        if (!replay && seen.count(lower(key))) bad(key, "expected only with Source=");
    if (replay) {
        // A key that was not given becomes 0, which tells an absent value from one the file asks
        // for. The names must be in lower case here, as seen holds them that way.
        auto given = [&](const char* key, int32_t value) { return seen.count(key) ? value : 0; };
        source.asked = {given("width", c.width), given("height", c.height), given("bits", c.bits), std::nullopt,
                        seen.count("framerates") > 0};
        if (seen.count("colourfilter") || seen.count("colorfilter")) source.asked.filter = c.filter;
        c.source = std::move(source);
    } else {
        // A colour mosaic repeats in blocks of two by two pixels, so an odd size would cut a
        // block. With a source the size may not be known yet, so neither this check nor the
        // default name applies there.
        if (c.filter != pixels::ColourFilter::Mono && (c.width % 2 || c.height % 2))
            bad("Width", "expected an even width and height on a colour sensor");
        if (c.model.empty()) c.model = default_model_name(c);
    }
    // seed_set keeps an explicit Seed=0 distinct from no seed at all. The serial number has been
    // checked to be at least 1, so the cast preserves it.
    if (!seed_set) c.seed = static_cast<uint32_t>(c.serial);
    return c;
}

}  // namespace

std::vector<IniSection> read_ini(std::string_view text) {
    std::vector<IniSection> sections;
    // Left in place, a byte order mark would precede the first '[', and that section header would
    // be read as an ordinary entry.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // A comment starts at ';' or '#' at the line's start or after a blank,
    // so that "Width=640 ; required" reads 640 and "Model=A;B" keeps "A;B".
    auto without_comment = [](std::string_view line) {
        for (size_t i = 0; i < line.size(); ++i)
            if ((line[i] == ';' || line[i] == '#') && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
                return line.substr(0, i);
        return line;
    };
    int number = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string line = trim(std::string(without_comment(text.substr(0, end))));
        // The clamp covers a last line without a newline, where end + 1 would lie beyond the text.
        // A '\r' before the newline has been removed by trim().
        text.remove_prefix(std::min(end + 1, text.size()));
        // Counted before blank lines are skipped, so that messages give the line as an editor
        // shows it.
        ++number;
        if (line.empty()) continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // "[ Camera0 ] x" gives the name "Camera0", as text after the bracket is ignored.
            // Without a closing bracket the rest of the line is the name.
            sections.push_back({trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)),
                                {},
                                number});
            continue;
        }
        if (sections.empty()) sections.push_back({});
        const size_t equals = line.find('=');
        // The line is split at its first '=', so a value may contain more of them. A line without
        // one becomes a key with an empty value.
        sections.back().entries.push_back({trim(line.substr(0, equals)),
                                           equals == std::string::npos ? std::string() : trim(line.substr(equals + 1)),
                                           number});
    }
    return sections;
}

std::string default_model_name(const CameraDescription& c) {
    // A colour camera 2048 pixels wide becomes "TS-2048C", a mono one "TS-2048M".
    return "TS-" + std::to_string(c.width) + (c.filter == pixels::ColourFilter::Mono ? "M" : "C");
}

Configuration parse_configuration(const std::vector<IniSection>& sections) {
    Configuration result;
    try {
        // Slot N points to the section of camera N, so sections may stand in any order in the
        // file. The pointers lead into the caller's sections, which outlive this call.
        std::vector<const IniSection*> cameras;
        for (const IniSection& s : sections) {
            const std::string name = lower(trim(s.name));
            const std::string digits = name.rfind("camera", 0) == 0 ? name.substr(6) : std::string();
            const bool numbered =
                !digits.empty() && digits.size() <= 2 &&
                std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
            const auto n = numbered ? integer(digits) : std::nullopt;
            if (s.name.empty() && !s.entries.empty())
                throw Problem{where(s.entries.front().line) + s.entries.front().key +
                              ": expected inside a [CameraN] section, not before the first"};
            if (s.name.empty()) continue;
            if (!n || *n > 63)
                throw Problem{where(s.line) + "[" + s.name + "]: expected a section [CameraN] with N from 0 to 63"};
            // Skipped numbers become null slots. With only [Camera0] and [Camera2], slot 1 stays
            // null and the loop below reports [Camera1] as missing.
            if (static_cast<size_t>(*n) >= cameras.size()) cameras.resize(*n + 1, nullptr);
            if (cameras[*n]) throw Problem{where(s.line) + "[" + s.name + "]: given twice"};
            cameras[*n] = &s;
        }
        if (cameras.empty()) throw Problem{"no camera: expected a [Camera0] section"};
        std::set<int32_t> serials;
        for (size_t i = 0; i < cameras.size(); ++i) {
            if (!cameras[i])
                throw Problem{"[Camera" + std::to_string(i) + "] is missing: expected cameras numbered without gaps"};
            CameraDescription c = camera_from(*cameras[i]);
            if (!serials.insert(c.serial).second)
                throw Problem{where(cameras[i]->line) + "[" + cameras[i]->name + "] Serial=" +
                              std::to_string(c.serial) + ": expected a serial number no other camera has"};
            result.cameras.push_back(std::move(c));
        }
        result.ok = true;
    } catch (const Problem& p) {
        // Cameras parsed before the fault are discarded too, so a failed result has no partial
        // list.
        result.cameras.clear();
        result.error = p.text;
    }
    return result;
}

}  // namespace tolvexsim::model
