// Shared by the tests of the interface definition and the resources: where
// the server module lies, and a small owner of COM references.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <string>

#include "platform/com_ptr.h"

namespace idl_test {

// The server module is built into the same folder as the test programs.
inline std::wstring ServerModulePath() {
    wchar_t exe[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, n);
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + TOLVEX_SERVER_FILE_NAME;
}

inline std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// Holds one reference; released on destruction.
template <class T>
using Ref = platform::ComPtr<T>;

// Owns a BSTR.
class Bstr {
public:
    Bstr() = default;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(b_); }
    BSTR* put() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }
    BSTR get() const { return b_; }
    std::string str() const { return Narrow(b_); }

private:
    BSTR b_ = nullptr;
};

}  // namespace idl_test
