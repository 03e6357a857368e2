// The checks on file names that the tool makes before it starts a capture,
// so that a wrong name costs no camera time.

#include <cwctype>

#include "tools/tolvexcap/commands.h"

namespace tolvexcap {

namespace {

// `reason` continues the word cannot, so it starts with a verb: "read the file, it is a folder"
// becomes "cannot read the file, it is a folder: " and the name.
[[noreturn]] void file_error(const std::wstring& file, const char* reason) {
    throw ToolError{kExitFile, "cannot " + std::string(reason) + ": " + utf8(file)};
}

}  // namespace

std::wstring extension_of(const std::wstring& file) {
    // Searching for separators as well keeps a dot in a folder's name from counting: a.b\clip
    // stops at the backslash and gives nothing, while clip.AVI gives .avi.
    const size_t dot = file.find_last_of(L".\\/");
    if (dot == std::wstring::npos || file[dot] != L'.') return {};
    std::wstring extension = file.substr(dot);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

void check_writable(const std::wstring& file) {
    wchar_t full[MAX_PATH * 4];
    wchar_t* name = nullptr;
    const DWORD length = GetFullPathNameW(file.c_str(), MAX_PATH * 4, full, &name);
    if (length == 0 || length >= MAX_PATH * 4 || !name) file_error(file, "write a file with that name");
    const DWORD existing = GetFileAttributesW(full);
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY))
        file_error(file, "write the file, a folder has that name");
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY))
        file_error(file, "write the file, it is read-only");
    // Opening it for writing is the one sure test (a folder without write
    // permission, a read-only disk); a file made here goes again at once.
    const HANDLE probe = CreateFileW(full, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD why = GetLastError();
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        if (why != ERROR_ALREADY_EXISTS) DeleteFileW(full);
        return;
    }
    *name = L'\0';
    const DWORD folder = GetFileAttributesW(full);
    if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY))
        file_error(file, "write the file, its folder does not exist");
    file_error(file, why == ERROR_ACCESS_DENIED ? "write the file, access is denied" : "write the file");
}

bool same_file(const std::wstring& a, const std::wstring& b) {
    wchar_t full_a[MAX_PATH * 4], full_b[MAX_PATH * 4];
    const DWORD na = GetFullPathNameW(a.c_str(), MAX_PATH * 4, full_a, nullptr);
    const DWORD nb = GetFullPathNameW(b.c_str(), MAX_PATH * 4, full_b, nullptr);
    return na && nb && na < MAX_PATH * 4 && nb < MAX_PATH * 4 && _wcsicmp(full_a, full_b) == 0;
}

void check_readable(const std::wstring& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) file_error(file, "read the file, it does not exist");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) file_error(file, "read the file, it is a folder");
}

}  // namespace tolvexcap
