// The recording SDK as an instrument: what later tests read from its log must
// be exactly what the caller passed, and what it answers must be what the
// test set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "recording_sdk.h"
#include "sdk/tolvexapi.h"

namespace {

// Turns raw bits into a handle, so a test can pass an address that points at nothing. Values such
// as 0xFFFFFFFF80000000 have a set upper half, which shows up any cut to 32 bits.
TOLVEX_HANDLE handle(uint64_t bits) { return reinterpret_cast<TOLVEX_HANDLE>(bits); }

// The log, settings, groups and registrations live in the DLL and outlast a test. Resetting on
// both sides keeps call indexes starting at 0 and keeps one test's results out of the next.
class RecordingSdk : public ::testing::Test {
protected:
    void SetUp() override { rec::reset(); }
    void TearDown() override { rec::reset(); }
};

TEST_F(RecordingSdk, RecordsEachArgumentAtItsOwnWidth) {
    // A NaN with payload bits compares unequal even to itself, so the check has to be on bits.
    // Copying with memcpy sets the exact pattern.
    uint32_t nan_bits = 0x7FC01234;
    float nan;
    std::memcpy(&nan, &nan_bits, sizeof nan);
    // The minimum is written as a subtraction because 2147483648 does not fit a 32-bit signed
    // literal before the minus is applied.
    TolvexOneShotAutoExposureEx(handle(0xFFFFFFFF80000000), 0xAB, -1, 2, 0x7FFFFFFF, -2147483647 - 1, nan);
    TolvexPreviewAVISetPositionTime(handle(1), 0x123456789A, -1, 0, 75);
    TolvexCreateDisplayWindow(handle(2), "t", static_cast<LONG>(0x80000000), 0, 0, 0, 0,
                              reinterpret_cast<HWND>(0xFFFFFFFF80001234), INT_PTR{-5});

    // Rows name a call by its place in the log, then the argument position. The same -1 is
    // 0xFFFFFFFF as a 4-byte LONG (call 0, argument 2) but 64 set bits as a LONGLONG (call 1,
    // argument 2), because raw_bits zero-extends from the argument's own type.
    struct Case {
        size_t call, arg;
        uint64_t bits;
        int width;
    } cases[] = {
        {0, 0, 0xFFFFFFFF80000000, 8},
        {0, 1, 0xAB, 1},
        {0, 2, 0xFFFFFFFF, 4},
        {0, 4, 0x7FFFFFFF, 4},
        {0, 5, 0x80000000, 4},
        {0, 6, 0x7FC01234, 4},
        {1, 1, 0x123456789A, 8},
        {1, 2, ~uint64_t{0}, 8},
        {1, 4, 75, 8},
        {2, 2, 0x80000000, 4},
        {2, 7, 0xFFFFFFFF80001234, 8},
        {2, 8, 0xFFFFFFFFFFFFFFFB, 8},
    };
    const auto calls = rec::calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& c : cases) {
        SCOPED_TRACE(calls[c.call].name + " argument " + std::to_string(c.arg));
        EXPECT_EQ(calls[c.call].arg(c.arg).bits, c.bits);
        EXPECT_EQ(calls[c.call].arg(c.arg).width, c.width);
    }
}

// capture_string leaves the text empty for a null pointer, just as an empty string does, so
// is_null is what separates the two.
TEST_F(RecordingSdk, RecordsStringsAndTellsNullFromEmpty) {
    TolvexCreateDisplayWindow(handle(1), "Preview \xE9", 0, 0, 0, 0, 0, nullptr, 0);
    TolvexAdjustDisplayWindow(handle(1), nullptr, 0, 0, 0, 0);
    TolvexConvertRawAVIToStdVideo(handle(1), L"out\x4E2D.avi", L"", 3);
    TolvexPreviewAVIOpen(nullptr);

    const auto calls = rec::calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].arg(1).text, "Preview \xE9");
    EXPECT_FALSE(calls[0].arg(1).is_null);
    EXPECT_TRUE(calls[1].arg(1).is_null);
    EXPECT_EQ(calls[2].arg(1).wtext, L"out\x4E2D.avi");
    EXPECT_EQ(calls[2].arg(2).wtext, L"");
    EXPECT_FALSE(calls[2].arg(2).is_null);
    EXPECT_TRUE(calls[3].arg(0).is_null);
}

