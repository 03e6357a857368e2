// GPIO, registers, the permanent buffer and the serial port of a simulated
// camera, driven by a client through the server.

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "tests/devices/device_client.h"

namespace {

using namespace std::chrono_literals;
using devices::CameraClient;
using devices::LowBuffer;

// Each call narrows the next: selecting 0x0F keeps the low four lines of the write, 0xF6 & 0x0F =
// 0x06, and configuring 0x03 leaves two of them driven, 0x06 & 0x03 = 0x02. A value with high bits
// set shows that unselected lines stay out of both results.
TEST(Gpio, OutputsLoopBackToTheInputsThroughSelectAndConfigure) {
    CameraClient client;
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(client->GpoSelect(client.camera(), 0x0F, &ok), ok));
    ASSERT_TRUE(client.succeeds(client->GpioConfigure(client.camera(), 0x03, &ok), ok));
    ASSERT_TRUE(client.succeeds(client->GpioWrite(client.camera(), 0xF6, &ok), ok));
    unsigned char outputs = 0, inputs = 0;
    ASSERT_TRUE(client.succeeds(client->GpioRead(client.camera(), &outputs, &inputs, &ok), ok));
    EXPECT_EQ(outputs, 0x06);  // selected lines only
    EXPECT_EQ(inputs, 0x02);   // of those, the driven ones
    EXPECT_TRUE(
        client.fails_with(client->GpioRead(client.camera(), nullptr, &inputs, &ok), ok, tolvexsim::ERR_NULL_POINTER));
}

// Pulses the trigger input (line 0) every 20 ms while a call waits for it.
class TriggerPulses {
public:
    explicit TriggerPulses(CameraClient& client) : client_(client) {
        VARIANT_BOOL ok;
        client_->GpoSelect(client_.camera(), 0x01, &ok);
        client_->GpioConfigure(client_.camera(), 0x01, &ok);
    }
    // Makes the call on a thread of its own and pulses until it returns.
    void during(const std::function<void()>& call) {
        // Shared by both threads: the caller sets it once its call has returned, and the pulsing
        // loop polls it.
        std::atomic<bool> done{false};
        std::thread caller([&] {
            // COM is initialised per thread, so the new thread enters an apartment of its own
            // before it calls the server.
            test::ComApartment apartment;
            call();
            done = true;
        });
        VARIANT_BOOL ok;
        // Each round raises the line and drops it again, so the input sees a full pulse. One round
        // would not do: the first pulses can come before the call has begun to wait.
        while (!done) {
            client_->GpioWrite(client_.camera(), 1, &ok);
            client_->GpioWrite(client_.camera(), 0, &ok);
            ++pulses;
            std::this_thread::sleep_for(20ms);
        }
        // The lambda holds references to `done` and `call`, so the thread must end before this
        // function returns. The join also lets the test read what the call wrote without further
        // locking.
        caller.join();
    }
    // Changed only on the pulsing thread, and read by the test after during() has returned.
    int pulses = 0;

private:
    // Held by reference: the client must outlive this object.
    CameraClient& client_;
};

TEST(Gpio, TheTriggerInputCompletesAHardwareTriggeredSnapshot) {
    CameraClient client;
    LowBuffer frame(client.frame_bytes());
    // The 30 s time-out is far longer than the 20 ms between pulses, so a snapshot that succeeds
    // was ended by a pulse.
    TOLVEX_SNAPSHOT_COM settings = client.snapshot_settings(true, 30000);
    // Starts as a failure, so the check below passes only if the call ran and stored its own
    // result.
    HRESULT hr = E_FAIL;
    VARIANT_BOOL taken = 0;
    TriggerPulses trigger(client);
    trigger.during([&] { hr = client->TakeSnapshot(client.camera(), &settings, frame.address(), &taken); });
    EXPECT_TRUE(client.succeeds(hr, taken));
    EXPECT_GE(trigger.pulses, 1);
}

