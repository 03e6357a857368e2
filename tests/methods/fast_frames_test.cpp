// Fast frames and triggering: the settings record that carries the
// fast-frame flag, and the forwarding of takes, triggers, modes and time-outs.

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/method_test.h"

namespace {

using test::bits_of;
using test::bytes_of;
using test::ComPtr;
using test::patterned_settings;
using test::sdk_settings;

// Negative, so the widened handle has its upper 32 bits set and differs from a zero-filled one,
// which would be 0x00000000FFFFFFFE.
constexpr long kCamera = -2;
constexpr std::uint64_t kWideCamera = 0xFFFFFFFFFFFFFFFEull;

// Overloads the test::bits_of brought in above, so that floats and pointers can be written alike
// in the tables. The pattern is copied, not converted: 2.5f gives 0x40200000, where a conversion
// would give 2.
std::uint32_t bits_of(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
using test::Method;

// The tests describe a call as a Method, a callable taking the object and the result pointer.
// call_of runs it, checks what holds for each successful call and returns the recorded SDK call,
// leaving the tests to compare names and arguments.
class FastFramesTest : public test::MethodTest {
protected:
    // Calls `method` and returns the one SDK call it made.
    rec::Call call_of(const Method& method, VARIANT_BOOL expected = 1) {
        // Clearing the recorder first makes the count of 1 below refer to this call alone, even
        // when a test loops over many.
        rec::reset();
        VARIANT_BOOL result = 7;
        EXPECT_EQ(method(*object_.get(), &result), S_OK);
        EXPECT_EQ(result, expected);
        EXPECT_EQ(rec::call_count(), 1u);
        return rec::last();
    }
};

TEST_F(FastFramesTest, EnableCarriesBufferLastFrameInSlot76) {
    struct Case {
        // The flag is the value that must reach the SDK; the reserved value is one the client may
        // have set and that must not arrive. The -1 case tries a flag that is neither 0 nor 1.
        long buffer_last_frame, reserved1;
    };
    for (const Case& c : {Case{1, 5}, Case{0, 5}, Case{-1, 0}}) {
        TOLVEX_SNAPSHOT_COM settings = patterned_settings(c.buffer_last_frame, c.reserved1);
        // Taken before the call so that the last check can show the client's record was not
        // modified while the SDK's version was prepared.
        const rec::Bytes before = bytes_of(settings);
        const rec::Call call =
            call_of([&](ItolvexCOM& o, VARIANT_BOOL* r) { return o.EnableFastFrames(kCamera, &settings, r); });
        EXPECT_EQ(call.name, "TolvexEnableFastFrames");
        EXPECT_EQ(call.arg(0).bits, kWideCamera);
        // The address must differ because the SDK's record has other contents than the client's;
        // passing the client's own would deliver the reserved value.
        EXPECT_NE(call.arg(1).bits, bits_of(&settings));
        EXPECT_EQ(call.arg(1).bytes, sdk_settings(settings, c.buffer_last_frame))
            << "bufferLastFrame " << c.buffer_last_frame << ", ulReserved1 " << c.reserved1 << " is lost";
        EXPECT_EQ(bytes_of(settings), before);
    }
    VARIANT_BOOL result = 0;
    // The last call_of left one recorded call, which would spoil the count of 0 that shows the
    // null record was refused before the SDK.
    rec::reset();
    EXPECT_EQ(object_->EnableFastFrames(kCamera, nullptr, &result), E_POINTER);
    EXPECT_EQ(rec::call_count(), 0u);
}

TEST_F(FastFramesTest, TheThreeTakesDifferOnlyInTheirSdkFunction) {
    struct Take {
        const char* sdk_function;
        // The address is a parameter here rather than fixed in the lambda, so each take can be run
        // with each buffer.
        std::function<HRESULT(ItolvexCOM&, long, VARIANT_BOOL*)> call;
    };
    const Take takes[] = {
        {"TolvexTakeFastFrame", [](ItolvexCOM& o, long b, VARIANT_BOOL* r) { return o.TakeFastFrame(kCamera, b, r); }},
        {"TolvexForceTakeFastFrame",
         [](ItolvexCOM& o, long b, VARIANT_BOOL* r) { return o.ForceTakeFastFrame(kCamera, b, r); }},
        {"TolvexTakeFastFrameNoTrigger",
         [](ItolvexCOM& o, long b, VARIANT_BOOL* r) { return o.TakeFastFrameNoTrigger(kCamera, b, r); }},
    };
    // A client address and the 64-bit form expected of it. -65536 is 0xFFFF0000 in 32 bits and
    // gains ones above, 0x7FFF0000 gains zeros, and 0 is passed on without being refused.
    struct Buffer {
        long address;
        std::uint64_t sdk_address;
    };
    for (const Take& take : takes) {
        for (const Buffer& b :
             {Buffer{-65536, 0xFFFFFFFFFFFF0000ull}, Buffer{0x7FFF0000, 0x7FFF0000ull}, Buffer{0, 0}}) {
            const rec::Call call = call_of([&](ItolvexCOM& o, VARIANT_BOOL* r) { return take.call(o, b.address, r); });
            EXPECT_EQ(call.name, take.sdk_function);
            // Stops the test if the count is wrong, before the arguments are read by index.
            ASSERT_EQ(call.args.size(), 2u);
            EXPECT_EQ(call.arg(0).bits, kWideCamera);
            EXPECT_EQ(call.arg(1).bits, b.sdk_address) << take.sdk_function;
        }
    }
}

TEST_F(FastFramesTest, ValuesReachTheSdkAtTheirOwnWidths) {
    struct Row {
        const char* sdk_function;
        Method call;
        std::vector<std::uint64_t> args;  // after the camera
    };
    // An empty list means that the camera is the only argument. The trigger mode -1 is expected as
    // 0xFFFFFFFF and the time-out of -1.0f as its own bits, so neither is checked for range by the
    // server.
    const Row rows[] = {
        {"TolvexSetTimeout",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.SetTimeout(kCamera, 255, 2.5f, r); },
         {255, bits_of(2.5f)}},  // zero-extended: 255, not -1
        {"TolvexSetTimeout",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.SetTimeout(kCamera, 0, -1.0f, r); },
         {0, bits_of(-1.0f)}},
        {"TolvexSetTriggerMode",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.SetTriggerMode(kCamera, -1, r); },
         {0xFFFFFFFFull}},
        {"TolvexSetTriggerMode", [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.SetTriggerMode(kCamera, 2, r); }, {2}},
        {"TolvexTriggerFastFrame", [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.TriggerFastFrame(kCamera, r); }, {}},
        {"TolvexDisableFastFrames", [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.DisableFastFrames(kCamera, r); }, {}},
    };
    for (const Row& row : rows) {
        const rec::Call call = call_of(row.call);
        EXPECT_EQ(call.name, row.sdk_function);
        // The row leaves out the camera, hence one more argument than it lists and the shift by
        // one in the loop below.
        ASSERT_EQ(call.args.size(), row.args.size() + 1) << row.sdk_function;
        EXPECT_EQ(call.arg(0).bits, kWideCamera);
        for (size_t i = 0; i < row.args.size(); ++i) {
            // The width is checked as well as the bits, since 0xFFFFFFFF passed as 32 bits and as
            // a zero-filled 64-bit value would have equal bits.
            EXPECT_EQ(call.arg(i + 1).width, 4) << row.sdk_function << " argument " << i + 1;
            EXPECT_EQ(call.arg(i + 1).bits, row.args[i]) << row.sdk_function << " argument " << i + 1;
        }
    }
}

