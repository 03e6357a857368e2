// A file handle that closes itself, and the opening that gives one (null
// rather than INVALID_HANDLE_VALUE when the file cannot be opened).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace tolvexsim::win {

struct HandleCloser {
    void operator()(HANDLE h) const noexcept { CloseHandle(h); }
};
using File = std::unique_ptr<void, HandleCloser>;

inline File open_file(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return File(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

}  // namespace tolvexsim::win
