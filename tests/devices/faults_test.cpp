// Faults injected through the configuration file (devices_faults.ini, which
// CTest names in TOLVEX_SIM_CONFIG), as a client of the server sees them.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/devices/device_client.h"

namespace {

using namespace std::chrono_literals;
using devices::CameraClient;
using devices::LowBuffer;

// Cameras of the file, each 64 x 48, 8 bits, 100 frames a second.
enum FaultyCamera : long { kFailsToOpen, kTimesOut, kDropsAndDamages, kSlowRemoval, kDisappears };
constexpr long kWidth = 64, kHeight = 48;

// A streaming callback that counts frames and the damaged ones among them
// (row 3/8 of the height holding 0x00, 0xFF, 0x00, ...).
class FrameCounter final : public ItolvexCOMStreamingCallback {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ItolvexCOMStreamingCallback) ? this : nullptr;
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP StreamingCallback(long, long data, unsigned long length) override {
        const auto* frame = reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(data));
        if (length == kWidth * kHeight) {
            const uint8_t* row = frame + kHeight * 3 / 8 * kWidth;
            bool pattern = true;
            for (long x = 0; x < kWidth; ++x) pattern = pattern && row[x] == (x % 2 ? 0xFF : 0x00);
            damaged += pattern;
        }
        ++frames;
        return S_OK;
    }
    std::atomic<int> frames{0}, damaged{0};
};

// A streaming callback registered for the life of the object.
class Registration {
public:
    Registration(CameraClient& client, FrameCounter& counter) : client_(client) {
        EXPECT_EQ(client_->AddStreamingCallback(client_.camera(), &counter, &context_, &id_), S_OK);
        EXPECT_GT(id_, 0);
    }
    ~Registration() { remove(); }
    void remove() {
        VARIANT_BOOL ok;
        if (id_ > 0) client_->RemoveStreamingCallback(client_.camera(), id_, &ok);
        id_ = 0;
    }

private:
    CameraClient& client_;
    long context_ = 0;
    long id_ = 0;
};

void stream(CameraClient& client, TOLVEX_STREAMING_MODE mode) {
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(client->StreamVideoControl(client.camera(), mode, 0, &ok), ok));
}

TEST(Faults, ACameraThatFailsToOpen) {
    test::ComApartment apartment;
    devices::ComPtr<ItolvexCOM> object = test::ServerModule::get().create();
    long camera = -1, error = 0;
    ASSERT_EQ(object->CameraOpen(kFailsToOpen, &camera), S_OK);
    EXPECT_EQ(camera, 0);
    ASSERT_EQ(object->GetLastError(&error), S_OK);
    EXPECT_EQ(error, tolvexsim::ERR_OPEN_FAILED);
}

TEST(Faults, SnapshotsAndFastFramesTimeOut) {
    CameraClient client(kTimesOut);
    LowBuffer frame(client.frame_bytes());
    TOLVEX_SNAPSHOT_COM settings = client.snapshot_settings(false, 100);
    VARIANT_BOOL ok = 0;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.fails_with(client->TakeSnapshot(client.camera(), &settings, frame.address(), &ok), ok,
                                  tolvexsim::ERR_TIMEOUT));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 90ms);  // it waited its time-out
    ASSERT_TRUE(client.succeeds(client->EnableFastFrames(client.camera(), &settings, &ok), ok));
    EXPECT_TRUE(client.fails_with(client->ForceTakeFastFrame(client.camera(), frame.address(), &ok), ok,
                                  tolvexsim::ERR_TIMEOUT));
}

TEST(Faults, StreamedFramesAreDroppedAndDamagedAtTheirRates) {
    CameraClient client(kDropsAndDamages);
    FrameCounter counter;
    Registration registration(client, counter);
    stream(client, START_STREAMING);
    for (int waited = 0; counter.frames < 20 && waited < 1000; ++waited) std::this_thread::sleep_for(10ms);
    stream(client, STOP_STREAMING);
    registration.remove();
    float dropped = 0;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(
        client.succeeds(client->GetProperty(client.camera(), TOLVEX_PROPERTY(4097), &dropped, &flags, &ok), ok));
    // Half of the frames dropped, half of the rest damaged: some of each.
    EXPECT_GE(counter.frames, 20);
    EXPECT_GT(dropped, 0);
    EXPECT_GT(counter.damaged, 0);
    EXPECT_LT(counter.damaged, counter.frames);
}

TEST(Faults, RemovingACallbackTakesLong) {
    CameraClient client(kSlowRemoval);
    FrameCounter counter;
    long context = 0, id = 0;
    ASSERT_EQ(client->AddStreamingCallback(client.camera(), &counter, &context, &id), S_OK);
    VARIANT_BOOL ok = 0;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.succeeds(client->RemoveStreamingCallback(client.camera(), id, &ok), ok));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 280ms);  // RemoveCallbackDelay=300
}

TEST(Faults, ACameraThatDisappearsWhileStreaming) {
    CameraClient client(kDisappears);
    FrameCounter counter;
    Registration registration(client, counter);
    stream(client, START_STREAMING);
    // It disconnects after 10 frames: calls on it fail from then on.
    float value = 0;
    long flags = 0;
    VARIANT_BOOL ok = 1;
    for (int waited = 0; waited < 500; ++waited) {
        ASSERT_EQ(client->GetProperty(client.camera(), exposure, &value, &flags, &ok), S_OK);
        if (!ok) break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(client.fails_with(S_OK, ok, tolvexsim::ERR_DEVICE_GONE));
    // The stream has ended: frames already queued may still arrive, but none
    // beyond the tenth.
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(counter.frames, 0);
    EXPECT_LE(counter.frames, 10);
    EXPECT_TRUE(client.fails_with(client->StreamVideoControl(client.camera(), STOP_STREAMING, 0, &ok), ok,
                                  tolvexsim::ERR_DEVICE_GONE));
    unsigned char outputs, inputs;
    EXPECT_TRUE(
        client.fails_with(client->GpioRead(client.camera(), &outputs, &inputs, &ok), ok, tolvexsim::ERR_DEVICE_GONE));
    // Closing it still works (the fixture does it), and the number opens anew.
}

}  // namespace
