// libFuzzer entry over the simulator's configuration parser: every input is
// read as the SDK reads a configuration file (read_ini), and the sections go
// to parse_configuration. Seeds: fuzz/seeds/configuration/.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "simulator/model/configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)tolvexsim::model::parse_configuration(tolvexsim::model::read_ini(text));
    return 0;
}