TEST_F(FastFramesTest, SdkFailureIsTheResultAndNullResultIsRefused) {
    // Captured by reference in the first entry, so it has to live until expect_failures_stored has
    // run the calls.
    TOLVEX_SNAPSHOT_COM settings = patterned_settings(1, 0);
    // Each entry pairs a call with the SDK function it reaches, so the shared check knows which
    // function to make fail. A wrong name would leave the real one succeeding.
    const std::vector<std::pair<const char*, Method>> methods = {
        {"TolvexEnableFastFrames", [&](ItolvexCOM& o, VARIANT_BOOL* r) { return o.EnableFastFrames(1, &settings, r); }},
        {"TolvexDisableFastFrames", [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.DisableFastFrames(1, r); }},
        {"TolvexTakeFastFrame", [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.TakeFastFrame(1, 0x1000, r); }},
        {"TolvexForceTakeFastFrame", [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.ForceTakeFastFrame(1, 0x1000, r); }},
        {"TolvexTakeFastFrameNoTrigger",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.TakeFastFrameNoTrigger(1, 0x1000, r); }},
        {"TolvexTriggerFastFrame", [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.TriggerFastFrame(1, r); }},
        {"TolvexSetTriggerMode", [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.SetTriggerMode(1, 1, r); }},
        {"TolvexSetTimeout", [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.SetTimeout(1, 1, 1.0f, r); }},
    };
    expect_failures_stored(methods);
}

}  // namespace
