// End to end: a client of the server (tolvexAPICOM.dll, created through its
// class object) on the simulated SDK beside it, as users install them.

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "simulator/model/low_memory.h"
#include "simulator/tolvexsim_errors.h"
#include "tests/simulator/callback_client.h"
#include "tests/simulator/sim_support.h"
#include "tests/support/guarded_array.h"
#include "tests/support/server_module.h"

using namespace simtest;

namespace {

// A client's streaming callback object: counts frames, checks the context.
class StreamingClient final : public CallbackClient<ItolvexCOMStreamingCallback> {
public:
    STDMETHODIMP StreamingCallback(long context, long data, unsigned long length) override {
        // Raised before anything else and lowered last, so a nonzero value seen from the test
        // thread means a delivery is still running.
        ++inside;
        if (removed) late = true;
        last_context = context;
        last_length = length;
        if (data == 0) bad_data = true;
        // Counted after the context, length and data checks are stored, so a test that sees frames
        // reach 5 can read those fields knowing they were filled.
        ++frames;
        --inside;
        return S_OK;
    }

    // The fields are atomic because frames arrive on the SDK's stream thread while the test thread
    // polls them.
    std::atomic<int> frames{0}, inside{0};
    std::atomic<bool> removed{false}, late{false}, bad_data{false};
    std::atomic<long> last_context{0};
    std::atomic<unsigned long> last_length{0};
};

// A client whose first frame releases the last reference to the server's
// object: the object's destruction removes its registration with the SDK
// from inside that very delivery.
class ReleasingClient final : public CallbackClient<ItolvexCOMStreamingCallback> {
public:
    STDMETHODIMP StreamingCallback(long, long, unsigned long) override {
        // The release runs on the delivering thread, so a removal that waited for all running
        // deliveries to end would wait for itself here.
        if (++frames == 1) object.reset();
        return S_OK;
    }

    // The client owns the server object while that object holds a reference to the client; the
    // reset in the callback breaks this cycle.
    test::ComPtr<ItolvexCOM> object;
    std::atomic<int> frames{0};
};

class ThroughTheServer : public ::testing::Test {
protected:
    // Declared before object_, so the apartment is set up before the object is created and is torn
    // down only after the object is released.
    test::ComApartment apartment_;
    test::ComPtr<ItolvexCOM> object_ = test::ServerModule::get().create();
};

// A long has 32 bits on Windows, so a 64-bit address survives the cast only if it is low enough;
// image buffers therefore come from allocate_low.
long address_of(void* p) { return static_cast<long>(reinterpret_cast<intptr_t>(p)); }

// The process's private and resident bytes, the larger.
size_t memory_in_use() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters))
        return 0;
    return std::max<size_t>(std::max<size_t>(counters.PrivateUsage, counters.PagefileUsage), counters.WorkingSetSize);
}

// A method's [out, retval] result for a count, as a long, its HRESULT checked.
template <class Result, class Call>
std::function<long(long)> answer(Call call) {
    return [call](long n) {
        Result result = static_cast<Result>(-7);
        EXPECT_EQ(call(n, &result), S_OK);
        return static_cast<long>(result);
    };
}

TOLVEX_SNAPSHOT_COM small_snapshot() {
    TOLVEX_SNAPSHOT_COM s{};
    s.exposure = 1;
    s.globalGain = s.gainRed_Mag = s.gainBlue_Cyan = s.gainGrn1_Yel1 = s.gainGrn2_Yel2 = 1;
    s.format = {0, 0, 128, 64, PF_8, 1, 0, 1, 0};
    return s;
}

}  // namespace