// Sets the fields that the group test reads back by byte offset: 8, 12 and 76. For example,
// snapshot(2.0f, 9) gives 2.0 at 8, 12.0 at 12 and 9 at 76. The gains differ by 10 so that swapped
// neighbours are noticed.
TOLVEX_SNAPSHOT snapshot(float gain_red, LONG slot76) {
    TOLVEX_SNAPSHOT s{};
    s.gainRed_Mag = gain_red;
    s.gainBlue_Cyan = gain_red + 10;
    s.bufferLastFrame_ulReserved1 = slot76;
    return s;
}

TEST_F(RecordingSdk, CapturesEverySettingsRecordOfASynchronousGroup) {
    const TOLVEX_SNAPSHOT first = snapshot(1.0f, 7), second = snapshot(2.0f, 9);
    const TOLVEX_SNAPSHOT* settings[] = {&first, &second};
    const LONG cameras[] = {0x11, -2};
    TolvexEnableSynchronousSnapshots(2, cameras, settings);
    // The arrays are the same valid ones as before, so an empty capture can come only from the
    // count being held at zero.
    TolvexEnableSynchronousSnapshots(-3, cameras, settings);

    const auto calls = rec::calls();
    // An array of pointers fills two fields: items keeps the pointer values, bytes the records
    // behind them joined end to end. Record 1 therefore starts at byte 92.
    const rec::Arg& records = calls[0].arg(2);
    ASSERT_EQ(records.items.size(), 2u);
    EXPECT_EQ(records.items[1], reinterpret_cast<uintptr_t>(&second));
    ASSERT_EQ(records.bytes.size(), 2 * sizeof(TOLVEX_SNAPSHOT));
    EXPECT_EQ(records.bytes.element(0, 92).f32(8), 1.0f);
    EXPECT_EQ(records.bytes.element(1, 92).f32(8), 2.0f);
    EXPECT_EQ(records.bytes.element(1, 92).f32(12), 12.0f);
    EXPECT_EQ(records.bytes.element(1, 92).i32(76), 9);
    EXPECT_EQ(calls[0].arg(1).bytes.i32(4), -2);

    // A negative count reads nothing.
    EXPECT_TRUE(calls[1].arg(1).bytes.empty());
    EXPECT_TRUE(calls[1].arg(2).items.empty());
}

