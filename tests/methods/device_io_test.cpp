// GPIO, registers, permanent buffer and serial port: buffer addresses widened
// like handles, bytes as bytes, the client's variables handed on unchanged.

#include <windows.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/method_test.h"

namespace {

using test::bits_of;
using test::ComPtr;

// The top bit is set, so the value is negative as a 32-bit long. Widening with the sign gives
// kWideCamera, whereas filling with zeros would give 0x0000000080000003, and the rows below can
// tell the two apart.
constexpr long kCamera = static_cast<long>(0x80000003);
constexpr std::uint64_t kWideCamera = 0xFFFFFFFF80000003ull;

// The methods are checked through a table whose rows hold the SDK function's name, a lambda making
// the call and the expected argument bits. Addresses and handles are expected sign-extended to 64
// bits, other values as 32 or fewer bits with zeros above.
class DeviceIoTest : public test::MethodTest {
protected:
};

TEST_F(DeviceIoTest, EachMethodMakesItsOneSdkCall) {
    // The rows capture these variables by reference, so they must outlive expect_rows. They start
    // at values that differ from what the recording SDK writes, which lets the checks at the end
    // prove the writes.
    unsigned char gpo = 0, gpi = 0;
    long registers[2] = {0x11111111, 0x22222222};
    // Buffer addresses are made up: the recording SDK records them without
    // touching memory that is not there.
    const std::vector<test::SdkCallRow> rows = {
        {"TolvexGpioRead",
         [&](ItolvexCOM& o, VARIANT_BOOL* r) { return o.GpioRead(kCamera, &gpo, &gpi, r); },
         {kWideCamera, bits_of(&gpo), bits_of(&gpi)}},
        {"TolvexGpioRead",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.GpioRead(kCamera, nullptr, nullptr, r); },
         {kWideCamera, 0, 0}},
        {"TolvexGpioWrite",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.GpioWrite(kCamera, 255, r); },
         {kWideCamera, 0xFF}},
        {"TolvexGpoSelect",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.GpoSelect(kCamera, 255, r); },
         {kWideCamera, 0xFF}},
        {"TolvexGpioConfigure",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.GpioConfigure(kCamera, 255, r); },
         {kWideCamera, 0xFF}},
        {"TolvexGpioConfigure",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.GpioConfigure(kCamera, 0x5A, r); },
         {kWideCamera, 0x5A}},
        {"TolvexReadRegister",
         [&](ItolvexCOM& o, VARIANT_BOOL* r) { return o.ReadRegister(kCamera, LONG_MIN, 1, registers, r); },
         {kWideCamera, 0x80000000ull, 1, bits_of(registers)}},
        // No count is checked: 0 registers still reach the SDK.
        {"TolvexReadRegister",
         [&](ItolvexCOM& o, VARIANT_BOOL* r) { return o.ReadRegister(kCamera, 0x100, 0, registers, r); },
         {kWideCamera, 0x100, 0, bits_of(registers)}},
        {"TolvexWriteRegister",
         [&](ItolvexCOM& o, VARIANT_BOOL* r) { return o.WriteRegister(kCamera, -4, 2, registers, r); },
         {kWideCamera, 0xFFFFFFFCull, 2, bits_of(registers)}},
        {"TolvexPermanentBufferRead",
         [](ItolvexCOM& o, VARIANT_BOOL* r) {
             // Two widenings meet in one call: the address 0x80001000 becomes 0xFFFFFFFF80001000,
             // while the -1 after it stays a 32-bit 0xFFFFFFFF.
             return o.PermanentBufferRead(kCamera, static_cast<long>(0x80001000), -1, 16, r);
         },
         {kWideCamera, 0xFFFFFFFF80001000ull, 0xFFFFFFFFull, 16}},
        {"TolvexPermanentBufferWrite",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.PermanentBufferWrite(kCamera, 0x00001000, 32, 8, r); },
         {kWideCamera, 0x00001000, 32, 8}},
        {"TolvexPermanentBufferWrite",
         [](ItolvexCOM& o, VARIANT_BOOL* r) {
             // LONG_MIN is passed as its 32 bits, 0x80000000, although the address before it is
             // extended with its sign.
             return o.PermanentBufferWrite(kCamera, static_cast<long>(0xF0002000), 0, LONG_MIN, r);
         },
         {kWideCamera, 0xFFFFFFFFF0002000ull, 0, 0x80000000ull}},
        {"TolvexRs232Transmit",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.Rs232Transmit(kCamera, static_cast<long>(0x90000000), 12, r); },
         {kWideCamera, 0xFFFFFFFF90000000ull, 12}},
        {"TolvexRs232Receive",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.Rs232Receive(kCamera, static_cast<long>(0xA0000000), -2, r); },
         {kWideCamera, 0xFFFFFFFFA0000000ull, 0xFFFFFFFEull}},
    };
    // The calls happen in here, so the checks on the client's variables have to follow it.
    expect_rows(rows);
    // The SDK wrote straight into the client's bytes and registers.
    EXPECT_EQ(gpo, 0xA1);
    EXPECT_EQ(gpi, 0xA2);
    // Only the first register is checked, as the row that reads with a non-zero count asks for
    // one.
    EXPECT_EQ(static_cast<std::uint32_t>(registers[0]), 0x4C030000u);
}

// The stored value is the SDK's value cut to 16 bits, not a normalised true or false. So
// 0x0001FFFF keeps 0xFFFF and reads as -1, 0xFFFF8001 keeps 0x8001 and reads as -32767, and
// 0x00010000 is stored as 0 although the SDK's value was not zero.
TEST_F(DeviceIoTest, Rs232ReceiveKeepsTheLowSixteenBitsOfTheSdksValue) {
    struct Case {
        std::uint64_t sdk_result;
        VARIANT_BOOL stored;
    };
    const Case cases[] = {{1, 1}, {0, 0}, {0x00010000, 0}, {0x0001FFFF, -1}, {0x7FFF, 0x7FFF}, {0xFFFF8001, -0x7FFF}};
    for (const Case& c : cases) {
        rec::set_result("TolvexRs232Receive", c.sdk_result);
        // No case expects 99, so a result that was never stored cannot pass.
        VARIANT_BOOL result = 99;
        ASSERT_EQ(object_->Rs232Receive(1, 0x1000, 64, &result), S_OK);
        EXPECT_EQ(result, c.stored) << "SDK result " << std::hex << c.sdk_result;
    }
}

}  // namespace
