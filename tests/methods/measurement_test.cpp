// Intensity measurement, high-resolution build and saving: the image
// description's null rule, the copied frame format with its reserved nulls,
// and file names passed as the client's own text.

#include <windows.h>
#include <oleauto.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/method_test.h"

namespace {

using test::bits32;
using test::Bstr;
using test::bytes_of;
using test::ComPtr;
using test::expect_args;
using test::Expected;
using test::pointer;
using test::server_record;
using test::widened;

// A string the client allocated, freed with the test.
class MeasurementTest : public test::MethodTest {
protected:
    // The five measurements, each where the client keeps it.
    struct Intensities {
        // All five start at 7.5, so a variable the SDK did not write can be recognised afterwards.
        float overall = 7.5f, red = 7.5f, green1 = 7.5f, green2 = 7.5f, blue = 7.5f;
    };

    // Takes the variables by reference because their addresses are what is tested: the caller
    // compares them with the pointers the SDK received. The other arguments are fixed, which
    // leaves the description as the only input that varies.
    HRESULT measure(TOLVEX_IMAGE_FORMAT_COM* format, Intensities& out, VARIANT_BOOL* result) {
        return object_->GetImageIntensity(LONG_MIN, -64, format, -1, 0, 0x7FFFFFFF, 480, &out.overall, &out.red,
                                          &out.green1, &out.green2, &out.blue, result);
    }
};

TEST_F(MeasurementTest, IntensityGetsADescriptionOnlyWhenItDescribesAnImage) {
    // The size is that of a full image, 640 * 480 * 3 = 921600, and the reserved values all differ
    // so that the copy can be compared to its last byte.
    TOLVEX_IMAGE_FORMAT_COM described{52, 640, 480, PF_24, 921600, {1, 2, 3, 4, 5, 6, 7, 8}};
    TOLVEX_IMAGE_FORMAT_COM no_image = described;
    // Differs from the record above in this field alone, so the null the SDK receives can be due
    // to nothing else.
    no_image.ImageSize = 0;
    TOLVEX_IMAGE_FORMAT_COM only_size{};
    // The opposite case: everything but the size is zero, and the record must still be passed.
    // Together the two show that ImageSize alone decides, and that any consistency with width and
    // height is not checked.
    only_size.ImageSize = 1;
    struct Case {
        const char* name;
        TOLVEX_IMAGE_FORMAT_COM* format;
        bool copied;
    };
    for (const Case& c : {Case{"described", &described, true}, Case{"ImageSize 0", &no_image, false},
                          Case{"ImageSize 1, rest 0", &only_size, true}, Case{"null", nullptr, false}}) {
        rec::reset();
        // Created anew in each pass, so values written in one case cannot satisfy the next.
        Intensities out;
        VARIANT_BOOL result = 7;
        ASSERT_EQ(measure(c.format, out, &result), S_OK) << c.name;
        const rec::Call call = rec::last();
        EXPECT_EQ(call.name, "TolvexGetImageIntensity");
        // The third place is a copy or a null depending on the case, so it is only held open here
        // and checked below.
        expect_args(call, {widened(LONG_MIN), widened(-64), server_record(), bits32(-1), bits32(0), bits32(0x7FFFFFFF),
                           bits32(480), pointer(&out.overall), pointer(&out.red), pointer(&out.green1),
                           pointer(&out.green2), pointer(&out.blue)});
        if (c.copied) {
            EXPECT_NE(call.arg(2).bits, pointer(c.format).bits) << c.name << ": the SDK gets a copy";
            EXPECT_EQ(call.arg(2).bytes, bytes_of(*c.format)) << c.name;
        } else {
            EXPECT_TRUE(call.arg(2).is_null) << c.name;
        }
        // The SDK writes the measurements straight into the client's variables.
        const float* written[] = {&out.overall, &out.red, &out.green1, &out.green2, &out.blue};
        // The five pointers are arguments 7 to 11, after the camera, the address, the description
        // and four integers.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(*written[i], call.arg(7 + i).out.f32(0)) << c.name << " value " << i;
        EXPECT_EQ(result, 1);
    }
}

TEST_F(MeasurementTest, FailedIntensityLeavesTheClientsVariablesToTheSdk) {
    rec::set_result("TolvexGetImageIntensity", 0);
    // Nothing is written by the recording SDK under this limit, so a changed variable would have
    // to be the server's doing.
    rec::set_fill_limit("TolvexGetImageIntensity", 0);
    Intensities out;
    VARIANT_BOOL result = 7;
    ASSERT_EQ(measure(nullptr, out, &result), S_OK);
    EXPECT_EQ(result, 0);
    for (float value : {out.overall, out.red, out.green1, out.green2, out.blue}) EXPECT_EQ(value, 7.5f);

    // Null result pointers are the SDK's to answer for.
    ASSERT_EQ(
        object_->GetImageIntensity(1, 0, nullptr, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, &result),
        S_OK);
    const rec::Call call = rec::last();
    for (int i = 7; i < 12; ++i) EXPECT_TRUE(call.arg(i).is_null) << "argument " << i;
}

TEST_F(MeasurementTest, HighResBuildCopiesTheFrameFormatAndPassesTwoNulls) {
    // Negative numbers and numbers above 32767 are mixed in, so a copy that converts fields
    // instead of carrying their bytes has a chance to show.
    TOLVEX_FRAME_FORMAT_COM format{-8, 16, -640, 480, PF_16, 40000, 0xFFFF, 2, 0x8001};
    // The 3 is given as a bare number beside two named modes and must arrive like them, as its 32
    // bits.
    for (DP_PROC_T_COM mode : {X6, IMG9B, static_cast<DP_PROC_T_COM>(3)}) {
        rec::reset();
        VARIANT_BOOL result = 7;
        ASSERT_EQ(object_->BuildHighResImageEx(-2, &format, LONG_MIN, mode, &result), S_OK);
        const rec::Call call = rec::last();
        EXPECT_EQ(call.name, "TolvexBuildHighResImageEx");
        expect_args(
            call, {widened(-2), server_record(), widened(LONG_MIN), bits32(mode), pointer(nullptr), pointer(nullptr)});
        // Different address and equal bytes together show a complete copy, not the client's own
        // record.
        EXPECT_NE(call.arg(1).bits, pointer(&format).bits) << "the SDK gets a copy";
        EXPECT_EQ(call.arg(1).bytes, bytes_of(format));
        EXPECT_EQ(result, 1);
    }
    // Clears the calls of the loop, so the count of 0 shows that a missing frame format is refused
    // before the SDK is reached. The result keeps its 7.
    rec::reset();
    VARIANT_BOOL result = 7;
    EXPECT_EQ(object_->BuildHighResImageEx(1, nullptr, 0x1000, X2, &result), E_POINTER);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(rec::call_count(), 0u);
}

TEST_F(MeasurementTest, SavingPassesTheFileNameAsTheClientsOwnText) {
    // Characters no ANSI code page holds, a surrogate pair among them.
    const wchar_t* const text = L"\u6f22\u5b57-caf\u00e9-\U0001F4F7.tif";
    struct Case {
        // The two ways of saving differ in the SDK function and in a leading camera argument, so
        // the rest of the expected list is written once in the loop.
        const char* sdk;
        std::vector<Expected> camera;  // what comes before the width, if anything
        std::function<HRESULT(ItolvexCOM*, BSTR, VARIANT_BOOL*)> save;
    };
    const Case cases[] = {
        {"TolvexSaveImageW",
         {},
         [](ItolvexCOM* o, BSTR name, VARIANT_BOOL* r) { return o->SaveImage(1280, -1, PF_YUV422, -16, name, r); }},
        {"TolvexSaveImageWEx",
         {widened(0x80000001)},
         [](ItolvexCOM* o, BSTR name, VARIANT_BOOL* r) {
             // The constant is above the largest 32-bit long and becomes negative on the way in,
             // so the SDK should see 0xFFFFFFFF80000001.
             return o->SaveImageEx(0x80000001, 1280, -1, PF_YUV422, -16, name, r);
         }},
    };
    for (const Case& c : cases) {
        const Bstr name(text);
        for (BSTR file_name : {name.get(), static_cast<BSTR>(nullptr)}) {
            rec::reset();
            // The answer follows the case, 1 with a name and 0 without, which checks that both are
            // reported. A null name is no COM error: the call still returns S_OK.
            rec::set_result(c.sdk, file_name ? 1 : 0);
            VARIANT_BOOL result = 7;
            ASSERT_EQ(c.save(object_.get(), file_name, &result), S_OK);
            const rec::Call call = rec::last();
            EXPECT_EQ(call.name, c.sdk);
            std::vector<Expected> expected = c.camera;
            // The common arguments go after the camera, if there is one, giving a list of five or
            // six.
            expected.insert(expected.end(),
                            {bits32(1280), bits32(-1), bits32(PF_YUV422), widened(-16), pointer(file_name)});
            expect_args(call, expected);
            // The name is last in both lists, at index 4 without a camera and 5 with one, so it is
            // found from the length.
            const rec::Arg& name_arg = call.arg(expected.size() - 1);
            if (file_name) {
                // The pointer was already compared in expect_args; this also compares the text the
                // SDK reads there. U+1F4F7 takes two UTF-16 units, and both must be intact.
                EXPECT_EQ(name_arg.wtext, std::wstring(text)) << "its UTF-16 text, unconverted";
            } else {
                EXPECT_TRUE(name_arg.is_null);
            }
            EXPECT_EQ(result, file_name ? 1 : 0);
        }
    }
}

}  // namespace
