// AVI preview and conversion: handles, 64-bit times and counts, and file
// names as the client's own UTF-16 text.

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

using test::bits_of;
using test::Bstr;
using test::ComPtr;

// The top bit is set, so as a 32-bit long this handle is negative. A small positive handle would
// look the same whether widened with or without its sign.
constexpr long kAvi = static_cast<long>(0x80000005);
// kAvi after sign extension to 64 bits; zero extension would give 0x0000000080000005 instead.
constexpr std::uint64_t kWideAvi = 0xFFFFFFFF80000005ull;

class AviTest : public test::MethodTest {
protected:
};

// Each row names the SDK function, calls the method and lists the arguments the SDK should see as
// 64-bit values. Pointers are listed by address, so passing a temporary in place of the client's
// variable would fail.
TEST_F(AviTest, EachMethodMakesItsOneSdkCall) {
    // These variables have to outlive expect_rows: the rows hold their addresses, and the lambdas
    // capture them by reference.
    __int64 t[4] = {};
    __int64 count = 0;
    float rate = 0;
    long format[4] = {};
    Bstr output(L"C:\\out\\std.avi"), input(L"C:\\in\\raw.avi");
    const std::vector<test::SdkCallRow> rows = {
        {"TolvexPreviewAVIClose",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.PreviewAVIClose(kAvi, r); },
         {kWideAvi}},
        {"TolvexPreviewAVIControl",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.PreviewAVIControl(kAvi, START_AVI, 0x00020010, r); },
         {kWideAvi, 1, 0x00020010}},
        // Commands outside the enumeration are the SDK's to refuse.
        {"TolvexPreviewAVIControl",
         [](ItolvexCOM& o, VARIANT_BOOL* r) {
             return o.PreviewAVIControl(-1, static_cast<TOLVEX_STREAMINGAVI_MODE>(7), static_cast<long>(0x80000100), r);
         },
         {0xFFFFFFFFFFFFFFFFull, 7, 0xFFFFFFFF80000100ull}},
        {"TolvexPreviewAVIGetDuration",
         [&](ItolvexCOM& o, VARIANT_BOOL* r) { return o.PreviewAVIGetDuration(kAvi, &t[0], &t[1], &t[2], &t[3], r); },
         {kWideAvi, bits_of(&t[0]), bits_of(&t[1]), bits_of(&t[2]), bits_of(&t[3])}},
        {"TolvexPreviewAVIGetPositionTime",
         [&](ItolvexCOM& o, VARIANT_BOOL* r) {
             // The pointers go in reverse order here, from t[3] to t[0], so the expected list
             // differs from that of the duration row above.
             return o.PreviewAVIGetPositionTime(kAvi, &t[3], &t[2], &t[1], &t[0], r);
         },
         {kWideAvi, bits_of(&t[3]), bits_of(&t[2]), bits_of(&t[1]), bits_of(&t[0])}},
        {"TolvexPreviewAVIGetFrameCount",
         [&](ItolvexCOM& o, VARIANT_BOOL* r) { return o.PreviewAVIGetFrameCount(kAvi, &count, r); },
         {kWideAvi, bits_of(&count)}},
        {"TolvexPreviewAVIGetPositionFrame",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.PreviewAVIGetPositionFrame(kAvi, nullptr, r); },
         {kWideAvi, 0}},
        {"TolvexPreviewAVIGetFrameRate",
         [&](ItolvexCOM& o, VARIANT_BOOL* r) { return o.PreviewAVIGetFrameRate(kAvi, &rate, r); },
         {kWideAvi, bits_of(&rate)}},
        {"TolvexPreviewAVIGetFormat",
         [&](ItolvexCOM& o, VARIANT_BOOL* r) {
             return o.PreviewAVIGetFormat(kAvi, &format[0], &format[1], &format[2], &format[3], r);
         },
         {kWideAvi, bits_of(&format[0]), bits_of(&format[1]), bits_of(&format[2]), bits_of(&format[3])}},
        // Each part of a time goes as it is: 75 seconds are not carried into
        // the minutes, nor 1500 milliseconds into the seconds.
        {"TolvexPreviewAVISetPositionTime",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.PreviewAVISetPositionTime(kAvi, 0, 75, 1500, 2000, r); },
         {kWideAvi, 0, 75, 1500, 2000}},
        {"TolvexPreviewAVISetPositionTime",
         [](ItolvexCOM& o, VARIANT_BOOL* r) {
             // Values that do not survive a cut to 32 bits: 0x123456789 would shrink to 0x23456789
             // and 0x100000000 to 0. Negative parts are passed on too, not refused.
             return o.PreviewAVISetPositionTime(kAvi, 0x123456789ll, -1, LLONG_MIN, 0x100000000ll, r);
         },
         {kWideAvi, 0x123456789ull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0x100000000ull}},
        {"TolvexPreviewAVISetPositionFrame",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.PreviewAVISetPositionFrame(kAvi, 0x100000005ll, r); },
         {kWideAvi, 0x100000005ull}},
        // Output name first, input second, in the SDK call as in the method.
        {"TolvexConvertRawAVIToStdVideo",
         [&](ItolvexCOM& o, VARIANT_BOOL* r) {
             // The two names are separate strings with separate addresses, so exchanging them
             // would fail the row.
             return o.ConvertRawAVIToStdVideo(LONG_MIN, output.get(), input.get(), AVI_XVID_24, r);
         },
         {0xFFFFFFFF80000000ull, bits_of(output.get()), bits_of(input.get()), 3}},
        {"TolvexConvertRawAVIToStdVideo",
         [](ItolvexCOM& o, VARIANT_BOOL* r) {
             // Null names are not refused by the method; both reach the SDK as 0.
             return o.ConvertRawAVIToStdVideo(2, nullptr, nullptr, AVI_STANDARD_8, r);
         },
         {2, 0, 0, 4}},
    };
    expect_rows(rows);
    // The SDK wrote straight into the client's variables, at their full width.
    EXPECT_EQ(static_cast<std::uint64_t>(t[0]), 0x3634000000040000ull);
    // The expected count needs more than 32 bits; a write through a 32-bit temporary would lose
    // the upper half, 0x36340000.
    EXPECT_EQ(static_cast<std::uint64_t>(count), 0x3634000000010000ull);
}

