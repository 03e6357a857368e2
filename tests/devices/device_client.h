#pragma once
// What the device tests share: the server beside the simulated SDK, one
// camera opened through it, memory a client reaches with a 32-bit address,
// and the SDK's last error as the client reads it.

#include <windows.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "simulator/model/low_memory.h"
#include "simulator/tolvexsim_errors.h"
#include "tests/support/server_module.h"

namespace devices {

using platform::ComPtr;
// A block below 2 GiB, as the client passes it: a 32-bit address.
class LowBuffer {
public:
    explicit LowBuffer(size_t bytes) : block_(tolvexsim::allocate_low(bytes)), bytes_(bytes) {}
    long address() const { return static_cast<long>(reinterpret_cast<intptr_t>(block_.get())); }
    uint8_t* data() const { return static_cast<uint8_t*>(block_.get()); }
    size_t size() const { return bytes_; }

private:
    tolvexsim::LowBlock block_;
    size_t bytes_;
};

// A server object with one camera open, in the multithreaded apartment.
class CameraClient {
public:
    explicit CameraClient(long number = 0) {
        EXPECT_EQ(object_->CameraOpen(number, &camera_), S_OK);
        EXPECT_NE(camera_, 0) << "camera " << number << " did not open: error " << overall_error();
    }
    ~CameraClient() {
        VARIANT_BOOL closed;
        if (camera_) object_->CameraClose(camera_, &closed);
    }
    CameraClient(const CameraClient&) = delete;
    CameraClient& operator=(const CameraClient&) = delete;

    ItolvexCOM& operator*() const { return *object_.get(); }
    ItolvexCOM* operator->() const { return object_.get(); }
    long camera() const { return camera_; }

    long error() const {
        long code = -1;
        EXPECT_EQ(object_->GetLastErrorForCamera(camera_, &code), S_OK);
        return code;
    }
    long overall_error() const {
        long code = -1;
        EXPECT_EQ(object_->GetLastError(&code), S_OK);
        return code;
    }

    // A method's boolean: true, or false with the camera's last error `code`. The result is
    // taken by reference: it is read after the call that writes it.
    ::testing::AssertionResult fails_with(HRESULT hr, const VARIANT_BOOL& result, long code) const {
        if (hr != S_OK) return ::testing::AssertionFailure() << "HRESULT " << std::hex << hr;
        if (result) return ::testing::AssertionFailure() << "the call succeeded";
        if (error() != code) return ::testing::AssertionFailure() << "error " << error() << ", not " << code;
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult succeeds(HRESULT hr, const VARIANT_BOOL& result) const {
        if (hr != S_OK) return ::testing::AssertionFailure() << "HRESULT " << std::hex << hr;
        if (!result)
            return ::testing::AssertionFailure()
                   << "failed with error " << error() << " (overall " << overall_error() << ")";
        return ::testing::AssertionSuccess();
    }

    // The current frame's size and bytes (8-bit samples unless the format says 16).
    TOLVEX_FRAME_FORMAT_COM format() const {
        TOLVEX_FRAME_FORMAT_COM f{};
        float rate = 0;
        VARIANT_BOOL ok = 0;
        EXPECT_EQ(object_->GetFormat(camera_, &f, &rate, &ok), S_OK);
        EXPECT_TRUE(ok);
        return f;
    }
    size_t frame_bytes() const {
        const TOLVEX_FRAME_FORMAT_COM f = format();
        return size_t(f.width) * f.height * (f.pixelFormat == PF_16 ? 2 : 1);
    }

    // Snapshot settings for the current format, exposure 10 ms, unit gains.
    TOLVEX_SNAPSHOT_COM snapshot_settings(bool hardware_trigger, float timeout_ms) const {
        TOLVEX_SNAPSHOT_COM s{};
        s.exposure = 10;
        s.globalGain = s.gainRed_Mag = s.gainBlue_Cyan = s.gainGrn1_Yel1 = s.gainGrn2_Yel2 = 1;
        s.useHwTrigger = hardware_trigger;
        s.timeout = timeout_ms;
        s.format = format();
        return s;
    }

private:
    test::ComApartment apartment_;
    ComPtr<ItolvexCOM> object_ = test::ServerModule::get().create();
    long camera_ = 0;
};

// A folder of the test's own under the system's temporary folder, removed
// with what it holds when the test ends.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::wstring& name) {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + name + L"-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TemporaryFolder() {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do DeleteFileW((path_ + L"\\" + found.cFileName).c_str());
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(path_.c_str());
    }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

}  // namespace devices
