// Snapshot capture: the client's settings as the SDK's own record, and the
// client's buffer address widened.

#include <cstdint>
#include <cstring>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/method_test.h"

namespace {

using test::bits_of;
using test::bytes_of;
using test::ComPtr;
using test::patterned_settings;
using test::sdk_settings;
using test::widened;

// Checks what TakeSnapshot makes of its three inputs on the way to the recording SDK: the settings
// are rebuilt in a record of the server's, and the camera and buffer are widened from 32 to 64
// bits. The SDK's outcome comes back through the boolean with S_OK, while a null settings or
// result pointer yields E_POINTER without an SDK call.
class SnapshotTest : public test::MethodTest {
protected:
};

TEST_F(SnapshotTest, SlotAt76CarriesUlReserved1NeverTheFastFrameFlag) {
    struct Case {
        long buffer_last_frame, reserved1;
    };
    // The first case would put 1 at offset 76 if the flag were carried there, where 0 is expected;
    // the last has the flag clear and -1 in the slot.
    for (const Case& c : {Case{1, 0}, Case{1, 7}, Case{0, -1}}) {
        TOLVEX_SNAPSHOT_COM settings = patterned_settings(c.buffer_last_frame, c.reserved1);
        const rec::Bytes before = bytes_of(settings);
        VARIANT_BOOL result = 0;
        ASSERT_EQ(object_->TakeSnapshot(-2, &settings, 0x1000, &result), S_OK);
        const rec::Call call = rec::last();
        EXPECT_EQ(call.name, "TolvexTakeSnapshot");
        EXPECT_NE(call.arg(1).bits, bits_of(&settings)) << "the SDK reads a record of the server's";
        EXPECT_EQ(call.arg(1).bytes, sdk_settings(settings, c.reserved1))
            << "bufferLastFrame " << c.buffer_last_frame << ", ulReserved1 " << c.reserved1;
        EXPECT_EQ(bytes_of(settings), before) << "the client's record is only read";
        EXPECT_EQ(result, 1) << "success is 1, not VARIANT_TRUE";
    }
}

TEST_F(SnapshotTest, CameraAndBufferAreSignExtended) {
    struct Case {
        long camera, buffer;
        std::uint64_t sdk_camera, sdk_buffer;
    };
    // Zero extension would turn -65536 into 0x00000000FFFF0000 instead of 0xFFFFFFFFFFFF0000. The
    // lowest long is written as a subtraction because 2147483648 does not fit a 32-bit long.
    const Case cases[] = {
        {-2147483647 - 1, -65536, 0xFFFFFFFF80000000ull, 0xFFFFFFFFFFFF0000ull},
        {0x7FFFFFFF, 0x7FFF0000, 0x7FFFFFFFull, 0x7FFF0000ull},
        {1, 0, 1, 0},
    };
    TOLVEX_SNAPSHOT_COM settings = patterned_settings(0, 0);
    for (const Case& c : cases) {
        // A buffer of 0 is still handed to the SDK, unlike null settings; the programmed 0 then
        // has to reach the client.
        rec::set_result("TolvexTakeSnapshot", c.buffer == 0 ? 0 : 1);
        VARIANT_BOOL result = 7;
        ASSERT_EQ(object_->TakeSnapshot(c.camera, &settings, c.buffer, &result), S_OK);
        const rec::Call call = rec::last();
        EXPECT_EQ(call.arg(0).bits, c.sdk_camera);
        EXPECT_EQ(call.arg(2).bits, c.sdk_buffer);
        EXPECT_EQ(result, c.buffer == 0 ? 0 : 1) << "a failure is the SDK's boolean, not an HRESULT";
    }
}

TEST_F(SnapshotTest, NullSettingsOrResultAreRefusedBeforeAnySdkCall) {
    TOLVEX_SNAPSHOT_COM settings = patterned_settings(0, 0);
    VARIANT_BOOL result = 7;
    EXPECT_EQ(object_->TakeSnapshot(1, nullptr, 0x1000, &result), E_POINTER);
    EXPECT_EQ(object_->TakeSnapshot(1, &settings, 0x1000, nullptr), E_POINTER);
    // A refused call leaves the client's result as it was, not set to 0.
    EXPECT_EQ(result, 7);
    EXPECT_EQ(rec::call_count(), 0u);
}

}  // namespace
