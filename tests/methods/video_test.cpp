// Video capture and streaming: counts and modes as 32-bit values, buffers and
// windows widened, TakeVideoEx's pointers and the AVI file name passed as
// they are.

#include <windows.h>
#include <oleauto.h>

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

// Checks what the COM object passes on to the SDK when a client calls its video methods. Each test
// calls a method on the fixture's object, and the recording SDK keeps the call's name, argument
// bits, widths and output for comparison. The recorder is cleared before each call, so what is
// read back belongs to that call alone. The camera number is negative, so that an address-sized
// argument widened without its sign would show.
constexpr long kCamera = -2;
// Sign extension turns the 32-bit -2 into this pattern; zero extension would give
// 0x00000000FFFFFFFE.
constexpr std::uint64_t kWideCamera = 0xFFFFFFFFFFFFFFFEull;

using test::Method;

class VideoTest : public test::MethodTest {
protected:
    // Calls `method` and returns the one SDK call it made.
    rec::Call call_of(const Method& method) {
        // Drops the calls recorded earlier; without this the count below would exceed one from the
        // second call on.
        rec::reset();
        // Starts at 7 so that a method which leaves the result alone fails the check. The value
        // wanted is 1, not VARIANT_TRUE, which is -1.
        VARIANT_BOOL result = 7;
        EXPECT_EQ(method(*object_.get(), &result), S_OK);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(rec::call_count(), 1u);
        return rec::last();
    }
};

TEST_F(VideoTest, CountsAndModesPassAs32BitsAndAddressesSignExtended) {
    struct Row {
        const char* sdk_function;
        Method call;
        std::vector<std::uint64_t> args;  // after the camera
    };
    // Window addresses and buffers are given as 32-bit longs and must arrive as 64 bits with the
    // sign kept: -65536 is 0xFFFF0000 and becomes 0xFFFFFFFFFFFF0000, while 0x7FFF0000 has a clear
    // top bit and gains zeros.
    const Row rows[] = {
        {"TolvexTakeVideo",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.TakeVideo(kCamera, 0, -65536, r); },
         {0, 0xFFFFFFFFFFFF0000ull}},
        {"TolvexTakeVideo",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.TakeVideo(kCamera, -3, 0x7FFF0000, r); },
         {0xFFFFFFFDull, 0x7FFF0000ull}},  // a negative count keeps its 32-bit pattern
        {"TolvexStreamVideoControl",
         [](ItolvexCOM& o, VARIANT_BOOL* r) {
             return o.StreamVideoControl(kCamera, static_cast<TOLVEX_STREAMING_MODE>(7), 0, r);
         },
         {7, 0}},  // a mode outside the enumeration; no window
        {"TolvexStreamVideoControl",
         [](ItolvexCOM& o, VARIANT_BOOL* r) {
             // The top bit of 0x80001234 is set, so as a Windows long it is negative and its upper
             // half fills with ones.
             return o.StreamVideoControl(kCamera, START_DISPLAY, static_cast<long>(0x80001234), r);
         },
         {2, 0xFFFFFFFF80001234ull}},
        {"TolvexStreamVideoControlAVI",
         [](ItolvexCOM& o, VARIANT_BOOL* r) {
             return o.StreamVideoControlAVI(kCamera, PAUSE_STREAMING, nullptr, static_cast<long>(0x80001234), r);
         },
         {3, 0, 0xFFFFFFFF80001234ull}},
    };
    for (const Row& row : rows) {
        const rec::Call call = call_of(row.call);
        EXPECT_EQ(call.name, row.sdk_function);
        // The extra one is the camera. A wrong count ends the test here, before the loop asks for
        // arguments by position.
        ASSERT_EQ(call.args.size(), row.args.size() + 1) << row.sdk_function;
        EXPECT_EQ(call.arg(0).bits, kWideCamera);
        for (size_t i = 0; i < row.args.size(); ++i)
            EXPECT_EQ(call.arg(i + 1).bits, row.args[i]) << row.sdk_function << " argument " << i + 1;
    }
    // Row 0 passes a count of 0, whose bits look the same in 4 bytes or 8, so the widths are
    // checked apart from the bits.
    EXPECT_EQ(call_of(rows[0].call).arg(1).width, 4);
    EXPECT_EQ(call_of(rows[0].call).arg(2).width, 8);
}

