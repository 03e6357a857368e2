// Frame conversion: handles and buffer addresses widened, the simple
// conversions' choices handed over in place, the extended conversions'
// records copied whole.

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/method_test.h"

namespace {

using test::bits32;
using test::bytes_of;
using test::ComPtr;
using test::expect_args;
using test::pointer;
using test::server_record;
using test::widened;

using SimpleMethod = decltype(&ItolvexCOM::ConvertFrameToGreyscale8);
using ExtendedMethod = decltype(&ItolvexCOM::ConvertFrameToGreyscale8Ex);

// One simple conversion and the SDK function it must reach. The five methods share one signature,
// so a single member pointer type covers them and each test body runs over the whole table.
struct Simple {
    SimpleMethod method;
    const char* sdk;
};
const Simple kSimple[] = {
    {&ItolvexCOM::ConvertFrameToGreyscale8, "TolvexConvertFrameToGreyscale8"},
    {&ItolvexCOM::ConvertFrameToGreyscale16, "TolvexConvertFrameToGreyscale16"},
    {&ItolvexCOM::ConvertFrameToRgb24, "TolvexConvertFrameToRgb24"},
    {&ItolvexCOM::ConvertFrameToRgb32, "TolvexConvertFrameToRgb32"},
    {&ItolvexCOM::ConvertFrameToRgb48, "TolvexConvertFrameToRgb48"},
};

// The same pairing for the extended conversions, which have a signature of their own and so need a
// second table.
struct Extended {
    ExtendedMethod method;
    const char* sdk;
};
const Extended kExtended[] = {
    {&ItolvexCOM::ConvertFrameToGreyscale8Ex, "TolvexConvertFrameToGreyscale8Ex"},
    {&ItolvexCOM::ConvertFrameToGreyscale16Ex, "TolvexConvertFrameToGreyscale16Ex"},
    {&ItolvexCOM::ConvertFrameToRgb24Ex, "TolvexConvertFrameToRgb24Ex"},
    {&ItolvexCOM::ConvertFrameToRgb32Ex, "TolvexConvertFrameToRgb32Ex"},
    {&ItolvexCOM::ConvertFrameToRgb48Ex, "TolvexConvertFrameToRgb48Ex"},
};

class ConversionTest : public test::MethodTest {
protected:
    // An image description with no image in it (ImageSize 0) and a Size the
    // SDK would not expect: both still reach the SDK as they are.
    static TOLVEX_IMAGE_FORMAT_COM image_format() {
        TOLVEX_IMAGE_FORMAT_COM format{1000, 640, -480, PF_FILTER, 0, {}};
        // The slots get 0x7E000000 to 0x7E000007. Each value differs, so a copy that stops short
        // or shifts a slot fails the byte comparison.
        for (int i = 0; i < 8; ++i) format.TolvexReserved[i] = 0x7E000000 + i;
        return format;
    }

