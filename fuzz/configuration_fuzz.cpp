// libFuzzer entry over the simulator's configuration parser: every input is
// read as an INI file the way the profile functions split one ("[name]" opens
// a section, "key=value" lines go into it, ';' starts a comment line), and
// the sections go to parse_configuration. Seeds: fuzz/seeds/configuration/.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/model/configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using tolvexsim::model::IniSection;
    std::vector<IniSection> sections;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            sections.push_back(
                {std::string(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)), {}});
        } else if (const size_t equals = line.find('='); equals != std::string_view::npos && !sections.empty()) {
            sections.back().entries.push_back(
                {std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))});
        }
    }
    (void)tolvexsim::model::parse_configuration(sections);
    return 0;
}
