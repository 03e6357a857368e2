// Preview window and dialogs: arguments as the SDK takes them, and window
// titles as narrow copies in the system ANSI code page.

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

// Plain arguments are checked with a table of rows, as one SDK call for each method call. Titles
// go through received_title, which sends the same BSTR along both routes that take one and hands
// the test what the SDK saw.
class DisplayTest : public test::MethodTest {
protected:
    // The title the SDK received from CreateDisplayWindow and from
    // AdjustDisplayWindow for the same BSTR, which must agree.
    struct Received {
        // Kept apart from the text because a null title and an empty one both have empty text, and
        // the tests must tell them apart.
        bool is_null;
        std::string text;
    };
    // CreateDisplayWindow takes the BSTR itself and AdjustDisplayWindow the address of the
    // client's BSTR variable, so the second has one more level of indirection to resolve before
    // converting.
    Received received_title(Bstr& title) {
        VARIANT_BOOL result = 0;
        EXPECT_EQ(object_->CreateDisplayWindow(1, title.get(), 0, 0, 0, 320, 240, 0, 0, &result), S_OK);
        // Held as a copy, since the next call to the object changes what rec::last() returns.
        const rec::Arg created = rec::last().arg(1);
        EXPECT_EQ(object_->AdjustDisplayWindow(1, title.address(), 0, 0, 320, 240, &result), S_OK);
        const rec::Arg adjusted = rec::last().arg(1);
        EXPECT_EQ(adjusted.is_null, created.is_null);
        EXPECT_EQ(adjusted.text, created.text);
        for (const rec::Arg* arg : {&created, &adjusted}) {
            // A null title is expected to arrive as null, so its bits would equal those of
            // title.get() and the inequality would wrongly fail.
            if (title.get()) {
                EXPECT_NE(arg->bits, bits_of(title.get())) << "the SDK gets a narrow copy";
            }
            EXPECT_NE(arg->bits, bits_of(title.address())) << "never the address of the client's variable";
        }
        // Returning the first argument is enough, because the two checks above already compare it
        // with the second.
        return {created.is_null, created.text};
    }
};

TEST_F(DisplayTest, EachMethodMakesItsOneSdkCall) {
    float rate = 0;
    const std::vector<test::SdkCallRow> rows = {
        {"TolvexCreateDisplayWindow",
         [](ItolvexCOM& o, VARIANT_BOOL* r) {
             // The style 0x80CF0000 and the position -10 stay 32-bit values, the latter as
             // 0xFFFFFFF6, while the last two arguments are widened with their sign: 0x80000010
             // becomes 0xFFFFFFFF80000010 and -1 becomes all ones.
             return o.CreateDisplayWindow(LONG_MIN, nullptr, static_cast<long>(0x80CF0000), -10, 20, 640, 480,
                                          static_cast<long>(0x80000010), -1, r);
         },
         {0xFFFFFFFF80000000ull, 0, 0x80CF0000ull, 0xFFFFFFF6ull, 20, 640, 480, 0xFFFFFFFF80000010ull,
          0xFFFFFFFFFFFFFFFFull}},
        {"TolvexCreateDisplayWindow",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.CreateDisplayWindow(7, nullptr, 0, 1, 2, 3, 4, 0x1234, 9, r); },
         {7, 0, 0, 1, 2, 3, 4, 0x1234, 9}},
        {"TolvexAdjustDisplayWindow",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.AdjustDisplayWindow(-2, nullptr, -1, 2, 800, 600, r); },
         {0xFFFFFFFFFFFFFFFEull, 0, 0xFFFFFFFFull, 2, 800, 600}},
        {"TolvexDestroyDisplayWindow",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.DestroyDisplayWindow(static_cast<long>(0x80000001), r); },
         {0xFFFFFFFF80000001ull}},
        {"TolvexDisplayPropertyPage",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.DisplayPropertyPage(3, static_cast<long>(0xC0000020), r); },
         {3, 0xFFFFFFFFC0000020ull}},
        {"TolvexDisplayVideoFormatPage",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.DisplayVideoFormatPage(4, 0x00010020, r); },
         {4, 0x00010020}},
        {"TolvexQueryDisplayFrameRate",
         [&rate](ItolvexCOM& o, VARIANT_BOOL* r) { return o.QueryDisplayFrameRate(5, &rate, r); },
         {5, bits_of(&rate)}},
        {"TolvexQueryDisplayFrameRate",
         [](ItolvexCOM& o, VARIANT_BOOL* r) { return o.QueryDisplayFrameRate(5, nullptr, r); },
         {5, 0}},
    };
    expect_rows(rows);
    // The later row with a null pointer has nowhere to write, so the value from the row before it
    // is still here. 1000.25 is exact in a float, which makes plain equality sound.
    EXPECT_EQ(rate, 1000.25f) << "the SDK writes the frame rate straight into the client's variable";
}

TEST_F(DisplayTest, TitlesReachTheSdkAsNarrowCopiesUpToTheFirstNul) {
    struct Case {
        const char* what;
        // A separate flag is needed because an empty wide string alone could mean either a null
        // BSTR or an empty one.
        bool null_bstr;
        std::wstring wide;
        std::string narrow;
    };
    // The strings with a NUL inside are built with explicit lengths, 5 and 2; built from the
    // literal alone they would end at the NUL and the case would test nothing. Of the five
    // characters in the first, only "ab" is expected at the SDK.
    const Case cases[] = {
        {"null BSTR", true, L"", ""},
        {"one space", false, L" ", " "},
        {"plain text", false, L"Camera 2 - preview", "Camera 2 - preview"},
        {"embedded NUL", false, std::wstring(L"ab\0cd", 5), "ab"},
        {"NUL first", false, std::wstring(L"\0x", 2), ""},
        {"empty, not null", false, L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A default Bstr is the null title, while one made from an empty string is not null; the
        // SDK must be given that difference.
        Bstr title = c.null_bstr ? Bstr() : Bstr(c.wide);
        const Received received = received_title(title);
        EXPECT_EQ(received.is_null, c.null_bstr);
        EXPECT_EQ(received.text, c.narrow);
    }
}

TEST_F(DisplayTest, CharactersMissingFromTheCodePageBecomeItsDefaultCharacter) {
    // Other code pages encode the accented letter and the euro sign differently or lack them, so
    // the fixed bytes below would not apply.
    if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of code page 1252";
    CPINFO info{};
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    // The substitute is asked of the system instead of being written as a question mark. Its first
    // byte is enough, since code page 1252 uses one byte for each character.
    const std::string d(1, static_cast<char>(info.DefaultChar[0]));
    // A CJK character has no counterpart; the two Latin letters have look-alikes
    // that the code page lacks and must not stand in for; the euro sign and the
    // accented letter are the code page's own.
    Bstr title(L"Cam \x4E2D \x0100\x0141 \x00E9\x20AC!");
    const Received received = received_title(title);
    EXPECT_FALSE(received.is_null);
    // In order, U+4E2D gives one default character, U+0100 and U+0141 give two more, U+00E9 gives
    // 0xE9 and U+20AC gives 0x80. The exclamation mark also ends the hex escape before it; a
    // letter from A to F there would be read as part of it.
    EXPECT_EQ(received.text, "Cam " + d + " " + d + d + " \xE9\x80!");
}

}  // namespace