TEST_F(VideoTest, TakeVideoExWritesStraightIntoTheClientsBufferAndLength) {
    unsigned char buffer[16] = {};
    long length = 0;
    const rec::Call call =
        call_of([&](ItolvexCOM& o, VARIANT_BOOL* r) { return o.TakeVideoEx(kCamera, buffer, &length, -1, r); });
    EXPECT_EQ(call.name, "TolvexTakeVideoEx");
    EXPECT_EQ(call.arg(1).bits, bits_of(buffer)) << "the start of the client's whole buffer";
    EXPECT_EQ(call.arg(2).bits, bits_of(&length));
    EXPECT_EQ(call.arg(3).width, 4);
    EXPECT_EQ(call.arg(3).i32(), -1);
    // What the SDK wrote is read back from the client's own variables, which shows that no copy
    // stood between them.
    EXPECT_EQ(buffer[0], call.arg(1).out.u8(0));
    EXPECT_EQ(length, call.arg(2).out.i32(0));

    // Pointers the server only hands on are the SDK's to refuse.
    const rec::Call null_call =
        call_of([](ItolvexCOM& o, VARIANT_BOOL* r) { return o.TakeVideoEx(kCamera, nullptr, nullptr, 0, r); });
    EXPECT_TRUE(null_call.arg(1).is_null);
    EXPECT_TRUE(null_call.arg(2).is_null);
}

TEST_F(VideoTest, AviFileNameIsTheBstrsOwnText) {
    struct Case {
        bool null;
        std::wstring text;
    };
    const Case cases[] = {
        {true, L""},                                           // the automation empty string: null
        {false, L""},                                          // an allocated empty BSTR: its own pointer
        {false, L"C:\\video\\\u65E5\u672C-\u00E9\u20AC.avi"},  // characters outside any ANSI code page
        {false, L"\\\\?\\D:\\long\\name \U0001F4F7.avi"},      // a surrogate pair
    };
    for (const Case& c : cases) {
        // Lives until the end of the loop body, since its pointer is compared after the call has
        // returned.
        const Bstr name = c.null ? Bstr() : Bstr(c.text);
        const rec::Call call = call_of([&](ItolvexCOM& o, VARIANT_BOOL* r) {
            return o.StreamVideoControlAVI(kCamera, START_STREAMING, name.get(), 0, r);
        });
        EXPECT_EQ(call.name, "TolvexStreamVideoControlAVI");
        EXPECT_EQ(call.arg(2).bits, bits_of(name.get())) << "no copy, no narrowing";
        EXPECT_EQ(call.arg(2).is_null, c.null);
        // For the null case the expected text is empty as well, so only the null check above tells
        // the first two cases apart by more than their pointers.
        EXPECT_EQ(call.arg(2).wtext, c.text);
        EXPECT_TRUE(call.arg(3).is_null);
    }
}

TEST_F(VideoTest, SdkFailureIsTheResultAndNullResultIsRefused) {
    unsigned char buffer[4] = {};
    long length = 0;
    // The TakeVideoEx entry captures buffer and length by reference, so both must stay in scope
    // until the shared check below has run the methods.
    const std::vector<std::pair<const char*, Method>> methods = {
        {"TolvexTakeVideo", [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.TakeVideo(1, 1, 0x1000, r); }},
        {"TolvexTakeVideoEx",
         [&](ItolvexCOM& o, VARIANT_BOOL* r) { return o.TakeVideoEx(1, buffer, &length, 100, r); }},
        {"TolvexStreamVideoControl",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.StreamVideoControl(1, STOP_STREAMING, 0, r); }},
        {"TolvexStreamVideoControlAVI",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.StreamVideoControlAVI(1, STOP_STREAMING, nullptr, 0, r); }},
    };
    expect_failures_stored(methods);
}

}  // namespace
