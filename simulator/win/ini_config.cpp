#include "simulator/win/ini_config.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "simulator/source/sources.h"
#include "simulator/tolvexsim_errors.h"
#include "simulator/win/owned_file.h"
#include "simulator/win/source_files.h"
#include "simulator/win/user_folder.h"
#include "simulator/win/utf8.h"

namespace tolvexsim {

namespace {

using win::File;
using win::open_file;
using win::utf8;

constexpr DWORD kLargestFile = 1 << 20;

// The file's text as UTF-8: UTF-8 as it is, UTF-16 (with its byte-order
// mark, as Notepad saves "Unicode") converted. False when it cannot be read.
bool read_text(const wchar_t* path, std::string* text) {
    const File file = open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > kLargestFile) return false;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        return false;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        std::wstring wide((bytes.size() - 2) / 2, L'\0');
        memcpy(wide.data(), bytes.data() + 2, wide.size() * 2);
        *text = utf8(wide.data(), wide.size());
    } else {
        *text = std::move(bytes);
    }
    return true;
}

// Where a refused configuration's reason is kept for the user, since the SDK
// has no message of its own to give.
std::wstring report_path() {
    const std::wstring folder = simulator_folder();
    return folder.empty() ? folder : folder + L"\\configuration-error.txt";
}

// The reason goes where its user looks: that file, the standard error of
// the process (a console program such as tolvexcap or cscript shows it) and
// the debugger's output. Once: the file is read once a process.
model::Catalog refused(std::string why) {
    const std::wstring path = report_path();
    const File report = path.empty() ? File() : open_file(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    const std::string line = why + "\r\n";
    DWORD written = 0;
    if (report) WriteFile(report.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    const std::string shown = "tolvexapi: " + line;
    OutputDebugStringA(shown.c_str());
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE)
        WriteFile(error, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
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
    if (length >= MAX_PATH) return refused("TOLVEX_SIM_CONFIG: the file name is longer than the SDK reads");
    wchar_t path[MAX_PATH];
    if (!GetFullPathNameW(name, MAX_PATH, path, nullptr))
        return refused("TOLVEX_SIM_CONFIG: " + utf8(name, length) + " is not a file name");
    const std::string shown = utf8(path, wcslen(path));
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return refused("the configuration file " + shown + " (TOLVEX_SIM_CONFIG) does not exist");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return refused("the configuration file " + shown + " (TOLVEX_SIM_CONFIG) is a folder, not a file");
    std::string text;
    if (!read_text(path, &text))
        return refused("the configuration file " + shown + " (TOLVEX_SIM_CONFIG) cannot be read, or is over 1 MiB");
    model::Configuration parsed = model::parse_configuration(model::read_ini(text));
    // Sources are named from the file's folder.
    std::wstring folder(path);
    folder.erase(std::min(folder.find_last_of(L"\\/"), folder.size()));
    source::open_sources(parsed, win::platform_source_files(folder));
    if (!parsed.ok)
        return refused("the configuration file " + shown + " (TOLVEX_SIM_CONFIG) is refused: " + parsed.error);
    DeleteFileW(report_path().c_str());  // a reason of an earlier refusal no longer holds
    model::Catalog c;
    c.cameras = std::move(parsed.cameras);
    return c;
}

}  // namespace tolvexsim
