// The permanent buffers as files in the user's local application data:
//
//   %LOCALAPPDATA%\Tolvex\Simulator\PermanentBuffer\<serial number>.bin
//
// each exactly the buffer's size. A write goes to a temporary file beside
// the buffer's, is flushed to the disk, and then replaces it in one rename,
// so that a crash leaves either the old contents or the new, never half of
// each. Writers in other processes wait for each other on a named mutex per
// serial number. TOLVEX_SIM_PERMANENT_DIR, when set, names another folder (for tests,
// which must not touch the user's own buffers).
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "simulator/model/permanent_buffer.h"
#include "simulator/win/owned_file.h"
#include "simulator/win/user_folder.h"

namespace tolvexsim::model {
namespace {

using win::File;
using win::open_file;

// The folder of the buffers, created when missing; empty when there is none.
std::wstring buffer_folder() {
    DWORD n = GetEnvironmentVariableW(L"TOLVEX_SIM_PERMANENT_DIR", nullptr, 0);
    if (!n) return simulator_folder(L"PermanentBuffer");
    std::wstring folder(n, L'\0');
    folder.resize(GetEnvironmentVariableW(L"TOLVEX_SIM_PERMANENT_DIR", folder.data(), n));
    const int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) return {};
    return folder;
}

std::wstring buffer_path(const std::wstring& folder, uint32_t serial_number) {
    return folder + L"\\" + std::to_wstring(serial_number) + L".bin";
}

// A named mutex held for the life of the object; an owner that died while
// holding it (WAIT_ABANDONED) left a whole file behind, so it is taken over.
class NamedMutex final : public PermanentStore::Exclusive {
public:
    explicit NamedMutex(const std::wstring& name) : mutex_(CreateMutexW(nullptr, FALSE, name.c_str())) {
        if (mutex_) held_ = WaitForSingleObject(mutex_.get(), INFINITE) != WAIT_FAILED;
    }
    ~NamedMutex() override {
        if (held_) ReleaseMutex(mutex_.get());
    }

private:
    File mutex_;
    bool held_ = false;
};

class FileStore final : public PermanentStore {
public:
    std::unique_ptr<Exclusive> exclusive(uint32_t serial_number) override {
        return std::make_unique<NamedMutex>(L"Local\\TolvexSimPermanentBuffer-" + std::to_wstring(serial_number));
    }

    Loaded load(uint32_t serial_number, PermanentContents& contents) override {
        const std::wstring folder = buffer_folder();
        if (folder.empty()) return Loaded::Failed;
        File file = open_file(buffer_path(folder, serial_number), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              OPEN_EXISTING);
        if (!file) return GetLastError() == ERROR_FILE_NOT_FOUND ? Loaded::Nothing : Loaded::Failed;
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file.get(), &size)) return Loaded::Failed;
        if (size.QuadPart != LONGLONG{kPermanentBufferBytes}) return Loaded::Damaged;
        DWORD read = 0;
        if (!ReadFile(file.get(), contents.data(), DWORD{kPermanentBufferBytes}, &read, nullptr)) return Loaded::Failed;
        return read == kPermanentBufferBytes ? Loaded::Contents : Loaded::Damaged;
    }

    bool save(uint32_t serial_number, const PermanentContents& contents) override {
        const std::wstring folder = buffer_folder();
        if (folder.empty()) return false;
        const std::wstring path = buffer_path(folder, serial_number);
        // Unique to the writer, so that two processes never share a temporary file.
        const std::wstring temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(GetCurrentThreadId()) + L".tmp";
        if (!write_flushed(temporary, contents) ||
            !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DeleteFileW(temporary.c_str());
            return false;
        }
        return true;
    }

private:
    static bool write_flushed(const std::wstring& path, const PermanentContents& contents) {
        File file = open_file(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
        DWORD written = 0;
        return file && WriteFile(file.get(), contents.data(), DWORD{kPermanentBufferBytes}, &written, nullptr) &&
               written == kPermanentBufferBytes && FlushFileBuffers(file.get());
    }
};

}  // namespace

PermanentStore& system_permanent_store() {
    static FileStore store;
    return store;
}

}  // namespace tolvexsim::model
