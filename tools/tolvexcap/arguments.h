// The command line after the command's name: positional words and options
// (--name VALUE, --name=VALUE, or a --name flag), checked against what the
// command accepts, and numbers read with their ranges.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolvexcap {

struct OptionSpec {
    const char* name;  // without the leading dashes
    bool takes_value;
};

class Arguments {
public:
    // Refuses unknown options, missing values and a wrong number of
    // positional words (between min_positional and max_positional).
    Arguments(const std::vector<std::wstring>& words, const std::vector<OptionSpec>& options, size_t min_positional,
              size_t max_positional);

    size_t count() const { return positional_.size(); }
    const std::wstring& operator[](size_t index) const { return positional_[index]; }
    bool has(const char* option) const { return options_.count(option) != 0; }
    // The value of an option that takes one, or `fallback` when it is absent.
    std::wstring value(const char* option, std::wstring_view fallback = {}) const;

private:
    std::vector<std::wstring> positional_;
    std::map<std::string, std::wstring> options_;
};

// A number as a user writes it: a whole number in full (2147483647), else
// with up to six significant digits (0.25).
std::string number_text(double value);

// A number in [min, max], the whole text read; otherwise a usage error that
// names `what`.
double parse_number(std::wstring_view text, const char* what, double min, double max);
long parse_integer(std::wstring_view text, const char* what, long min, long max);
// A list of integers separated by `separators` (as in 640x480+8+4), each in [min, max].
std::vector<long> parse_integers(std::wstring_view text, std::wstring_view separators, const char* what, long min,
                                 long max);

}  // namespace tolvexcap