TEST_F(ThroughTheServer, CamerasPropertiesAndASnapshot) {
    ASSERT_TRUE(object_);
    long count = 0, camera = 0;
    ASSERT_EQ(object_->NumCameras(&count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(object_->CameraOpen(0, &camera), S_OK);
    ASSERT_NE(camera, 0);
    TOLVEX_COLOR_FORMAT colour{};
    long flags = 0;
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(object_->GetColorFormat(camera, &colour, &flags, &ok), S_OK);
    // The server passes on the SDK's own boolean, so success is 1 and not VARIANT_TRUE, which is
    // -1.
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(colour, CF_BAYER_RGGB);
    TOLVEX_SNAPSHOT_COM s{};
    s.exposure = 2;
    s.globalGain = s.gainRed_Mag = s.gainBlue_Cyan = s.gainGrn1_Yel1 = s.gainGrn2_Yel2 = 1;
    s.format = {0, 0, 256, 128, PF_8, 1, 0, 1, 0};
    tolvexsim::LowBlock buffer(tolvexsim::allocate_low(256 * 128));
    ASSERT_TRUE(buffer);
    ASSERT_EQ(object_->TakeSnapshot(camera, &s, address_of(buffer.get()), &ok), S_OK);
    EXPECT_EQ(ok, 1);
    s.format.xOffset = 1;  // an odd offset would shift the Bayer phase
    // A refusal by the SDK still returns S_OK; it shows only in ok and in the camera's last error.
    ASSERT_EQ(object_->TakeSnapshot(camera, &s, address_of(buffer.get()), &ok), S_OK);
    EXPECT_EQ(ok, 0);
    long error = 0;
    ASSERT_EQ(object_->GetLastErrorForCamera(camera, &error), S_OK);
    EXPECT_EQ(error, tolvexsim::ERR_IMPOSSIBLE_FORMAT);
    ASSERT_EQ(object_->CameraClose(camera, &ok), S_OK);
    EXPECT_EQ(ok, 1);
    // Asking about a closed handle also succeeds as a call, and the stale handle is reported
    // through the error value.
    ASSERT_EQ(object_->GetLastErrorForCamera(camera, &error), S_OK);
    EXPECT_EQ(error, tolvexsim::ERR_BAD_HANDLE);
}

TEST_F(ThroughTheServer, SynchronousSnapshotsOfBothCameras) {
    long cameras[2] = {0, 0};
    ASSERT_EQ(object_->CameraOpen(0, &cameras[0]), S_OK);
    ASSERT_EQ(object_->CameraOpen(1, &cameras[1]), S_OK);
    TOLVEX_SNAPSHOT_COM settings[2] = {small_snapshot(), small_snapshot()};
    long group = 0;
    ASSERT_EQ(object_->EnableSynchronousSnapshots(2, cameras, settings, &group), S_OK);
    ASSERT_NE(group, 0);
    tolvexsim::LowBlock a(tolvexsim::allocate_low(128 * 64)), b(tolvexsim::allocate_low(128 * 64));
    long buffers[2] = {address_of(a.get()), address_of(b.get())};
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(object_->TakeSynchronousSnapshots(group, buffers, &ok), S_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_NE(static_cast<uint8_t*>(b.get())[64 * 128 / 2], 0);
    ASSERT_EQ(object_->DisableSynchronousSnapshots(group, &ok), S_OK);
    EXPECT_EQ(ok, 1);
    for (long c : cameras) object_->CameraClose(c, &ok);
}

TEST_F(ThroughTheServer, StreamingThroughTheCallbackInterfaceUntilRemoved) {
    long camera = 0, id = 0;
    ASSERT_EQ(object_->CameraOpen(1, &camera), S_OK);
    StreamingClient client;
    long context_variable = 0;
    ASSERT_EQ(object_->AddStreamingCallback(camera, &client, &context_variable, &id), S_OK);
    ASSERT_GT(id, 0);
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(object_->StreamVideoControl(camera, START_STREAMING, 0, &ok), S_OK);
    ASSERT_EQ(ok, 1);
    ASSERT_TRUE(eventually([&] { return client.frames >= 5; }));
    EXPECT_EQ(client.last_length, 1280u * 1024u);
    // The callback gets the address of the context variable, not its value 0; both sides are cut
    // to a long in the same way.
    EXPECT_EQ(client.last_context, address_of(&context_variable));
    EXPECT_FALSE(client.bad_data);
    ASSERT_EQ(object_->RemoveStreamingCallback(camera, id, &ok), S_OK);
    EXPECT_EQ(ok, 1);
    // Set only once the removal has returned, since frames delivered before that are legitimate
    // and must not count as late.
    client.removed = true;
    EXPECT_EQ(client.inside, 0);
    // The stream is stopped only further down, so frames are still being produced during this wait
    // and a leftover registration would show.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(client.late);
    // The client lives on this stack frame, so a reference kept past the test would dangle.
    EXPECT_EQ(client.references, 0);  // the server let go of the client
    ASSERT_EQ(object_->StreamVideoControl(camera, STOP_STREAMING, 0, &ok), S_OK);
    ASSERT_EQ(object_->CameraClose(camera, &ok), S_OK);
    EXPECT_EQ(ok, 1);
}

TEST_F(ThroughTheServer, ACallbackThatReleasesTheLastReferenceEndsItsOwnRegistration) {
    long camera = 0, id = 0, context = 0;
    ASSERT_EQ(object_->CameraOpen(1, &camera), S_OK);
    ReleasingClient client;
    // A second server object, so that its destruction leaves object_ able to stop the stream and
    // close the camera; the camera handle works through both.
    client.object = test::ServerModule::get().create();
    ASSERT_EQ(client.object->AddStreamingCallback(camera, &client, &context, &id), S_OK);
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(object_->StreamVideoControl(camera, START_STREAMING, 0, &ok), S_OK);
    // Both conditions are needed: frames rises before the reset in the callback begins, and
    // references falls to 0 only when the dying object lets go of the client.
    ASSERT_TRUE(eventually([&] { return client.frames >= 1 && client.references == 0; }));
    std::this_thread::sleep_for(200ms);  // the stream goes on; the client hears no more
    EXPECT_EQ(client.frames, 1);
    ASSERT_EQ(object_->StreamVideoControl(camera, STOP_STREAMING, 0, &ok), S_OK);
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(object_->CameraClose(camera, &ok), S_OK);
    EXPECT_EQ(ok, 1);
}

// Every method that takes a count of the client's elements, given 0, -1,
// INT_MAX and one more than the SDK's limit, over arrays that hold only what
// the limit allows and end at a page the process may not touch: each answers
// as the SDK does, with the SDK's code where it refuses, and nothing is
// allocated for the count (a failed try at a huge allocation keeps memory
// under Wine), so the process's memory stays flat over many rounds.
TEST_F(ThroughTheServer, CountsAreBoundedByWhatExists) {
    using tolvexsim::ERR_INVALID_ARGUMENT;
    using tolvexsim::ERR_OUT_OF_RANGE;
    using tolvexsim::ERR_TIMEOUT;
    long cameras[2] = {0, 0};
    ASSERT_EQ(object_->CameraOpen(0, &cameras[0]), S_OK);
    ASSERT_EQ(object_->CameraOpen(1, &cameras[1]), S_OK);
    const long camera = cameras[0];  // the colour one, with four frame rates
    const test::GuardedArray<TOLVEX_VERSION_COM> versions(std::vector<TOLVEX_VERSION_COM>(2));
    const test::GuardedArray<long> group_cameras({cameras[0], cameras[1]});
    const test::GuardedArray<TOLVEX_SNAPSHOT_COM> settings({small_snapshot(), small_snapshot()});
    const test::GuardedArray<float> rates(std::vector<float>(4));
    const test::GuardedArray<unsigned char> lut(std::vector<unsigned char>(256, 7));
    tolvexsim::LowBlock bytes(tolvexsim::allocate_low(4096));
    ASSERT_TRUE(bytes);
    const long low = address_of(bytes.get());

    struct Case {
        const char* method;
        long limit;                         // the most that the SDK takes
        std::function<long(long)> call;     // the method's result for a count
        std::vector<long> results, errors;  // for 0, -1, INT_MAX, limit + 1; error 0: the call succeeds
    };
    const long kWrong = ERR_INVALID_ARGUMENT;
    const Case cases[] = {
        {"EnumCameras", 2, answer<long>([&](long n, long* r) { return object_->EnumCameras(versions.data(), n, r); }),
         {2, 0, 2, 2}, {0, kWrong, 0, 0}},
        {"EnableSynchronousSnapshots", 64,
         answer<long>([&](long n, long* r) {
             return object_->EnableSynchronousSnapshots(n, group_cameras.data(), settings.data(), r);
         }),
         {0, 0, 0, 0}, {kWrong, kWrong, kWrong, kWrong}},
        {"EnumAvailableFrameRates", 4,
         answer<long>([&](long n, long* r) { return object_->EnumAvailableFrameRates(camera, n, rates.data(), r); }),
         {4, 0, 4, 4}, {0, kWrong, 0, 0}},
        {"Setup8bitsLUT", 256,
         answer<VARIANT_BOOL>([&](long n, VARIANT_BOOL* r) { return object_->Setup8bitsLUT(camera, lut.data(), n, r); }),
         {0, 0, 0, 0}, {kWrong, kWrong, kWrong, kWrong}},
        {"Setup8bitsColorLUT", 256,
         answer<VARIANT_BOOL>([&](long n, VARIANT_BOOL* r) {
             return object_->Setup8bitsColorLUT(camera, lut.data(), n, 1, 1, 1, 1, r);
         }),
         {0, 0, 0, 0}, {kWrong, kWrong, kWrong, kWrong}},
        {"PermanentBufferRead", 4096,
         answer<VARIANT_BOOL>([&](long n, VARIANT_BOOL* r) { return object_->PermanentBufferRead(camera, low, 0, n, r); }),
         {0, 0, 0, 0}, {kWrong, kWrong, ERR_OUT_OF_RANGE, ERR_OUT_OF_RANGE}},
        {"PermanentBufferWrite", 4096,
         answer<VARIANT_BOOL>([&](long n, VARIANT_BOOL* r) { return object_->PermanentBufferWrite(camera, low, 0, n, r); }),
         {0, 0, 0, 0}, {kWrong, kWrong, ERR_OUT_OF_RANGE, ERR_OUT_OF_RANGE}},
        {"Rs232Transmit", 4096,
         answer<VARIANT_BOOL>([&](long n, VARIANT_BOOL* r) { return object_->Rs232Transmit(camera, low, n, r); }),
         {0, 0, 0, 0}, {kWrong, kWrong, ERR_OUT_OF_RANGE, ERR_OUT_OF_RANGE}},
        // A length the client's buffer holds, with no limit of the SDK's: with
        // nothing transmitted, the port's time-out passes.
        {"Rs232Receive", 4096,
         answer<VARIANT_BOOL>([&](long n, VARIANT_BOOL* r) { return object_->Rs232Receive(camera, low, n, r); }),
         {0, 0, 0, 0}, {kWrong, kWrong, ERR_TIMEOUT, ERR_TIMEOUT}},
    };
    const auto round = [&](bool check) {
        for (const Case& c : cases) {
            const long counts[] = {0, -1, LONG_MAX, c.limit + 1};
            for (size_t i = 0; i < 4; ++i) {
                long none = 0;
                object_->CameraOpen(99, &none);  // a code of its own, so that the case's is fresh
                const long result = c.call(counts[i]);
                long error = -1;
                ASSERT_EQ(object_->GetLastError(&error), S_OK);
                if (!check) continue;
                EXPECT_EQ(result, c.results[i]) << c.method << "(" << counts[i] << ")";
                if (c.errors[i] != 0) {
                    EXPECT_EQ(error, c.errors[i]) << c.method << "(" << counts[i] << ")";
                }
            }
        }
    };
    round(true);
    const size_t before = memory_in_use();
    for (int i = 0; i < 8; ++i) round(false);
    const size_t after = memory_in_use();
    EXPECT_LT(after, before + (8u << 20)) << before << " bytes before eight rounds, " << after << " after";
    VARIANT_BOOL ok = 0;
    for (long c : cameras) object_->CameraClose(c, &ok);
}

// A take reads as many buffer addresses as the SDK accepted cameras for the
// group its handle names, and none for a handle that names no group: one
// never issued (such as what a failed enable returned) or one disabled.
TEST_F(ThroughTheServer, TakeOnAHandleNeverIssuedOrDisabledReadsNoArray) {
    long cameras[2] = {0, 0};
    ASSERT_EQ(object_->CameraOpen(0, &cameras[0]), S_OK);
    ASSERT_EQ(object_->CameraOpen(1, &cameras[1]), S_OK);
    // 64 cameras, of which the third is no camera: the SDK refuses the group.
    std::vector<long> many(64, 0);
    many[0] = cameras[0], many[1] = cameras[1];
    std::vector<TOLVEX_SNAPSHOT_COM> many_settings(64, small_snapshot());
    long failed = -7;
    ASSERT_EQ(object_->EnableSynchronousSnapshots(64, many.data(), many_settings.data(), &failed), S_OK);
    EXPECT_EQ(failed, 0);

    tolvexsim::LowBlock a(tolvexsim::allocate_low(128 * 64)), b(tolvexsim::allocate_low(128 * 64));
    const test::GuardedArray<long> two({address_of(a.get()), address_of(b.get())});
    const auto take = [&](long handle) {
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(object_->TakeSynchronousSnapshots(handle, two.data(), &ok), S_OK);
        long error = 0;
        object_->GetLastError(&error);
        return ok ? 0L : error;
    };
    for (long handle : {failed, 0x1234L, -1L}) EXPECT_EQ(take(handle), tolvexsim::ERR_BAD_HANDLE) << handle;

    const TOLVEX_SNAPSHOT_COM settings[2] = {small_snapshot(), small_snapshot()};
    long group = 0;
    ASSERT_EQ(object_->EnableSynchronousSnapshots(2, cameras, const_cast<TOLVEX_SNAPSHOT_COM*>(settings), &group), S_OK);
    ASSERT_NE(group, 0);
    EXPECT_EQ(take(group), 0);
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(object_->DisableSynchronousSnapshots(group, &ok), S_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(take(group), tolvexsim::ERR_BAD_HANDLE);
    for (long c : cameras) object_->CameraClose(c, &ok);
}