TEST(Gpio, AHardwareTriggeredSnapshotTimesOutWithoutAPulse) {
    CameraClient client;
    LowBuffer frame(client.frame_bytes());
    // The same hardware-triggered settings, but nothing drives the line, so the 100 ms time-out
    // has to end the call.
    TOLVEX_SNAPSHOT_COM settings = client.snapshot_settings(true, 100);
    VARIANT_BOOL taken = 0;
    EXPECT_TRUE(client.fails_with(client->TakeSnapshot(client.camera(), &settings, frame.address(), &taken), taken,
                                  tolvexsim::ERR_TIMEOUT));
}

TEST(Gpio, TheTriggerInputTriggersFastFrames) {
    CameraClient client;
    LowBuffer frame(client.frame_bytes());
    TOLVEX_SNAPSHOT_COM settings = client.snapshot_settings(true, 30000);
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(client->EnableFastFrames(client.camera(), &settings, &ok), ok));
    ASSERT_TRUE(client.succeeds(client->SetTriggerMode(client.camera(), 1, &ok), ok));
    // Two takes show that the trigger mode stays on after the first frame, with no need to enable
    // it again.
    for (int take = 0; take < 2; ++take) {
        HRESULT hr = E_FAIL;
        VARIANT_BOOL taken = 0;
        // The temporary lives to the end of this statement, so pulsing has stopped before the
        // result is checked and each take starts with fresh pulses.
        TriggerPulses(client).during([&] { hr = client->TakeFastFrame(client.camera(), frame.address(), &taken); });
        EXPECT_TRUE(client.succeeds(hr, taken)) << "take " << take;
    }
    ASSERT_TRUE(client.succeeds(client->DisableFastFrames(client.camera(), &ok), ok));
}

TEST(Registers, IdentityIsReadOnlyScratchIsKeptAndSpansAreBounded) {
    CameraClient client;
    TOLVEX_VERSION_COM version{};
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(client->QueryVersion(client.camera(), &version, &ok), ok));

    long identity[8] = {};
    ASSERT_EQ(client->ReadRegister(client.camera(), 0, 8, identity, &ok), S_OK);
    ASSERT_TRUE(ok);
    EXPECT_EQ(identity[0], 0x544C5658);  // "TLVX"
    EXPECT_EQ(identity[2], version.serialnumber);
    EXPECT_EQ(identity[3], version.firmware);
    EXPECT_EQ(identity[5], client.format().width);

    // Register 2 held the serial number in the block just read; writing even one identity register
    // is refused.
    long serial = 1;
    EXPECT_TRUE(
        client.fails_with(client->WriteRegister(client.camera(), 2, 1, &serial, &ok), ok, tolvexsim::ERR_READ_ONLY));
    // The negative value shows that all 32 bits survive the round trip, sign included.
    long values[2] = {0x12345678, -2};
    // Two registers from 0x3E cover 0x3E and 0x3F. The same count from 0x3F, tried below, would
    // need 0x40 and is out of range, so it is the whole span that is checked and not just its
    // start.
    ASSERT_TRUE(client.succeeds(client->WriteRegister(client.camera(), 0x3E, 2, values, &ok), ok));
    long back[2] = {};
    ASSERT_TRUE(client.succeeds(client->ReadRegister(client.camera(), 0x3E, 2, back, &ok), ok));
    EXPECT_EQ(back[0], 0x12345678);
    EXPECT_EQ(back[1], -2);
    EXPECT_TRUE(
        client.fails_with(client->ReadRegister(client.camera(), 0x3F, 2, back, &ok), ok, tolvexsim::ERR_OUT_OF_RANGE));
    // A count of zero is an invalid argument, not a read that succeeds with nothing to do.
    EXPECT_TRUE(
        client.fails_with(client->ReadRegister(client.camera(), 0, 0, back, &ok), ok, tolvexsim::ERR_INVALID_ARGUMENT));
}

