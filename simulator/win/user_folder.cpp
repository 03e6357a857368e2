#include "simulator/win/user_folder.h"

#include <windows.h>
#include <shlobj.h>

namespace tolvexsim {

namespace {

struct CoTaskString {
    wchar_t* text = nullptr;
    ~CoTaskString() { CoTaskMemFree(text); }
};

}  // namespace

std::wstring simulator_folder(const std::wstring& below) {
    CoTaskString local;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local.text))) return {};
    std::wstring folder = std::wstring(local.text) + L"\\Tolvex\\Simulator";
    if (!below.empty()) folder += L"\\" + below;
    const int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) return {};
    return folder;
}

}  // namespace tolvexsim
