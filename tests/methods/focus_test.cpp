// Auto focus and lens: the run's floats unchanged with two reserved nulls
// after them, the other values as their 32 bits, progress written by the SDK.

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/method_test.h"

namespace {

using test::bits32;
using test::ComPtr;
using test::expect_args;
using test::Expected;
using test::pointer;
using test::single_bits;
using test::widened;

// Builds a float from an exact pattern, for values that a literal cannot reliably give: 0x7FA00001
// is a NaN with a chosen payload and 0x00000001 the smallest denormal.
float from_bits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The tests look for changes the server might make between client and SDK: a float altered on the
// way, a value widened wrongly, or a progress figure written by anyone but the SDK.
class FocusTest : public test::MethodTest {
protected:
};

TEST_F(FocusTest, StartPassesItsFloatsAndTwoNulls) {
    struct Case {
        // Kept as bits because comparing floats would not do: a NaN is unequal even to itself, and
        // a negative zero equals a positive one.
        std::uint32_t floats[3];
    };
    // 1.5 and two zeros; then a negative zero, a signalling NaN and a denormal.
    for (const Case& c : {Case{{0x3FC00000, 0, 0}}, Case{{0x80000000, 0x7FA00001, 0x00000001}}}) {
        rec::reset();
        VARIANT_BOOL result = 7;
        ASSERT_EQ(object_->AutoFocusStart(LONG_MIN, -1, 0, 0x7FFFFFFF, 0, from_bits(c.floats[0]),
                                          from_bits(c.floats[1]), from_bits(c.floats[2]), &result),
                  S_OK);
        const rec::Call call = rec::last();
        EXPECT_EQ(call.name, "TolvexAutoFocusStart");
        // Ten arguments are expected for the eight the client gives. The camera is widened with
        // its sign, the four integers stay 32-bit and the two nulls come last, with nothing in the
        // client's call to match them.
        expect_args(call,
                    {widened(LONG_MIN), bits32(-1), bits32(0), bits32(0x7FFFFFFF), bits32(0), single_bits(c.floats[0]),
                     single_bits(c.floats[1]), single_bits(c.floats[2]), pointer(nullptr), pointer(nullptr)});
        EXPECT_EQ(result, 1);
    }
}

TEST_F(FocusTest, ValuesPassAsTheir32Bits) {
    using Call = std::function<HRESULT(ItolvexCOM*, VARIANT_BOOL*)>;
    struct Method {
        const char* sdk;
        Call call;
        // Unlike a plain list of bits, these entries also say how each value is carried: the
        // handle -2 widened, the -1 beside it as 32 bits.
        std::vector<Expected> args;
    };
    // No run is tracked: a stop or wait without a start still reaches the SDK.
    const Method methods[] = {
        {"TolvexAutoFocusWait",
         [](ItolvexCOM* o, VARIANT_BOOL* r) { return o->AutoFocusWait(-2, -1, r); },
         {widened(-2), bits32(-1)}},
        {"TolvexAutoFocusStop", [](ItolvexCOM* o, VARIANT_BOOL* r) { return o->AutoFocusStop(-2, r); }, {widened(-2)}},
        {"TolvexInitAutoLens",
         [](ItolvexCOM* o, VARIANT_BOOL* r) { return o->InitAutoLens(LONG_MIN, 2, r); },
         {widened(LONG_MIN), bits32(2)}},
    };
    for (const Method& m : methods) {
        for (std::uint64_t sdk_result : {1ull, 0ull}) {
            rec::reset();
            // Set after the reset, so that the answer chosen for this pass is the one in force
            // when the method runs.
            rec::set_result(m.sdk, sdk_result);
            VARIANT_BOOL result = 7;
            ASSERT_EQ(m.call(object_.get(), &result), S_OK);
            const rec::Call call = rec::last();
            EXPECT_EQ(call.name, m.sdk);
            expect_args(call, m.args);
            EXPECT_EQ(result, static_cast<VARIANT_BOOL>(sdk_result));
        }
    }
}

TEST_F(FocusTest, ProgressIsWrittenByTheSdkAlone) {
    // A start value the checks can recognise: it is replaced when the SDK writes and must survive
    // when it does not.
    float progress = 7.5f;
    VARIANT_BOOL result = 7;
    ASSERT_EQ(object_->AutoFocusQueryProgress(0x7FFFFFFF, &progress, &result), S_OK);
    rec::Call call = rec::last();
    EXPECT_EQ(call.name, "TolvexAutoFocusQueryProgress");
    expect_args(call, {widened(0x7FFFFFFF), pointer(&progress)});
    // The expected value is what the recorder says it wrote, so the test depends on no fixed
    // number.
    EXPECT_EQ(progress, call.arg(1).out.f32(0));
    EXPECT_EQ(result, 1);

    rec::set_result("TolvexAutoFocusQueryProgress", 0);
    rec::set_fill_limit("TolvexAutoFocusQueryProgress", 0);
    // The successful call above overwrote the marker, so it is set again before the failing one.
    progress = 7.5f;
    ASSERT_EQ(object_->AutoFocusQueryProgress(1, &progress, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(progress, 7.5f) << "the server writes nothing there itself";

    // A null progress pointer is not refused: the call returns S_OK and the SDK receives the null.
    ASSERT_EQ(object_->AutoFocusQueryProgress(1, nullptr, &result), S_OK);
    EXPECT_TRUE(rec::last().arg(1).is_null);
}

}  // namespace