TEST(SerialPort, EchoesWhatItSendsAndTimesOutWhenNothingCame) {
    CameraClient client;
    LowBuffer data(64);
    std::memcpy(data.data(), "ping 123", 8);
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(client->Rs232Transmit(client.camera(), data.address(), 8, &ok), ok));
    LowBuffer received(64);
    // This method returns a byte count through its boolean result, so the test compares it with 8
    // rather than passing it to succeeds(). The call asks for 64 bytes and returns with the 8 that
    // are there.
    VARIANT_BOOL count = 0;
    ASSERT_EQ(client->Rs232Receive(client.camera(), received.address(), 64, &count), S_OK);
    EXPECT_EQ(count, 8);  // the number of bytes received
    EXPECT_EQ(std::memcmp(received.data(), "ping 123", 8), 0);

    long timeout_ms = 50;  // register 0x10: the receive time-out
    ASSERT_TRUE(client.succeeds(client->WriteRegister(client.camera(), 0x10, 1, &timeout_ms, &ok), ok));
    const auto before = std::chrono::steady_clock::now();
    // The first receive took the whole echo, so this one finds nothing. A count of 0 reads as
    // false, which is why fails_with() can judge it.
    EXPECT_TRUE(client.fails_with(client->Rs232Receive(client.camera(), received.address(), 64, &count), count,
                                  tolvexsim::ERR_TIMEOUT));
    // The bound is 5 ms under the time-out, to allow for a wait that ends slightly early.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 45ms);
}

// ---- permanent buffer ------------------------------------------------------

constexpr long kBufferBytes = 4096;
// Set only around the start of a child process. In an ordinary run it is absent, and the child's
// test skips itself.
constexpr char kChildVariable[] = "TOLVEX_TEST_PERMANENT_CHILD";

// Byte i is 7i + 3 modulo 256: 3, 10, 17, ... and at i = 37, 262 wraps to 6. As 7 is odd, 256
// bytes in a row hold each value once, so a stretch read from the wrong offset does not match.
void fill_pattern(uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
}

