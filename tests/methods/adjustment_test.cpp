// One-shot adjustments: the target cut to one byte, double ratios rounded to
// single precision, float ratios untouched, the snapshot settings translated,
// and the rectangle passed as it is.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/method_test.h"

namespace {

using test::bits32;
using test::byte;
using test::ComPtr;
using test::expect_args;
using test::Expected;
using test::pointer;
using test::server_record;
using test::single;
using test::widened;

// The rectangle used throughout: a negative start, a zero width and the
// largest height, none of which the server checks.
constexpr long kX = -10, kY = 0x7FFFFFFF, kWidth = 0, kHeight = LONG_MIN;
// As 32-bit patterns the four values are 0xFFFFFFF6, 0x7FFFFFFF, 0 and 0x80000000. No two are
// alike, so a swapped pair of rectangle arguments cannot go unnoticed.
const std::vector<Expected> kRectangle = {bits32(kX), bits32(kY), bits32(kWidth), bits32(kHeight)};

// Takes head by value, so appending changes only the local copy and kRectangle stays intact
// between cases. The result can be the head of another call, which is how a test puts arguments
// both before and after the rectangle.
std::vector<Expected> args(std::vector<Expected> head, const std::vector<Expected>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class AdjustmentTest : public test::MethodTest {
protected:
};

// Runs each target through three methods that take a long while the SDK call carries a byte. 300
// is 0x12C, so 0x2C, or 44, arrives; 256 leaves 0. The value wraps rather than being clamped to
// 255.
TEST_F(AdjustmentTest, TargetKeepsItsLowEightBits) {
    struct Method {
        const char* sdk;
        std::function<HRESULT(ItolvexCOM*, long, VARIANT_BOOL*)> call;
        // SDK arguments that follow the rectangle; empty when the rectangle ends the call.
        std::vector<Expected> after_rectangle;
    };
    const Method methods[] = {
        {"TolvexOneShotAutoExposure",
         [](ItolvexCOM* o, long target, VARIANT_BOOL* r) {
             return o->OneShotAutoExposure(-2, target, kX, kY, kWidth, kHeight, r);
         },
         {}},
        {"TolvexOneShotAutoExposureEx",
         [](ItolvexCOM* o, long target, VARIANT_BOOL* r) {
             // 59.94 has no exact float form, so the expected value is built from the same float
             // literal rather than from a double.
             return o->OneShotAutoExposureEx(-2, target, kX, kY, kWidth, kHeight, 59.94f, r);
         },
         {single(59.94f)}},
        {"TolvexOneShotAutoIris",
         [](ItolvexCOM* o, long target, VARIANT_BOOL* r) {
             return o->OneShotAutoIris(-2, target, kX, kY, kWidth, kHeight, r);
         },
         {}},
    };
    struct Case {
        long target;
        std::uint8_t reaches_sdk;
    };
    for (const Method& m : methods) {
        for (const Case& c :
             {Case{300, 44}, Case{-1, 255}, Case{255, 255}, Case{256, 0}, Case{128, 128}, Case{LONG_MIN + 7, 7}}) {
            rec::reset();
            // 7 is neither of the results a call here can give, so finding 1 afterwards proves
            // that the method wrote the variable. The other tests start from 7 for the same
            // reason.
            VARIANT_BOOL result = 7;
            ASSERT_EQ(m.call(object_.get(), c.target, &result), S_OK);
            const rec::Call call = rec::last();
            EXPECT_EQ(call.name, m.sdk);
            // The inner call joins handle, target byte and rectangle; the outer one adds whatever
            // the method sends after them.
            expect_args(call, args(args({widened(-2), byte(c.reaches_sdk)}, kRectangle), m.after_rectangle));
            EXPECT_EQ(result, 1) << m.sdk << " target " << c.target;
        }
    }
}

TEST_F(AdjustmentTest, DoubleRatiosArriveRoundedToSinglePrecision) {
    using Call = std::function<HRESULT(ItolvexCOM*, double, double, VARIANT_BOOL*)>;
    struct Method {
        const char* sdk;
        Call call;
    };
    const Method methods[] = {
        {"TolvexOneShotAutoWhiteBalanceEx",
         [](ItolvexCOM* o, double red, double blue, VARIANT_BOOL* r) {
             return o->OneShotAutoWhiteBalanceEx(LONG_MIN, red, blue, kX, kY, kWidth, kHeight, r);
         }},
        {"TolvexDigitalWhiteBalanceEx",
         [](ItolvexCOM* o, double red, double blue, VARIANT_BOOL* r) {
             return o->DigitalWhiteBalanceEx(LONG_MIN, red, blue, kX, kY, kWidth, kHeight, r);
         }},
    };
    struct Case {
        double ratio;
        // The expected float as raw bits. Comparing bits tells -0.0 from 0.0, which compare equal
        // as numbers.
        std::uint32_t reaches_sdk;
    };
    const Case cases[] = {
        {1.1, 0x3F8CCCCD},           // 1.10000002384185791015625
        {2.5, 0x40200000},           // exact
        {1e300, 0x7F800000},         // beyond float: infinity
        {-1e300, 0xFF800000},        // of the same sign
        {3.4028235e38, 0x7F7FFFFF},  // above FLT_MAX but nearer to it than to infinity
        {1e-50, 0x00000000},         // below float's smallest denormal
        {-0.0, 0x80000000},          // a zero keeps its sign
        {0.0, 0x00000000},
    };
    for (const Method& m : methods) {
        for (const Case& c : cases) {
            // Each ratio in both places, the other one a plain 0.75.
            for (bool red : {true, false}) {
                rec::reset();
                VARIANT_BOOL result = 7;
                // The ratio under test goes in as red on the first pass and as blue on the second.
                // 0.75 is exact in both precisions, so the other argument cannot add a rounding
                // difference of its own.
                ASSERT_EQ(m.call(object_.get(), red ? c.ratio : 0.75, red ? 0.75 : c.ratio, &result), S_OK);
                const rec::Call call = rec::last();
                EXPECT_EQ(call.name, m.sdk);
                const Expected ratio{c.reaches_sdk, 4}, other = single(0.75f);
                // The SDK order is handle, red, blue, rectangle. Swapped ratios would fail in
                // every row, since no ratio in the table is 0.75.
                expect_args(call, args({widened(LONG_MIN), red ? ratio : other, red ? other : ratio}, kRectangle));
                EXPECT_EQ(result, 1);
            }
        }
        // NaN stays out of the table because its payload bits are not pinned down here. Only two
        // things are required: both arguments are still NaN, and blue, passed as -nan, still has
        // bit 31 set.
        VARIANT_BOOL result = 7;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        ASSERT_EQ(m.call(object_.get(), nan, -nan, &result), S_OK);
        const rec::Call call = rec::last();
        EXPECT_TRUE(std::isnan(call.arg(1).f32()));
        EXPECT_TRUE(std::isnan(call.arg(2).f32()));
        EXPECT_EQ(call.arg(2).u32() >> 31, 1u) << "the NaN keeps its sign";
    }
}

TEST_F(AdjustmentTest, RectangleMethodsPassItAsItIs) {
    using Call = std::function<HRESULT(ItolvexCOM*, VARIANT_BOOL*)>;
    struct Method {
        const char* sdk;
        Call call;
    };
    const Method methods[] = {
        {"TolvexOneShotAutoWhiteBalance",
         [](ItolvexCOM* o, VARIANT_BOOL* r) {
             return o->OneShotAutoWhiteBalance(0x12345678, kX, kY, kWidth, kHeight, r);
         }},
        {"TolvexDigitalWhiteBalance",
         [](ItolvexCOM* o, VARIANT_BOOL* r) { return o->DigitalWhiteBalance(0x12345678, kX, kY, kWidth, kHeight, r); }},
        {"TolvexAutoRoiSet",
         [](ItolvexCOM* o, VARIANT_BOOL* r) { return o->AutoRoiSet(0x12345678, kX, kY, kWidth, kHeight, r); }},
    };
    for (const Method& m : methods) {
        // An SDK result of 0 still comes back with S_OK. The refusal shows in the VARIANT_BOOL
        // alone, so a caller has to look at both.
        for (std::uint64_t sdk_result : {1ull, 0ull}) {
            rec::reset();
            rec::set_result(m.sdk, sdk_result);
            VARIANT_BOOL result = 7;
            ASSERT_EQ(m.call(object_.get(), &result), S_OK);
            const rec::Call call = rec::last();
            EXPECT_EQ(call.name, m.sdk);
            expect_args(call, args({widened(0x12345678)}, kRectangle));
            // The SDK's number is passed on unchanged: success is 1, not VARIANT_TRUE, which is
            // -1.
            EXPECT_EQ(result, static_cast<VARIANT_BOOL>(sdk_result));
        }
    }
}

TEST_F(AdjustmentTest, WhiteBalanceFromSnapshotTranslatesTheSettings) {
    TOLVEX_SNAPSHOT_COM settings;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&settings);
    // Gives neighbouring bytes different values, 0x40, 0x41 and so on, so a field copied from the
    // wrong offset shows up. This has to come before the two assignments below, or it would
    // overwrite them.
    for (size_t i = 0; i < sizeof settings; ++i) bytes[i] = static_cast<std::uint8_t>(0x40 + i);
    // 1 and 9 differ, so the check of slot 76 can tell which of the two fields was put there.
    settings.bufferLastFrame = 1;
    settings.ulReserved1 = 9;
    // A NaN with its quiet bit, 0x00400000, clear. A detour through double would normally set that
    // bit and give 0x7FE00001, so the exact pattern arriving shows the float was never converted.
    const std::uint32_t signalling_nan = 0x7FA00001;
    float blue;
    // Copies the bits; assigning the integer to the float would convert its numeric value instead.
    std::memcpy(&blue, &signalling_nan, sizeof blue);

    VARIANT_BOOL result = 7;
    ASSERT_EQ(object_->AdjustWhiteBalanceFromSnapshot(-1, &settings, -16, 2.5f, blue, kX, kY, kWidth, kHeight, &result),
              S_OK);
    const rec::Call call = rec::last();
    EXPECT_EQ(call.name, "TolvexAdjustWhiteBalanceFromSnapshot");
    expect_args(call,
                args({widened(-1), server_record(), widened(-16), single(2.5f), {signalling_nan, 4}}, kRectangle));
    EXPECT_NE(call.arg(1).bits, pointer(&settings).bits) << "the SDK gets a translated copy";

    const rec::Bytes& sdk = call.arg(1).bytes;
    ASSERT_EQ(sdk.size(), 92u);
    // The client's structure after both assignments, for comparison by offset. The equal runs are
    // client bytes 0 to 23, 28 to 79 and from 84 on, landing at 0, 24 and 80 in the SDK's 92
    // bytes.
    const rec::Bytes client(bytes, bytes + sizeof settings);
    EXPECT_TRUE(std::equal(sdk.begin(), sdk.begin() + 24, client.begin())) << "exposure and the gains";
    EXPECT_TRUE(std::equal(sdk.begin() + 24, sdk.begin() + 76, client.begin() + 28)) << "moved down by 4";
    EXPECT_EQ(sdk.i32(76), 9) << "slot 76 takes ulReserved1; bufferLastFrame is not carried";
    EXPECT_TRUE(std::equal(sdk.begin() + 80, sdk.end(), client.begin() + 84));
    EXPECT_EQ(result, 1);

    // Clears the earlier call so that the count below covers the null case alone.
    rec::reset();
    result = 7;
    // Null settings are refused before the SDK is reached: E_POINTER comes back, no call is
    // recorded and result keeps its 7.
    EXPECT_EQ(object_->AdjustWhiteBalanceFromSnapshot(1, nullptr, 0x1000, 1, 1, 0, 0, 1, 1, &result), E_POINTER);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(rec::call_count(), 0u);
}

TEST_F(AdjustmentTest, AutoRoiGetHandsTheClientsVariablesToTheSdk) {
    long x = 5, y = 5, width = 5, height = 5;
    VARIANT_BOOL result = 7;
    ASSERT_EQ(object_->AutoRoiGet(LONG_MIN, &x, &y, &width, &height, &result), S_OK);
    rec::Call call = rec::last();
    EXPECT_EQ(call.name, "TolvexAutoRoiGet");
    expect_args(call, {widened(LONG_MIN), pointer(&x), pointer(&y), pointer(&width), pointer(&height)});
    // out holds what the recording wrote through that argument, so equality shows the value landed
    // in the client's own variable.
    EXPECT_EQ(x, call.arg(1).out.i32(0));
    EXPECT_EQ(y, call.arg(2).out.i32(0));
    EXPECT_EQ(width, call.arg(3).out.i32(0));
    EXPECT_EQ(height, call.arg(4).out.i32(0));
    EXPECT_EQ(result, 1);

    // After a failure the variables hold what the SDK left in them.
    rec::set_result("TolvexAutoRoiGet", 0);
    // With a limit of 0 the recording writes nothing. The 5s that remain show that the server does
    // not clear the variables itself when the SDK reports failure.
    rec::set_fill_limit("TolvexAutoRoiGet", 0);
    x = y = width = height = 5;
    ASSERT_EQ(object_->AutoRoiGet(1, &x, &y, &width, &height, &result), S_OK);
    EXPECT_EQ(result, 0);
    for (long value : {x, y, width, height}) EXPECT_EQ(value, 5);

    // Unlike the null settings of the snapshot method, null output pointers are not refused here;
    // they go on to the SDK as nulls and the method returns S_OK.
    ASSERT_EQ(object_->AutoRoiGet(1, nullptr, nullptr, nullptr, nullptr, &result), S_OK);
    call = rec::last();
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(call.arg(i).is_null) << "argument " << i;
}

}  // namespace
