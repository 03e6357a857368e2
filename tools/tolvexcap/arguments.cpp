#include "tools/tolvexcap/arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "tools/tolvexcap/server.h"

namespace tolvexcap {

namespace {

const OptionSpec* find_option(const std::vector<OptionSpec>& options, std::string_view name) {
    for (const OptionSpec& o : options)
        if (name == o.name) return &o;
    return nullptr;
}

}  // namespace

Arguments::Arguments(const std::vector<std::wstring>& words, const std::vector<OptionSpec>& options,
                     size_t min_positional, size_t max_positional) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::wstring& word = words[i];
        // A lone -- or a negative number such as -5 counts as positional, so a VALUE may be below
        // zero.
        if (word.size() < 3 || word.compare(0, 2, L"--") != 0) {
            positional_.push_back(word);
            continue;
        }
        const size_t equals = word.find(L'=');
        // For --rate=30 the = is at index 6, so 4 characters from index 2 give rate.
        const std::string name = utf8(word.substr(2, equals == std::wstring::npos ? std::wstring::npos : equals - 2));
        const OptionSpec* option = find_option(options, name);
        if (!option) usage_error("unknown option --" + name);
        if (!option->takes_value) {
            if (equals != std::wstring::npos) usage_error("--" + name + " takes no value");
            // Indexing alone creates an empty entry, which is enough for has().
            options_[name];
        } else if (equals != std::wstring::npos) {
            options_[name] = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            // The next word is taken whatever it looks like, even with leading dashes, and the
            // index moves past it.
            options_[name] = words[++i];
        } else {
            usage_error("--" + name + " needs a value");
        }
    }
    if (positional_.size() < min_positional) usage_error("too few arguments");
    if (positional_.size() > max_positional) usage_error("unexpected argument '" + utf8(positional_.back()) + "'");
}

std::wstring Arguments::value(const char* option, std::wstring_view fallback) const {
    auto found = options_.find(option);
    return found == options_.end() ? std::wstring(fallback) : found->second;
}

std::string number_text(double value) {
    char text[48];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

double parse_number(std::wstring_view text, const char* what, double min, double max) {
    const std::wstring copy(text);
    wchar_t* end = nullptr;
    errno = 0;
    const double value = copy.empty() ? NAN : std::wcstod(copy.c_str(), &end);
    if (copy.empty() || *end != L'\0' || errno == ERANGE || !std::isfinite(value))
        usage_error(std::string(what) + " must be a number, not '" + utf8(text) + "'");
    if (value < min || value > max)
        usage_error(std::string(what) + " must lie between " + number_text(min) + " and " + number_text(max) +
                    ", not " + number_text(value));
    return value;
}

long parse_integer(std::wstring_view text, const char* what, long min, long max) {
    const double value = parse_number(text, what, min, max);
    if (value != std::floor(value))
        usage_error(std::string(what) + " must be a whole number, not '" + utf8(text) + "'");
    return static_cast<long>(value);
}

std::vector<long> parse_integers(std::wstring_view text, std::wstring_view separators, const char* what, long min,
                                 long max) {
    std::vector<long> values;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of(separators, start);
        // For the last piece end is npos, and substr cuts the oversized length at the end of the
        // text. An empty piece, as after the x in 640x, is refused as not a number.
        values.push_back(parse_integer(text.substr(start, end - start), what, min, max));
        if (end == std::wstring_view::npos) return values;
        start = end + 1;
    }
}

}  // namespace tolvexcap