// This program again, running the tests `filter` names, with the
// environment inherited and `mode` in kChildVariable.
class ChildProcess {
public:
    ChildProcess(const char* filter, const char* mode) {
        // The child receives a copy of this environment when it is created, so the variable is set
        // just before and removed straight after. Other variables pass along too, among them the
        // folder that the PermanentBuffer fixture sets.
        SetEnvironmentVariableA(kChildVariable, mode);
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        // The path is quoted because it may hold spaces. The command is a writable string, as
        // CreateProcessW may modify the buffer it is given.
        std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=";
        for (const char* c = filter; *c; ++c) command += wchar_t(*c);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            process_ = {};
        SetEnvironmentVariableA(kChildVariable, nullptr);
    }
    // Waits first, so that a test that ends early does not remove the buffer's folder while the
    // child is still using it.
    ~ChildProcess() {
        wait();
        if (process_.hProcess) CloseHandle(process_.hProcess), CloseHandle(process_.hThread);
    }
    // A zero wait only polls: a time-out means the process has not ended. A child that never
    // started counts as not running, so loops on this still end.
    bool running() const { return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    // Its exit code, once it has ended; 999 when it did not start or end.
    DWORD wait() const {
        // A process handle stays signalled after the exit, so wait() can be called again, as the
        // destructor does after a test's own call.
        DWORD code = 999;
        if (process_.hProcess && WaitForSingleObject(process_.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION process_{};
};

// Writes `value` over `length` bytes from `offset` of the camera's buffer.
::testing::AssertionResult write_stretch(CameraClient& client, long offset, long length, uint8_t value) {
    LowBuffer data(length);
    std::memset(data.data(), value, length);
    VARIANT_BOOL ok = 0;
    return client.succeeds(client->PermanentBufferWrite(client.camera(), data.address(), offset, length, &ok), ok);
}

// Must stay below 256: the round number is the byte written, and the parent expects the last one,
// 100, in the child's half.
constexpr int kChildRounds = 100;

// The child's halves: writes the pattern at the buffer's end, or writes the
// first 128 bytes again and again while its parent writes the next 128.
TEST(PermanentBufferChild, Writes) {
    // The lookup returns 0 when the variable is not set, which is the ordinary run. The 16
    // characters hold either mode name with its terminator.
    char mode[16] = {};
    if (!GetEnvironmentVariableA(kChildVariable, mode, sizeof mode)) GTEST_SKIP() << "run by PermanentBuffer tests";
    CameraClient client;
    if (std::string(mode) == "race") {
        for (int round = 1; round <= kChildRounds; ++round) ASSERT_TRUE(write_stretch(client, 0, 128, uint8_t(round)));
        return;
    }
    LowBuffer data(256);
    fill_pattern(data.data(), data.size());
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(
        client->PermanentBufferWrite(client.camera(), data.address(), kBufferBytes - 256, 256, &ok), ok));
}

// The folder is a member, so it exists before the constructor body names it in the environment,
// and it is removed after the destructor body has cleared the variable. A test's own clients and
// children are gone by then.
class PermanentBuffer : public ::testing::Test {
protected:
    PermanentBuffer() { SetEnvironmentVariableW(L"TOLVEX_SIM_PERMANENT_DIR", folder_.path().c_str()); }
    ~PermanentBuffer() override { SetEnvironmentVariableW(L"TOLVEX_SIM_PERMANENT_DIR", nullptr); }
    devices::TemporaryFolder folder_{L"tolvex-permanent"};
};

TEST_F(PermanentBuffer, SurvivesTheProcessThatWroteIt) {
    // The child has ended before this process opens the camera, so the pattern can only come from
    // what was stored. Exit code 0 also means that the child's own checks passed.
    ASSERT_EQ(ChildProcess("PermanentBufferChild.*", "pattern").wait(), 0u);

    CameraClient client;
    LowBuffer data(256), expected(256);
    fill_pattern(expected.data(), expected.size());
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(
        client->PermanentBufferRead(client.camera(), data.address(), kBufferBytes - 256, 256, &ok), ok));
    EXPECT_EQ(std::memcmp(data.data(), expected.data(), 256), 0);
    // Never written: erased.
    ASSERT_TRUE(client.succeeds(client->PermanentBufferRead(client.camera(), data.address(), 0, 16, &ok), ok));
    EXPECT_EQ(data.data()[0], 0xFF);

    // One file of the buffer's size, nothing left beside it.
    int files = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder_.path() + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        // The search also returns the entries "." and "..", which are directories and not counted.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        ++files;
        EXPECT_EQ(found.nFileSizeLow, DWORD(kBufferBytes))
            << std::string(found.cFileName, found.cFileName + wcslen(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(files, 1);
}

// Each process writes only its own 128 bytes. A write that put back the whole buffer from an
// outdated copy would undo the other's half, and the final read would show an older round there.
TEST_F(PermanentBuffer, WritersInTwoProcessesKeepEachOthersBytes) {
    CameraClient client;
    ASSERT_TRUE(write_stretch(client, 0, 256, 0));
    ChildProcess child("PermanentBufferChild.*", "race");
    // Counts past 255 when the child is slow: round 300 is written as 44. The checks below apply
    // the same cast, so they still match. At least 20 rounds run even if the child ends at once.
    int round = 0;
    while (child.running() || round < 20) ASSERT_TRUE(write_stretch(client, 128, 128, uint8_t(++round)));
    ASSERT_EQ(child.wait(), 0u);

    LowBuffer data(256);
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(client->PermanentBufferRead(client.camera(), data.address(), 0, 256, &ok), ok));
    EXPECT_EQ(data.data()[0], kChildRounds);
    EXPECT_EQ(data.data()[127], kChildRounds);
    EXPECT_EQ(data.data()[128], uint8_t(round));
    EXPECT_EQ(data.data()[255], uint8_t(round));
}

TEST_F(PermanentBuffer, StretchesBeyondItsSizeAreRefused) {
    CameraClient client;
    LowBuffer data(kBufferBytes + 16);
    VARIANT_BOOL ok = 0;
    // Offset 1 plus 4096 bytes ends at 4097, one byte too far. The read at -1 ends at 1, inside
    // the buffer, so only a check of the start refuses it. The full 4096 bytes from 0 are
    // accepted.
    EXPECT_TRUE(client.fails_with(client->PermanentBufferWrite(client.camera(), data.address(), 1, kBufferBytes, &ok),
                                  ok, tolvexsim::ERR_OUT_OF_RANGE));
    EXPECT_TRUE(client.fails_with(client->PermanentBufferRead(client.camera(), data.address(), -1, 2, &ok), ok,
                                  tolvexsim::ERR_OUT_OF_RANGE));
    EXPECT_TRUE(
        client.succeeds(client->PermanentBufferRead(client.camera(), data.address(), 0, kBufferBytes, &ok), ok));
}

// Writes `bytes` bytes of 0x5A to `path`.
void write_file(const std::wstring& path, DWORD bytes) {
    // CREATE_ALWAYS replaces an existing file, and no sharing is allowed, so the handle must be
    // closed before the server can open the path.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string junk(bytes, 'Z');
    DWORD written = 0;
    WriteFile(file, junk.data(), bytes, &written, nullptr);
    CloseHandle(file);
}

TEST_F(PermanentBuffer, AHalfWrittenTemporaryFileIsIgnoredAndADamagedBufferRefused) {
    CameraClient client;
    TOLVEX_VERSION_COM version{};
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(client->QueryVersion(client.camera(), &version, &ok), ok));
    // The buffer's file is named by the serial number in decimal; the unsigned cast keeps a serial
    // with its top bit set from being printed with a minus sign.
    const std::wstring buffer = folder_.path() + L"\\" + std::to_wstring(unsigned(version.serialnumber)) + L".bin";
    // What a writer that crashed before its rename leaves beside the buffer.
    write_file(buffer + L".99-99.tmp", 100);
    LowBuffer data(16);
    ASSERT_TRUE(client.succeeds(client->PermanentBufferRead(client.camera(), data.address(), 0, 16, &ok), ok));
    // Erased bytes, not the 0x5A of the temporary file, show that the leftover was not taken for
    // the buffer.
    EXPECT_EQ(data.data()[15], 0xFF);

    write_file(buffer, 100);  // not the buffer's size
    EXPECT_TRUE(client.fails_with(client->PermanentBufferRead(client.camera(), data.address(), 0, 16, &ok), ok,
                                  tolvexsim::ERR_FILE_FORMAT));
    // A write is refused as well: it does not replace the damaged file with a new one.
    EXPECT_TRUE(client.fails_with(client->PermanentBufferWrite(client.camera(), data.address(), 0, 16, &ok), ok,
                                  tolvexsim::ERR_FILE_FORMAT));
}

// Runs outside the fixture, so no folder is set for it here and the buffer goes to its default
// place.
TEST(PermanentBufferDefault, LivesInTheLocalApplicationData) {
    CameraClient client(1);
    TOLVEX_VERSION_COM version{};
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(client->QueryVersion(client.camera(), &version, &ok), ok));
    LowBuffer data(4);
    std::memcpy(data.data(), "abcd", 4);
    ASSERT_TRUE(client.succeeds(client->PermanentBufferWrite(client.camera(), data.address(), 0, 4, &ok), ok));

    wchar_t* local = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local), S_OK);
    const std::wstring path = std::wstring(local) + L"\\Tolvex\\Simulator\\PermanentBuffer\\" +
                              std::to_wstring(static_cast<unsigned long>(version.serialnumber)) + L".bin";
    // The shell allocates the string and the caller frees it; `path` already holds a copy.
    CoTaskMemFree(local);
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes));
    // Four bytes were written, yet the file has the buffer's full size.
    EXPECT_EQ(attributes.nFileSizeLow, DWORD(kBufferBytes));
}

}  // namespace
