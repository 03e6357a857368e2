// Properties, formats and frame rates: values and flag words as the SDK
// takes them, outputs passed through or copied, and the two enumerations the
// server derives from a property's float.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/method_test.h"

namespace {

using test::bits_of;
using test::bytes_of;
using test::ComPtr;
using test::pointer;

// Drives the COM object's property, format and frame-rate methods against a recording SDK and
// checks both sides of the call. A test programs the recorder by SDK function name and zero-based
// argument index, calls the method through object_, then compares rec::last() with its own
// variables. Comparing addresses tells an output passed straight through from one the server
// receives in its own storage and copies. An SDK failure arrives in the boolean result while the
// HRESULT stays S_OK; E_POINTER means the server refused a pointer before calling the SDK. The
// recorder keeps its state between the steps of a test, so a zero call count is meaningful only
// from the last reset on.
constexpr long kUntouched = 0x5A5A5A5A;
constexpr long kCamera = -2;  // reaches the SDK as 0xFFFFFFFFFFFFFFFE
constexpr std::uint64_t kWideCamera = 0xFFFFFFFFFFFFFFFEull;

// Overloads the pointer version from the test namespace for floats. Comparing bit patterns is
// stricter than comparing values: a NaN never equals itself, and -0.0f equals 0.0f although the
// sign bit differs.
std::uint32_t bits_of(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
class PropertiesTest : public test::MethodTest {
protected:
};

TEST_F(PropertiesTest, SetPropertyPassesNumberValueAndFlagsUnchanged) {
    struct Case {
        long property;
        float value;
        std::uint32_t flags;
    };
    // The values are ones a conversion on the way would damage: a denormal could be flushed to
    // zero, -0.0f could lose its sign, and a NaN or an unlisted property number would fail a range
    // check if the server had one.
    const Case cases[] = {
        {7, 0.5f, 0x44000000u},                                      // AUTO | USE_FOR_SNAPSHOTS; unlisted property
        {JPEG_QUALITY, 1e-40f, 0x80000001u},                         // USE | RED; a denormal
        {GAIN_CYAN, -0.0f, 0},                                       // the same value as GAIN_BLUE
        {-1, std::numeric_limits<float>::quiet_NaN(), 0xFFFFFFFFu},  // nothing is tested
    };
    for (const Case& c : cases) {
        VARIANT_BOOL result = 0;
        ASSERT_EQ(object_->SetProperty(kCamera, static_cast<TOLVEX_PROPERTY>(c.property), c.value,
                                       static_cast<TOLVEX_PROP_FLAG>(c.flags), &result),
                  S_OK);
        const rec::Call call = rec::last();
        EXPECT_EQ(call.name, "TolvexSetProperty");
        EXPECT_EQ(call.arg(0).bits, kWideCamera);
        // The property stays a 32-bit argument, unlike the camera handle, which is widened to 64
        // bits. For the case with property -1 the width shows that no sign extension took place.
        EXPECT_EQ(call.arg(1).width, 4);
        EXPECT_EQ(call.arg(1).i32(), c.property);
        EXPECT_EQ(call.arg(2).u32(), bits_of(c.value)) << "property " << c.property;
        EXPECT_EQ(call.arg(3).u32(), c.flags);
        EXPECT_EQ(result, 1);
    }
}

TEST_F(PropertiesTest, PropertyOutputsGoStraightToTheClientsVariables) {
    // Index 2 counts from zero through the SDK's arguments: camera, property, value, flags.
    rec::set_output("TolvexGetProperty", 2, 1.0f);
    float value = 0;
    long flags = kUntouched;
    VARIANT_BOOL result = 0;
    ASSERT_EQ(object_->GetProperty(kCamera, FLIPPING, &value, &flags, &result), S_OK);
    rec::Call call = rec::last();
    EXPECT_EQ(call.arg(0).bits, kWideCamera);
    EXPECT_EQ(call.arg(1).i32(), 66);
    EXPECT_EQ(call.arg(2).bits, bits_of(&value));
    EXPECT_EQ(call.arg(3).bits, bits_of(&flags));
    EXPECT_EQ(value, 1.0f) << "a property's value stays a float";
    // The flag word was not programmed, so it is compared with what the recorder says it wrote
    // rather than with a fixed number.
    EXPECT_EQ(flags, call.arg(3).out.i32(0));
    EXPECT_EQ(result, 1);

    float minimum = 0, maximum = 0, default_value = 0;
    // A result of 0 does not keep the recorder from filling the outputs, so the values checked
    // below also show that the server leaves them in place after a failure.
    rec::set_result("TolvexPropertyRange", 0);
    ASSERT_EQ(object_->PropertyRange(3, GAIN, &minimum, &maximum, &default_value, &flags, &result), S_OK);
    call = rec::last();
    EXPECT_EQ(call.arg(1).i32(), 40);
    const void* outputs[] = {&minimum, &maximum, &default_value, &flags};
    // Outputs 0 to 3 are SDK arguments 2 to 5, after the camera and the property. The unprogrammed
    // values differ by argument, 2000.25 for argument 2 and 4000.25 for argument 4, so swapped
    // pointers would show in the numbers as well.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(call.arg(2 + i).bits, bits_of(outputs[i])) << "output " << i;
    EXPECT_EQ(minimum, 2000.25f);
    EXPECT_EQ(default_value, 4000.25f);
    EXPECT_EQ(result, 0);

    // Outputs the server only hands on are the SDK's to refuse, null included.
    ASSERT_EQ(object_->GetProperty(kCamera, GAIN, nullptr, nullptr, &result), S_OK);
    EXPECT_TRUE(rec::last().arg(2).is_null);
    EXPECT_TRUE(rec::last().arg(3).is_null);
}

// GetColorFormat and GetFlipping read a property's float into a 32-bit
// enumeration, by truncation towards zero, and only when the SDK succeeded.
using EnumeratedQuery = std::function<HRESULT(ItolvexCOM&, long* value, long* flags, VARIANT_BOOL*)>;
// Pairs a method with the property number it has to ask the SDK for, so that one test body can run
// both enumerations. The name serves only the failure messages.
struct EnumeratedProperty {
    const char* name;
    long property;
    EnumeratedQuery query;
};
const EnumeratedProperty kEnumerated[] = {
    {"GetColorFormat", 80,
     [](ItolvexCOM& o, long* v, long* f, VARIANT_BOOL* r) {
         // The cast lets a plain long stand behind either enumeration type, which works because
         // both are 32 bits wide here. It also lets the variable start as kUntouched, which is not
         // meant as an enumeration value.
         return o.GetColorFormat(kCamera, reinterpret_cast<TOLVEX_COLOR_FORMAT*>(v), f, r);
     }},
    {"GetFlipping", 66,
     [](ItolvexCOM& o, long* v, long* f, VARIANT_BOOL* r) {
         return o.GetFlipping(kCamera, reinterpret_cast<TOLVEX_FLIPPING*>(v), f, r);
     }},
};

// Runs each reported float through both methods, even where the expected constant belongs to only
// one of them: GetFlipping also has to return 9 for 9.0f. The server converts the number and does
// not check it against the enumeration.
TEST_F(PropertiesTest, EnumerationsAreTheReportedFloatTruncated) {
    struct Case {
        float reported;
        long expected;
    };
    // 8.99f separates truncation from rounding, which would give 9, and -1.5f separates it from
    // flooring, which would give -2. -2147483648.0f converts exactly, so its result cannot be told
    // from that of the out-of-range inputs; C++ itself defines no result for those.
    const Case cases[] = {
        {9.0f, CF_BAYER_GRBG},
        {0.0f, 0},
        {3.0f, FLIPPING_XY},
        {8.99f, 8},
        {-1.5f, -1},  // towards zero, not down
        {-2147483648.0f, LONG_MIN},
        {3e9f, LONG_MIN},  // out of range, and NaN below: what the processor's conversion gives
        {std::numeric_limits<float>::quiet_NaN(), LONG_MIN},
    };
    for (const EnumeratedProperty& method : kEnumerated) {
        for (const Case& c : cases) {
            rec::reset();
            rec::set_output("TolvexGetProperty", 2, c.reported);
            long value = kUntouched, flags = kUntouched;
            VARIANT_BOOL result = 0;
            ASSERT_EQ(method.query(*object_.get(), &value, &flags, &result), S_OK);
            const rec::Call call = rec::last();
            EXPECT_EQ(call.name, "TolvexGetProperty");
            EXPECT_EQ(call.arg(0).bits, kWideCamera);
            EXPECT_EQ(call.arg(1).i32(), method.property);
            // A float and a long have the same size, so passing the client's pointer on would go
            // unnoticed by the SDK but leave raw float bits in the enumeration: 9.0f would read as
            // 0x41100000, or 1091567616.
            EXPECT_NE(call.arg(2).bits, bits_of(&value)) << "the float is the server's own";
            EXPECT_EQ(call.arg(3).bits, bits_of(&flags)) << "the flag word goes straight to the client";
            EXPECT_EQ(value, c.expected) << method.name << " reported " << c.reported;
            EXPECT_EQ(flags, call.arg(3).out.i32(0));
            EXPECT_EQ(result, 1);
        }
    }
}

// Covers the two ways no enumeration is written: the SDK reports failure, or the client gives no
// place for it. In the first the method still returns S_OK and only the boolean says 0.
TEST_F(PropertiesTest, EnumerationIsLeftAloneWhenTheSdkFails) {
    for (const EnumeratedProperty& method : kEnumerated) {
        rec::reset();
        rec::set_result("TolvexGetProperty", 0);
        long value = kUntouched, flags = kUntouched;
        // Starts at 1 so that the 0 expected below must have been written by the call.
        VARIANT_BOOL result = 1;
        ASSERT_EQ(method.query(*object_.get(), &value, &flags, &result), S_OK);
        EXPECT_EQ(value, kUntouched) << method.name;
        EXPECT_EQ(flags, rec::last().arg(3).out.i32(0)) << "what the SDK wrote still reaches the client";
        EXPECT_EQ(result, 0);

        // The enumeration is the server's to write; the flags only the SDK's.
        rec::reset();
        EXPECT_EQ(method.query(*object_.get(), nullptr, &flags, &result), E_POINTER) << method.name;
        EXPECT_EQ(rec::call_count(), 0u);
        ASSERT_EQ(method.query(*object_.get(), &value, nullptr, &result), S_OK);
        EXPECT_TRUE(rec::last().arg(3).is_null);
    }
}

// A frame format whose every field is one the server must not touch: negative
// geometry, 16-bit values above 32767.
TOLVEX_FRAME_FORMAT_COM unusual_format() { return {-5, 7, -640, 480, PF_48, 40000, 0xFFFF, 0x8001, 2}; }

TEST_F(PropertiesTest, GetFormatCopiesTheSdkRecordAfterEveryCall) {
    const TOLVEX_FRAME_FORMAT_COM reported = unusual_format();
    // Unlike the enumerations, the record is copied back on success and on failure alike, so both
    // SDK results must give the same bytes.
    for (std::uint64_t sdk_result : {1, 0}) {
        rec::reset();
        rec::set_result("TolvexGetFormat", sdk_result);
        rec::set_output("TolvexGetFormat", 1, reported);
        TOLVEX_FRAME_FORMAT_COM format{};
        float rate = 0;
        // 7 is neither of the two results, so a boolean left unwritten would fail the comparison.
        VARIANT_BOOL result = 7;
        ASSERT_EQ(object_->GetFormat(kCamera, &format, &rate, &result), S_OK);
        const rec::Call call = rec::last();
        EXPECT_EQ(call.arg(0).bits, kWideCamera);
        EXPECT_NE(call.arg(1).bits, bits_of(&format)) << "the SDK fills a record of the server's";
        // bytes holds the record as it was when the SDK was entered, before the programmed output
        // was written into it; that is why it can be all zero while the client ends up with the
        // reported format.
        EXPECT_EQ(call.arg(1).bytes, rec::Bytes(28, 0)) << "zeroed, so no server memory reaches the client";
        EXPECT_EQ(bytes_of(format), bytes_of(reported)) << "SDK result " << sdk_result;
        EXPECT_EQ(call.arg(2).bits, bits_of(&rate));
        EXPECT_EQ(rate, 2000.25f);
        EXPECT_EQ(result, static_cast<VARIANT_BOOL>(sdk_result));

        long width = kUntouched, height = kUntouched;
        // Built on the same SDK function, so the result and record programmed above apply to this
        // second call too. Both dimensions, -640 and 480, have to arrive with their sign, and also
        // when the SDK reports failure.
        ASSERT_EQ(object_->GetResolutionSize(kCamera, &width, &height, &result), S_OK);
        const rec::Call size_call = rec::last();
        EXPECT_EQ(size_call.name, "TolvexGetFormat");
        EXPECT_FALSE(size_call.arg(2).is_null) << "the frame rate goes to a variable of the server's";
        EXPECT_EQ(width, format.width);
        EXPECT_EQ(height, format.height);
        EXPECT_EQ(result, static_cast<VARIANT_BOOL>(sdk_result));
    }

    VARIANT_BOOL result = 0;
    TOLVEX_FRAME_FORMAT_COM format{};
    long width = 0;
    ASSERT_EQ(object_->GetFormat(kCamera, &format, nullptr, &result), S_OK);
    EXPECT_TRUE(rec::last().arg(2).is_null) << "the client's rate pointer is the SDK's to answer for";
    // The successful call just above is in the record; without this reset the count of zero for
    // the three refusals could not hold.
    rec::reset();
    EXPECT_EQ(object_->GetFormat(kCamera, nullptr, nullptr, &result), E_POINTER);
    EXPECT_EQ(object_->GetResolutionSize(kCamera, &width, nullptr, &result), E_POINTER);
    EXPECT_EQ(object_->GetResolutionSize(kCamera, nullptr, &width, &result), E_POINTER);
    EXPECT_EQ(rec::call_count(), 0u);
}

// The camera here is the largest positive 32-bit value, whose upper half must stay zero when
// widened, the counterpart to the negative handle used in other tests.
TEST_F(PropertiesTest, SetFormatHandsTheSdkACopy) {
    TOLVEX_FRAME_FORMAT_COM format = unusual_format();
    VARIANT_BOOL result = 0;
    ASSERT_EQ(object_->SetFormat(0x7FFFFFFF, &format, 29.97f, &result), S_OK);
    const rec::Call call = rec::last();
    EXPECT_EQ(call.arg(0).bits, 0x7FFFFFFFull);
    EXPECT_NE(call.arg(1).bits, bits_of(&format));
    EXPECT_EQ(call.arg(1).bytes, bytes_of(format));
    EXPECT_EQ(call.arg(2).u32(), bits_of(29.97f));
    // Compares with a freshly built record, since format itself is what the call could have
    // changed.
    EXPECT_EQ(bytes_of(format), bytes_of(unusual_format()));
    EXPECT_EQ(result, 1);

    rec::reset();
    EXPECT_EQ(object_->SetFormat(1, nullptr, 1.0f, &result), E_POINTER);
    EXPECT_EQ(rec::call_count(), 0u);
}

TEST_F(PropertiesTest, ImageFormatQueriesAskWithSize52AndCopyBackWhateverTheSdkLeft) {
    using Query = std::function<HRESULT(ItolvexCOM&, TOLVEX_IMAGE_FORMAT_COM*, VARIANT_BOOL*)>;
    struct Method {
        const char* sdk_function;
        Query query;
    };
    const Method methods[] = {
        {"TolvexGetVideoImageFormat", [](ItolvexCOM& o, TOLVEX_IMAGE_FORMAT_COM* f,
                                         VARIANT_BOOL* r) { return o.GetVideoImageFormat(kCamera, f, r); }},
        {"TolvexGetStillImageFormat", [](ItolvexCOM& o, TOLVEX_IMAGE_FORMAT_COM* f,
                                         VARIANT_BOOL* r) { return o.GetStillImageFormat(kCamera, f, r); }},
    };
    for (const Method& method : methods) {
        // When the SDK fills nothing, the copy back still happens, and the client receives the
        // server's own request: Size 52 and zeros in place of its 0x5A bytes.
        for (bool fills : {true, false}) {
            rec::reset();
            if (!fills) {
                rec::set_result(method.sdk_function, 0);
                rec::set_fill_limit(method.sdk_function, 0);
            }
            TOLVEX_IMAGE_FORMAT_COM format;
            // A nonzero pattern in the client's record exposes any byte that leaks into the
            // request or survives the copy back; a zeroed record would hide both.
            std::memset(&format, 0x5A, sizeof format);
            format.Size = 1000;
            VARIANT_BOOL result = 7;
            ASSERT_EQ(method.query(*object_.get(), &format, &result), S_OK);
            const rec::Call call = rec::last();
            EXPECT_EQ(call.name, method.sdk_function);
            EXPECT_EQ(call.arg(0).bits, kWideCamera);
            EXPECT_NE(call.arg(1).bits, bits_of(&format));
            // The expected request is 52 bytes long with Size in the first four, least significant
            // byte first, so setting byte 0 to 52 is enough.
            rec::Bytes asked(52, 0);
            asked[0] = 52;
            EXPECT_EQ(call.arg(1).bytes, asked) << "Size says 52 whatever the client's record held";
            EXPECT_EQ(bytes_of(format), fills ? call.arg(1).out : asked) << method.sdk_function;
            EXPECT_EQ(result, fills ? 1 : 0);
        }
        rec::reset();
        VARIANT_BOOL result = 0;
        EXPECT_EQ(method.query(*object_.get(), nullptr, &result), E_POINTER);
        EXPECT_EQ(rec::call_count(), 0u);
    }
}

TEST_F(PropertiesTest, FrameRateCountIsTheSdksNumberAndTheArrayIsTheClients) {
    // 12 would become 1 if the count were treated as a boolean, and 0xFFFFFFFF reaches the
    // client's signed long as -1.
    for (std::uint64_t number : {0ull, 12ull, 0xFFFFFFFFull}) {
        rec::set_result("TolvexEnumAvailableFrameRates", number);
        float rates[3] = {-1, -1, -1};
        long returned = 99;
        ASSERT_EQ(object_->EnumAvailableFrameRates(kCamera, 0, rates, &returned), S_OK);
        const rec::Call call = rec::last();
        EXPECT_EQ(call.arg(0).bits, kWideCamera);
        EXPECT_EQ(call.arg(1).i32(), 0);
        EXPECT_EQ(call.arg(2).bits, bits_of(rates));
        // The cast to 32 bits comes first because -1 widened directly would be 0xFFFFFFFFFFFFFFFF
        // and not match 0xFFFFFFFF.
        EXPECT_EQ(static_cast<std::uint32_t>(returned), number) << "a number, not a boolean";
        // With a capacity of 0 the array must stay as it was, whatever count the SDK returns.
        EXPECT_EQ(rates[0], -1.0f);
    }
    // One element more than the capacity of 3 passed below; the last keeps its -1 and so marks the
    // end of what may be written.
    float rates[4] = {-1, -1, -1, -1};
    long returned = 0;
    ASSERT_EQ(object_->EnumAvailableFrameRates(kCamera, 3, rates, &returned), S_OK);
    EXPECT_EQ(rates[0], 2000.25f);
    EXPECT_EQ(rates[2], 2002.25f);
    EXPECT_EQ(rates[3], -1.0f);
    ASSERT_EQ(object_->EnumAvailableFrameRates(kCamera, 3, nullptr, &returned), S_OK);
    EXPECT_TRUE(rec::last().arg(2).is_null);
}

// Neither output is programmed. Matching addresses show that the SDK wrote into the client's
// variable, and the recorder's own copy of the output supplies the expected value.
TEST_F(PropertiesTest, CountAndPixelFormatAreWrittenStraightIntoTheClientsVariables) {
    long depth = kUntouched;
    TOLVEX_PIXEL_FORMAT pixel_format = PF_8;
    VARIANT_BOOL result = 0;
    ASSERT_EQ(object_->GetTruePixelDepth(kCamera, &depth, &result), S_OK);
    rec::Call call = rec::last();
    EXPECT_EQ(call.arg(0).bits, kWideCamera);
    EXPECT_EQ(call.arg(1).bits, bits_of(&depth));
    EXPECT_EQ(depth, call.arg(1).out.i32(0));

    ASSERT_EQ(object_->QueryRgbPreviewPixelFormat(kCamera, &pixel_format, &result), S_OK);
    call = rec::last();
    EXPECT_EQ(call.name, "TolvexQueryRgbPreviewPixelFormat");
    EXPECT_EQ(call.arg(1).bits, bits_of(&pixel_format));
    EXPECT_EQ(static_cast<long>(pixel_format), call.arg(1).out.i32(0));
    EXPECT_EQ(result, 1);
}

TEST_F(PropertiesTest, NullResultIsRefusedBeforeAnySdkCall) {
    float value = 0;
    long number = 0;
    TOLVEX_FRAME_FORMAT_COM format{};
    TOLVEX_IMAGE_FORMAT_COM image{};
    TOLVEX_PIXEL_FORMAT pixel_format{};
    TOLVEX_COLOR_FORMAT colour{};
    TOLVEX_FLIPPING flipping{};
    // The other pointers are valid in each call, so E_POINTER can only come from the missing
    // result. Sharing value and number between several outputs is harmless, since nothing is
    // written.
    const std::function<HRESULT(ItolvexCOM&)> calls[] = {
        [&](ItolvexCOM& o) { return o.GetProperty(1, GAIN, &value, &number, nullptr); },
        [&](ItolvexCOM& o) { return o.SetProperty(1, GAIN, 1.0f, USE, nullptr); },
        [&](ItolvexCOM& o) { return o.PropertyRange(1, GAIN, &value, &value, &value, &number, nullptr); },
        [&](ItolvexCOM& o) { return o.GetColorFormat(1, &colour, &number, nullptr); },
        [&](ItolvexCOM& o) { return o.GetFlipping(1, &flipping, &number, nullptr); },
        [&](ItolvexCOM& o) { return o.GetFormat(1, &format, &value, nullptr); },
        [&](ItolvexCOM& o) { return o.SetFormat(1, &format, 1.0f, nullptr); },
        [&](ItolvexCOM& o) { return o.GetResolutionSize(1, &number, &number, nullptr); },
        [&](ItolvexCOM& o) { return o.EnumAvailableFrameRates(1, 1, &value, nullptr); },
        [&](ItolvexCOM& o) { return o.GetVideoImageFormat(1, &image, nullptr); },
        [&](ItolvexCOM& o) { return o.GetStillImageFormat(1, &image, nullptr); },
        [&](ItolvexCOM& o) { return o.GetTruePixelDepth(1, &number, nullptr); },
        [&](ItolvexCOM& o) { return o.QueryRgbPreviewPixelFormat(1, &pixel_format, nullptr); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](*object_.get()), E_POINTER) << "method " << i;
    // One count covers all the calls above. No reset precedes them, so the test relies on the
    // fixture starting with an empty record.
    EXPECT_EQ(rec::call_count(), 0u);
}

}  // namespace
