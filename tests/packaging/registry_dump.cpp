// Prints every key and value below HKEY_CLASSES_ROOT, one line each, sorted
// by the caller: "KEY" for a key, "KEY\t[NAME]\tTYPE\tDATA" for a value (the
// default value's name is empty). Two dumps of one prefix, before and after,
// show exactly what a step wrote or removed.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void put(const std::wstring& text) {
    // UTF-8, so that the shell's tools compare the lines.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                          nullptr);
    std::string out(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\n', stdout);
}

std::wstring data_text(DWORD type, const std::vector<BYTE>& data, DWORD size) {
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return text;
    }
    case REG_DWORD:
        return size == 4 ? std::to_wstring(*reinterpret_cast<const DWORD*>(data.data())) : L"?";
    default: {
        std::wstring hex;
        wchar_t digits[3];
        for (DWORD i = 0; i < size; ++i) {
            swprintf(digits, 3, L"%02x", data[i]);
            hex += digits;
        }
        return hex;
    }
    }
}

void dump(HKEY key, const std::wstring& path) {
    put(path);
    std::vector<wchar_t> name(16384);
    std::vector<BYTE> data(1 << 16);
    for (DWORD i = 0;; ++i) {
        DWORD name_size = static_cast<DWORD>(name.size()), type = 0, size = static_cast<DWORD>(data.size());
        const LONG status = RegEnumValueW(key, i, name.data(), &name_size, nullptr, &type, data.data(), &size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) continue;
        put(path + L"\t[" + std::wstring(name.data(), name_size) + L"]\t" + std::to_wstring(type) + L"\t" +
            data_text(type, data, size));
    }
    for (DWORD i = 0;; ++i) {
        DWORD name_size = static_cast<DWORD>(name.size());
        const LONG status = RegEnumKeyExW(key, i, name.data(), &name_size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) continue;
        const std::wstring child(name.data(), name_size);
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, child.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        dump(sub, path.empty() ? child : path + L"\\" + child);
        RegCloseKey(sub);
    }
}

}  // namespace

int wmain() {
    dump(HKEY_CLASSES_ROOT, L"");
    return 0;
}