TEST_F(AviTest, FileNamesGoAsTheClientsOwnText) {
    // None of the three escaped characters fits in one byte. Cutting 0x0100 to its low byte would
    // even leave a 0 and end the name early.
    Bstr name(L"D:\\Aufnahmen\\\x4E2D\x0100\x20AC.avi");
    long handle = 0;
    ASSERT_EQ(object_->PreviewAVIOpen(name.get(), &handle), S_OK);
    rec::Call call = rec::last();
    // Equal addresses prove that the client's buffer itself was handed over; the text check after
    // it shows that the contents were read as wide characters.
    EXPECT_EQ(call.arg(0).bits, bits_of(name.get())) << "no copy, no narrowing";
    EXPECT_EQ(call.arg(0).wtext, name.get());

    ASSERT_EQ(object_->PreviewAVIOpen(nullptr, &handle), S_OK);
    EXPECT_TRUE(rec::last().arg(0).is_null);

    // Different names, so the checks below also confirm the order: output is argument 1 and input
    // argument 2, after the leading number.
    Bstr output(L"out\x4E2D.avi"), input(L"raw\x0100.avi");
    VARIANT_BOOL result = 0;
    ASSERT_EQ(object_->ConvertRawAVIToStdVideo(1, output.get(), input.get(), AVI_STANDARD_24, &result), S_OK);
    call = rec::last();
    EXPECT_EQ(call.arg(1).wtext, output.get());
    EXPECT_EQ(call.arg(2).wtext, input.get());
}

// Follows a handle out through PreviewAVIOpen and back through PreviewAVIClose. It returns
// unchanged only if it equals the sign extension of its low 32 bits: 0x180000010 is received as
// 0x80000010 and goes back as 0xFFFFFFFF80000010.
TEST_F(AviTest, OpenHandsOutTheLowBitsOfTheHandleAndTheOthersWidenThem) {
    struct Case {
        std::uint64_t sdk_handle;
        long received;
        std::uint64_t widened;  // what PreviewAVIClose hands back to the SDK
    };
    const Case cases[] = {
        {0x12350000ull, 0x12350000, 0x12350000ull},
        {0xFFFFFFFF80000010ull, static_cast<long>(0x80000010), 0xFFFFFFFF80000010ull},
        {0x0000000180000010ull, static_cast<long>(0x80000010), 0xFFFFFFFF80000010ull},
        {0, 0, 0},  // the SDK's failure value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdk_handle);
        rec::reset();
        rec::set_result("TolvexPreviewAVIOpen", c.sdk_handle);
        Bstr name(L"x.avi");
        // 77 matches no expected handle, so in the last case the 0 must have been written by the
        // method.
        long handle = 77;
        // S_OK is expected even when the SDK returns 0, so a client recognises a failed open by
        // the handle and not by the HRESULT.
        ASSERT_EQ(object_->PreviewAVIOpen(name.get(), &handle), S_OK);
        EXPECT_EQ(handle, c.received);
        VARIANT_BOOL result = 0;
        ASSERT_EQ(object_->PreviewAVIClose(handle, &result), S_OK);
        EXPECT_EQ(rec::last().arg(0).bits, c.widened);
    }
    rec::reset();
    Bstr name(L"x.avi");
    // A null place for the handle is refused with E_POINTER before the SDK opens anything, so no
    // handle is created that nobody could close. A null file name, by contrast, is passed on.
    EXPECT_EQ(object_->PreviewAVIOpen(name.get(), nullptr), E_POINTER);
    EXPECT_EQ(rec::call_count(), 0u);
}

}  // namespace