    // Every field distinct; an unnamed demosaicing method, a signalling NaN hue.
    static TOLVEX_CONVERSION_PARAMS_COM options(long size) {
        // The negative zero equals 0.0f as a number and differs only in its sign bit, so only a
        // comparison of bytes can tell that it was kept.
        TOLVEX_CONVERSION_PARAMS_COM params{size, FAST, DAYLIGHT, 1, -1, 0, 1.5f, 1, 2.0f, -0.0f, 3.25f};
        const std::uint32_t nan_bits = 0x7FA00001;
        // The bits are copied in rather than assigned as a float, since floating-point handling
        // may turn a signalling NaN into a quiet one and change the pattern.
        std::memcpy(&params.Hue, &nan_bits, sizeof nan_bits);
        return params;
    }
};

TEST_F(ConversionTest, SimpleConversionsHandTheClientsChoicesOverInPlace) {
    for (const Simple& c : kSimple) {
        rec::reset();
        // The 5 needs a cast because C++ does not convert an integer to an enumeration by itself.
        TOLVEX_CONVERSION_COM choices{static_cast<TOLVEX_DEMOSAIC_METHOD>(5), IDENTITY};
        VARIANT_BOOL result = 7;
        // The parentheses around the member pointer expression are required: a function call binds
        // tighter than ->*. LONG_MIN and -2 are negative, so their widened forms carry ones in the
        // upper half, while 0x7FFFFFFF carries zeros.
        ASSERT_EQ((object_.get()->*c.method)(LONG_MIN, -2, 0x7FFFFFFF, 640, -1, PF_48, &choices, &result), S_OK);
        rec::Call call = rec::last();
        EXPECT_EQ(call.name, c.sdk);
        expect_args(call, {widened(LONG_MIN), widened(-2), widened(0x7FFFFFFF), bits32(640), bits32(-1), bits32(PF_48),
                           pointer(&choices)});
        EXPECT_EQ(call.arg(6).bytes, bytes_of(choices)) << "5 and 14 as the client set them";
        EXPECT_EQ(result, 1);

        // The server never reads the record, so a null one is the SDK's to refuse.
        rec::set_result(c.sdk, 0);
        ASSERT_EQ((object_.get()->*c.method)(1, 0, 0, 0, 0, PF_8, nullptr, &result), S_OK);
        call = rec::last();
        EXPECT_EQ(call.name, c.sdk);
        EXPECT_TRUE(call.arg(6).is_null);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(ConversionTest, ExtendedConversionsPassCopiesOfBothRecords) {
    for (const Extended& c : kExtended) {
        // Neither size is corrected or refused by the server; both must turn up unchanged in the
        // SDK's record.
        for (long size : {0L, 1000L}) {
            rec::reset();
            TOLVEX_IMAGE_FORMAT_COM format = image_format();
            TOLVEX_CONVERSION_PARAMS_COM params = options(size);
            VARIANT_BOOL result = 7;
            ASSERT_EQ((object_.get()->*c.method)(-1, 0x10000, LONG_MIN, &format, &params, &result), S_OK);
            const rec::Call call = rec::last();
            EXPECT_EQ(call.name, c.sdk);
            // The addresses of the server's own records cannot be known in advance, so
            // server_record() only holds their places here and the lines below check arguments 3
            // and 4.
            expect_args(call, {widened(-1), widened(0x10000), widened(LONG_MIN), server_record(), server_record()});
            EXPECT_FALSE(call.arg(3).is_null) << "a description without an image is still passed";
            // It takes both checks to prove a copy: a different address here, and equal bytes on
            // the next line.
            EXPECT_NE(call.arg(3).bits, pointer(&format).bits) << "the SDK gets a copy";
            EXPECT_EQ(call.arg(3).bytes, bytes_of(format));
            EXPECT_NE(call.arg(4).bits, pointer(&params).bits) << "the SDK gets a copy";
            EXPECT_EQ(call.arg(4).bytes, bytes_of(params)) << "options Size " << size;
            // Fixed offsets pin the layout the SDK reads. Comparing with bytes_of(params) alone
            // would still pass if the client's structure changed its field order, as both sides
            // would move together.
            EXPECT_EQ(call.arg(4).bytes.i32(4), 1) << "FAST";
            EXPECT_EQ(call.arg(4).bytes.i32(8), 2) << "DAYLIGHT";
            EXPECT_EQ(result, 1);
        }
        // An SDK failure is not a COM failure: the method still returns S_OK and the 0 arrives
        // through the result variable.
        rec::set_result(c.sdk, 0);
        TOLVEX_IMAGE_FORMAT_COM format = image_format();
        TOLVEX_CONVERSION_PARAMS_COM params = options(44);
        VARIANT_BOOL result = 7;
        ASSERT_EQ((object_.get()->*c.method)(1, 0, 0, &format, &params, &result), S_OK);
        EXPECT_EQ(result, 0);
    }
}

// A null record is refused by the server itself, unlike in the simple conversions, because it has
// to read the record to copy it. The result variable must keep its 7.
TEST_F(ConversionTest, ExtendedConversionsRefuseAMissingRecord) {
    TOLVEX_IMAGE_FORMAT_COM format = image_format();
    TOLVEX_CONVERSION_PARAMS_COM params = options(44);
    struct Case {
        TOLVEX_IMAGE_FORMAT_COM* format;
        TOLVEX_CONVERSION_PARAMS_COM* params;
    };
    for (const Extended& c : kExtended) {
        // Each record is missing once on its own and once together with the other, so a check on
        // only one of them would be noticed.
        for (const Case& records : {Case{nullptr, &params}, Case{&format, nullptr}, Case{nullptr, nullptr}}) {
            VARIANT_BOOL result = 7;
            EXPECT_EQ((object_.get()->*c.method)(1, 0x1000, 0x2000, records.format, records.params, &result), E_POINTER)
                << c.sdk;
            EXPECT_EQ(result, 7);
        }
    }
    // A single count after the loops covers all fifteen refused calls, five methods with three
    // cases each.
    EXPECT_EQ(rec::call_count(), 0u);
}

TEST_F(ConversionTest, Bmp24ToRgb24ReportsTheSdksAnswer) {
    for (std::uint64_t sdk_result : {1ull, 0ull}) {
        // A frame address of 0 is passed on like any other, and -4096 widens to
        // 0xFFFFFFFFFFFFF000.
        for (long frame : {0L, -4096L}) {
            rec::reset();
            rec::set_result("TolvexConvertBmp24ToRgb24", sdk_result);
            VARIANT_BOOL result = 7;
            ASSERT_EQ(object_->ConvertBmp24ToRgb24(frame, 640, -480, &result), S_OK);
            const rec::Call call = rec::last();
            EXPECT_EQ(call.name, "TolvexConvertBmp24ToRgb24");
            expect_args(call, {widened(frame), bits32(640), bits32(-480)});
            EXPECT_EQ(result, sdk_result ? 1 : 0) << "SDK result " << sdk_result;
        }
    }
    // The loop leaves a recorded call behind. Without this reset the count below would include it
    // and could not show that a null result pointer stops the method before the SDK.
    rec::reset();
    EXPECT_EQ(object_->ConvertBmp24ToRgb24(0x1000, 1, 1, nullptr), E_POINTER);
    EXPECT_EQ(rec::call_count(), 0u);
}

}  // namespace
