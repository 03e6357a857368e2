// libFuzzer entry over the registry-script parser: every input is read as
// script text, one character a byte (as the registrar reads a script in a
// single-byte code page), with one replacement to find. Seeds:
// fuzz/seeds/registry_script/.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/registry_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const platform::ScriptReplacement kModule[] = {{L"MODULE", L"C:\\it''s 100%\\x.dll"}};
    const std::wstring text(data, data + size);
    (void)platform::parse_registry_script(text, kModule);
    return 0;
}