TEST_F(RecordingSdk, TakesAsManyBufferAddressesAsTheGroupHasCameras) {
    const TOLVEX_SNAPSHOT s{};
    const TOLVEX_SNAPSHOT* settings[] = {&s, &s, &s};
    const LONG cameras[3] = {};
    // Both calls would otherwise return the same default handle. Distinct results make two groups,
    // 0x5000 with three cameras and 0x6000 with one.
    rec::set_result("TolvexEnableSynchronousSnapshots", 0x5000);
    TolvexEnableSynchronousSnapshots(3, cameras, settings);
    rec::set_result("TolvexEnableSynchronousSnapshots", 0x6000);
    TolvexEnableSynchronousSnapshots(1, cameras, settings);

    // Four entries, so that the largest count used below stays inside the array. The values are
    // compared as numbers and are not addresses of real buffers.
    void* const buffers[] = {handle(0xFFFFFFFFFFFF0000), handle(2), handle(3), handle(4)};
    // The order matters: a set count holds until reset, so the row that sets 4 comes last. Group
    // 0x7000 was not returned by any enable call, hence 0 without a set count.
    struct Case {
        uint64_t group;
        int32_t set_count;  // -1: none
        size_t expected;
    } cases[] = {{0x5000, -1, 3}, {0x6000, -1, 1}, {0x7000, -1, 0}, {0x7000, 4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("group " + std::to_string(c.group) + ", set count " + std::to_string(c.set_count));
        if (c.set_count >= 0) rec::set_count("TolvexTakeSynchronousSnapshots", 1, c.set_count);
        TolvexTakeSynchronousSnapshots(handle(c.group), buffers);
        const auto items = rec::last().arg(1).items;
        ASSERT_EQ(items.size(), c.expected);
        if (!items.empty()) {
            EXPECT_EQ(items[0], 0xFFFFFFFFFFFF0000);
        }
    }
}

TEST_F(RecordingSdk, WritesPatternedOutputsWithinLimitAndCount) {
    TOLVEX_VERSION versions[3] = {};
    // The call announces three elements and the limit allows one, so the smaller number wins and
    // versions[1] must keep its zeros.
    rec::set_fill_limit("TolvexEnumCameras", 1);
    TolvexEnumCameras(versions, 3);
    EXPECT_EQ(versions[0].firmware, 0x52000000);
    // The low byte is the index of the 32-bit word within the record, so 5 means the word at byte
    // 20.
    EXPECT_EQ(versions[0].reserved, 0x52000005);
    EXPECT_EQ(versions[1].firmware, 0);  // beyond the limit
    EXPECT_EQ(rec::last().arg(0).out.size(), sizeof(TOLVEX_VERSION));

    // Entry bytes are taken before the output is written.
    TOLVEX_IMAGE_FORMAT format{};
    format.Size = 52;
    TolvexGetVideoImageFormat(handle(1), &format);
    EXPECT_EQ(rec::last().arg(1).bytes.i32(0), 52);
    // The record is argument 1, which puts 1 in bits 16 and up. Word 12 of the same record, at
    // byte 48, ends in 0x0C.
    EXPECT_EQ(format.Size, 0x52010000);
    EXPECT_EQ(rec::last().arg(1).out.i32(48), 0x5201000C);

    float value = 0, minimum = 0;
    LONG flags = 0;
    // The position in the signature goes into the pattern: minimum is argument 2, giving 1000 * 2
    // + 0 + 0.25, and flags is argument 5, giving 0x4C050000. The null outputs between them do not
    // shift the numbering.
    TolvexPropertyRange(handle(1), 80, &minimum, nullptr, nullptr, &flags);
    EXPECT_EQ(minimum, 2000.25f);
    EXPECT_EQ(flags, 0x4C050000);
    // The template writes sizeof(value) bytes, so the literal must be a float. A plain 9.0 would
    // supply eight bytes for a four-byte element.
    rec::set_output("TolvexGetProperty", 2, 9.0f);
    TolvexGetProperty(handle(1), 80, &value, &flags);
    EXPECT_EQ(value, 9.0f);

    // One element more than the count of 3 passed below, so a write past the count would show in
    // registers[3].
    LONG registers[4] = {};
    TolvexReadRegister(handle(1), 0x100, 3, registers);
    EXPECT_EQ(registers[2], 0x4C030002);
    EXPECT_EQ(registers[3], 0);

    LONGLONG frames = 0;
    UCHAR gpo = 0;
    TolvexPreviewAVIGetFrameCount(handle(1), &frames);
    TolvexGpioRead(handle(1), &gpo, nullptr);
    EXPECT_EQ(frames, 0x3634000000010000);
    EXPECT_EQ(gpo, 0xA1);

    // A made-up address is recorded and left alone.
    TolvexAutoFocusQueryProgress(handle(1), reinterpret_cast<float*>(0x10));
    EXPECT_EQ(rec::last().arg(1).bits, 0x10u);
    EXPECT_TRUE(rec::last().arg(1).out.empty());
}

TEST_F(RecordingSdk, ReturnsWhatTheTestSetTruncatedToTheResultType) {
    EXPECT_EQ(TolvexCameraClose(handle(1)), 1);
    EXPECT_EQ(TolvexCameraOpen(3), handle(0x12340003));
    EXPECT_EQ(TolvexGetLastError(), 0);

    // The value is cut to the 32-bit result, which leaves 2. A handle result keeps its 64 bits.
    rec::set_result("TolvexCameraClose", 0x100000002);
    rec::set_result("TolvexCameraOpen", 0xFFFFFFFF80000000);
    rec::set_result("TolvexGetLastError", 0xFFFFFFFF);
    EXPECT_EQ(TolvexCameraClose(handle(1)), 2);
    EXPECT_EQ(TolvexCameraOpen(3), handle(0xFFFFFFFF80000000));
    EXPECT_EQ(TolvexGetLastError(), -1);
    // The caller sees -1 as a LONG, while the log holds the same 32 bits zero-extended.
    EXPECT_EQ(rec::last().result, 0xFFFFFFFFu);

    EXPECT_THROW(rec::set_result("TolvexCameraOpn", 1), std::invalid_argument);
    // rec_reset is exported by the same DLL, so this shows that being an export is not enough to
    // be accepted as an SDK function.
    EXPECT_THROW(rec::set_result("rec_reset", 1), std::invalid_argument);
}

struct Delivery {
    void* context;
    void* frame;
    ULONG length;
    ULONG extra;
};
// Callbacks run on the thread that calls invoke_callback, so a list per thread needs no lock. It
// outlives a single test, which is why the test clears it first.
thread_local std::vector<Delivery> deliveries;

LONG frame_callback(void* context, void* frame, ULONG length) {
    deliveries.push_back({context, frame, length, 0});
    return 0x1234;
}
LONG rgb_callback(void* context, void* frame, ULONG length, ULONG extra) {
    deliveries.push_back({context, frame, length, extra});
    return -7;
}

TEST_F(RecordingSdk, KeepsCallbackRegistrationsAndDeliversThroughThem) {
    deliveries.clear();
    int context = 0;
    // Identifiers come from one sequence shared by the callback kinds, so the RGB registration
    // that follows gets 2, not 1.
    EXPECT_EQ(TolvexAddSnapshotCallback(handle(5), frame_callback, &context), 1);
    EXPECT_EQ(TolvexAddRgbPreviewCallback(handle(6), rgb_callback, nullptr, 2), 2);
    EXPECT_EQ(TolvexRemoveSnapshotCallback(handle(5), 1), 1);

    const auto regs = rec::registrations();
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[0].kind, REC_SNAPSHOT);
    EXPECT_TRUE(regs[0].removed);
    EXPECT_EQ(regs[1].kind, REC_RGB_PREVIEW);
    EXPECT_EQ(regs[1].pixel_format, 2);
    EXPECT_EQ(regs[1].camera, 6u);
    EXPECT_FALSE(regs[1].removed);

    // A removed registration stays in the list, so indexes do not move, and it can still be
    // called. This allows a test to deliver a late frame after removal.
    EXPECT_EQ(rec::invoke_callback(0, 0xFFFFFFFF00001000, 640), 0x1234);
    EXPECT_EQ(rec::invoke_callback(1, 0x2000, 480, 0xFFFFFFFF), -7);
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].context, &context);
    EXPECT_EQ(deliveries[0].frame, handle(0xFFFFFFFF00001000));
    EXPECT_EQ(deliveries[0].length, 640u);
    EXPECT_EQ(deliveries[1].extra, 0xFFFFFFFFu);
    EXPECT_THROW(rec::invoke_callback(2, 0, 0), std::out_of_range);
}

