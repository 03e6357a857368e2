#include "simulator/win/ini_config.h"

#include <windows.h>

#include <string>
#include <vector>

#include "simulator/source/sources.h"
#include "simulator/tolvexsim_errors.h"
#include "simulator/win/source_files.h"

namespace tolvexsim {

namespace {

std::string utf8(const wchar_t* text, size_t length) {
    if (length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

// A profile function's list of null-terminated strings, grown until it
// fits (the functions answer size - 2 when the buffer was too small).
template <class Read>
std::vector<std::wstring> read_list(Read&& read) {
    std::vector<wchar_t> buffer(4096);
    for (;;) {
        const DWORD n = read(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n + 2 < buffer.size() || buffer.size() >= (1u << 24)) {
            std::vector<std::wstring> items;
            for (const wchar_t* p = buffer.data(); p < buffer.data() + n && *p; p += wcslen(p) + 1)
                items.emplace_back(p);
            return items;
        }
        buffer.resize(buffer.size() * 4);
    }
}

// The reason a configuration is refused goes where its user looks: the
// standard error of the process (a console program such as tolvexcap shows
// it) and the debugger's output. Once: the file is read once a process.
model::Catalog malformed(std::string why) {
    const std::string line = "tolvexapi: the configuration (TOLVEX_SIM_CONFIG) is refused: " + why + "\r\n";
    OutputDebugStringA(line.c_str());
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (error && error != INVALID_HANDLE_VALUE)
        WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    model::Catalog c;
    c.error = ERR_CONFIGURATION;
    c.message = std::move(why);
    return c;
}

}  // namespace

model::Catalog load_catalog() {
    wchar_t name[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"TOLVEX_SIM_CONFIG", name, MAX_PATH);
    if (length == 0) {
        model::Catalog c;
        c.cameras = model::default_cameras();
        return c;
    }
    if (length >= MAX_PATH) return malformed("TOLVEX_SIM_CONFIG: the file name is too long");
    // The profile functions look for a bare name in the Windows folder.
    wchar_t path[MAX_PATH];
    if (!GetFullPathNameW(name, MAX_PATH, path, nullptr)) return malformed("TOLVEX_SIM_CONFIG: not a file name");
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return malformed("TOLVEX_SIM_CONFIG: no such file");

    std::vector<model::IniSection> sections;
    for (const std::wstring& section :
         read_list([&](wchar_t*b, DWORD n) { return GetPrivateProfileSectionNamesW(b, n, path); })) {
        model::IniSection s;
        s.name = utf8(section.c_str(), section.size());
        for (const std::wstring& line :
             read_list([&](wchar_t*b, DWORD n) { return GetPrivateProfileSectionW(section.c_str(), b, n, path); })) {
            const size_t equals = line.find(L'=');
            if (equals == std::wstring::npos) {
                s.entries.push_back({utf8(line.c_str(), line.size()), {}});
                continue;
            }
            s.entries.push_back(
                {utf8(line.c_str(), equals), utf8(line.c_str() + equals + 1, line.size() - equals - 1)});
        }
        sections.push_back(std::move(s));
    }
    model::Configuration parsed = model::parse_configuration(sections);
    // Sources are named from the file's folder.
    std::wstring folder(path);
    folder.erase(std::min(folder.find_last_of(L"\\/"), folder.size()));
    source::open_sources(parsed, win::platform_source_files(folder));
    if (!parsed.ok) return malformed(parsed.error);
    model::Catalog c;
    c.cameras = std::move(parsed.cameras);
    return c;
}

}  // namespace tolvexsim
