// End to end: a client of the server (tolvexAPICOM.dll, created through its
// class object) on the simulated SDK beside it, as users install them.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "simulator/model/low_memory.h"
#include "simulator/tolvexsim_errors.h"
#include "tests/simulator/callback_client.h"
#include "tests/simulator/sim_support.h"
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
    TOLVEX_SNAPSHOT_COM settings[2] = {};
    for (auto& s : settings) {
        s.exposure = 1;
        s.globalGain = s.gainRed_Mag = s.gainBlue_Cyan = s.gainGrn1_Yel1 = s.gainGrn2_Yel2 = 1;
        s.format = {0, 0, 128, 64, PF_8, 1, 0, 1, 0};
    }
    long group = 0;
    ASSERT_EQ(object_->EnableSynchronousSnapshots(2, cameras, settings, &group), S_OK);
    ASSERT_NE(group, 0);
    tolvexsim::LowBlock a(tolvexsim::allocate_low(128 * 64)), b(tolvexsim::allocate_low(128 * 64));
    // Buffers are matched to cameras by position, in the order given when the group was enabled.
    long buffers[2] = {address_of(a.get()), address_of(b.get())};
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(object_->TakeSynchronousSnapshots(group, buffers, &ok), S_OK);
    EXPECT_EQ(ok, 1);
    // Offset 64 * 128 / 2 = 4096 is the start of row 32, halfway down the second camera's frame,
    // so this looks at image data beyond the first buffer.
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