TEST_F(RecordingSdk, RecordsTheCallingThreadAndItsActivationContext) {
    // Joining first ensures the call is in the log before last() reads it.
    std::thread([] { TolvexCameraReset(handle(1)); }).join();
    EXPECT_NE(rec::last().thread, GetCurrentThreadId());

    TolvexCameraReset(handle(1));
    EXPECT_EQ(rec::last().thread, GetCurrentThreadId());
    EXPECT_EQ(rec::last().actctx, 0u);
    EXPECT_FALSE(rec::last().actctx_manifest);

    // A context made from a DLL's manifest resource, as a module makes its own.
    HMODULE probe = LoadLibraryW(L"recording_sdk_actctx_probe.dll");
    ASSERT_NE(probe, nullptr);
    wchar_t path[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(probe, path, MAX_PATH), 0u);
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.hModule = probe;
    request.lpResourceName = MAKEINTRESOURCEW(2);
    request.lpSource = path;
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE);
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    TolvexCameraReset(handle(1));
    // Activation belongs to the current thread and is undone before the context is released. The
    // checks come afterwards because the log holds the handle's value and a copy of the manifest
    // path, so neither needs the context alive.
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(context);
    FreeLibrary(probe);

    const rec::Call c = rec::last();
    EXPECT_EQ(c.actctx, reinterpret_cast<uintptr_t>(context));
    ASSERT_TRUE(c.actctx_manifest);
    EXPECT_EQ(*c.actctx_manifest, std::wstring(path));
}

TEST_F(RecordingSdk, LogsEveryCallOfConcurrentThreads) {
    constexpr int kThreads = 8, kCalls = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // The thread number serves as the camera handle, so argument 0 tells which thread made
            // a call. A garbled value outside 0 to 7 makes at() throw in the tally below.
            for (int i = 0; i < kCalls; ++i) TolvexSetTriggerMode(handle(t), i);
        });
    for (auto& t : threads) t.join();

    const auto calls = rec::calls();
    ASSERT_EQ(calls.size(), size_t{kThreads * kCalls});
    std::vector<int> per_camera(kThreads);
    for (const auto& c : calls) ++per_camera.at(c.arg(0).bits);
    for (int n : per_camera) EXPECT_EQ(n, kCalls);
}

// What a client in another process sees: the results it set through the
// environment, and one line per call in the file it named.
TEST_F(RecordingSdk, EnvironmentSetsResultsAndNamesALogFile) {
    // The process id keeps test processes running side by side out of one another's file. Lines
    // are appended, so a leftover file is deleted first.
    const std::wstring log = L"recording_log_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(log.c_str());
    // Set through Windows because the DLL has its own C runtime, and a runtime's private copy of
    // the environment would not be shared with it.
    SetEnvironmentVariableW(L"TOLVEX_RECORDING_LOG", log.c_str());
    // The empty entry between two semicolons is passed over without a message. The last three are
    // refused for an unknown name, trailing characters after the number and a missing value, and
    // they do not stop the valid ones from applying.
    SetEnvironmentVariableW(L"TOLVEX_RECORDING_RESULTS",
                            L"TolvexCameraOpen=0xFFFFFFFF80001234;TolvexNumCameras=-3;;TolvexGetLastError=7;"
                            L"TolvexNoSuch=1;TolvexCameraReset=0x1z;TolvexCameraClose");
    // Results are applied by the reset, so both variables must be set before it. The refusals are
    // written to the log at this point, ahead of the calls.
    rec::reset();
    EXPECT_EQ(TolvexCameraOpen(2), handle(0xFFFFFFFF80001234));
    EXPECT_EQ(TolvexNumCameras(), -3);
    EXPECT_EQ(TolvexGetLastError(), 7);
    TolvexSetTimeout(handle(0xFFFFFFFF80000000), 1, 2.5f);
    TolvexSetupCustomMatrix(handle(1), nullptr);
    SetEnvironmentVariableW(L"TOLVEX_RECORDING_LOG", nullptr);
    TolvexCameraClose(handle(1));
    // Must be cleared before TearDown resets, or the results would be applied again and reach
    // later tests. The checks above are EXPECTs, so a failed one still gets here.
    SetEnvironmentVariableW(L"TOLVEX_RECORDING_RESULTS", nullptr);

    std::string text;
    // If the file cannot be opened, text stays empty and the comparison below fails. A single read
    // of 4096 bytes is enough for the expected lines.
    if (FILE* f = _wfopen(log.c_str(), L"rb")) {
        char buffer[4096];
        text.assign(buffer, fread(buffer, 1, sizeof buffer, f));
        fclose(f);
    }
    DeleteFileW(log.c_str());
    EXPECT_EQ(text,
              "! TOLVEX_RECORDING_RESULTS: cannot apply 'TolvexNoSuch=1'\n"
              "! TOLVEX_RECORDING_RESULTS: cannot apply 'TolvexCameraReset=0x1z'\n"
              "! TOLVEX_RECORDING_RESULTS: cannot apply 'TolvexCameraClose'\n"
              "TolvexCameraOpen(0x00000002) -> 0xFFFFFFFF80001234\n"
              "TolvexNumCameras() -> 0xFFFFFFFD\n"
              "TolvexGetLastError() -> 0x00000007\n"
              "TolvexSetTimeout(0xFFFFFFFF80000000, 0x00000001, 0x40200000) -> 0x00000001\n"
              "TolvexSetupCustomMatrix(0x0000000000000001, 0x0000000000000000) -> 0x00000001\n");
    EXPECT_EQ(rec::last().name, "TolvexCameraClose") << "recorded, but not logged once the variable is gone";
    EXPECT_EQ(rec::last().result, 1u) << "a refused entry leaves the default";
}

}  // namespace
