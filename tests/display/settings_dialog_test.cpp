// The settings dialog, driven from a second thread as a user would, and
// closing by itself as the environment says. Runs under a virtual X display.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string_view>
#include <thread>

#include "simulator/win/settings_dialog.h"
#include "tests/display/display_support.h"

using tolvexsim::AutoClose;
using tolvexsim::SettingField;

namespace {

// One field of each kind: a number, a whole number and a choice. The tests rely on the limits, as
// 5000 and 0.001 fall outside 0.01 to 2000. A choice holds the number paired with its text, so 1
// stands for "16 bits".
std::vector<SettingField> sample_fields() {
    return {
        {L"Exposure (ms)", 33.333f, 0.01, 2000, false, {}},
        {L"Width", 640, 16, 1280, true, {}},
        {L"Pixel format", 1, 0, 0, false, {{L"8 bits", 0}, {L"16 bits", 1}}},
    };
}

using test::AutoCloseSetting;
// The tests set one variable and the dialog reads the other. If the names drifted apart, dialogs
// meant to close by themselves would wait for a user. string_view compares the text, not the
// pointers.
static_assert(std::string_view(tolvexsim::kAutoCloseVariable) == test::kDialogAutoCloseVariable);

// The dialog's user, for the life of the object.
class DialogUser {
public:
    // The thread starts here, before the dialog exists, because the test thread is then held
    // inside the modal dialog.
    DialogUser(const wchar_t* title, std::function<void(HWND)> user)
        : thread_(test::dialog_user(title, std::move(user))) {}
    // Waits for the user to finish, so whatever its function captured by reference must be
    // declared before this object.
    ~DialogUser() { thread_.join(); }

private:
    std::thread thread_;
};

// The dialog numbers its controls from 1000 in field order, so field 1 is control 1001.
void type_into(HWND dialog, int field, const wchar_t* text) { SetDlgItemTextW(dialog, 1000 + field, text); }
// Posted and not sent, so the user's thread can end without waiting for the dialog to act on the
// button.
void press(HWND dialog, int button) { PostMessageW(dialog, WM_COMMAND, button, 0); }

}  // namespace

// Without a number the delay is 500 ms. A colon with nothing after it, trailing letters, a
// negative delay and one too large for 32 bits are each refused as a whole, with no fallback to
// the default.
TEST(SettingsDialog, AutoCloseSettingIsParsed) {
    struct Case {
        const char* setting;
        bool valid;
        AutoClose expected;
    } cases[] = {
        {"ok", true, {true, 500}},
        {"cancel", true, {false, 500}},
        {"ok:250", true, {true, 250}},
        {"cancel:0", true, {false, 0}},
        {"ok:", false, {}},
        {"ok:12x", false, {}},
        {"okay", false, {}},
        {"yes", false, {}},
        {"cancel:-5", false, {}},
        {"ok:99999999999", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        const auto parsed = tolvexsim::parse_auto_close(c.setting);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.setting;
        // A refused setting has no values to compare.
        if (!parsed) continue;
        EXPECT_EQ(parsed->confirm, c.expected.confirm) << c.setting;
        EXPECT_EQ(parsed->milliseconds, c.expected.milliseconds) << c.setting;
    }
    // getenv returns null for a variable that is not set.
    EXPECT_FALSE(tolvexsim::parse_auto_close(nullptr));
}

TEST(SettingsDialog, NumbersReadBackExactly) {
    // The parsed number is a double, and narrowed to float it must equal the start value exactly.
    // The length limit rules out padded digits: 0.1f written out as a double would begin
    // 0.100000001490116.
    for (float value : {0.1f, 1e-5f, 33.333f, 123456.7f, 2.2f, 0.0f, -1.5f}) {
        const std::wstring text = tolvexsim::format_setting(value, false);
        const auto parsed = tolvexsim::parse_setting(text);
        ASSERT_TRUE(parsed) << value;
        EXPECT_EQ(float(*parsed), value);
        EXPECT_LE(text.size(), 13u) << "shortest form";
    }
    EXPECT_EQ(tolvexsim::format_setting(0.1f, false), L"0.1");
    EXPECT_EQ(tolvexsim::format_setting(640, true), L"640");
    EXPECT_EQ(tolvexsim::parse_setting(L" 12.5 ").value_or(-1), 12.5);
    // Spaces around a number are accepted, inside it not. "inf" and "nan" are refused although the
    // C library's parsers accept them.
    for (const wchar_t* bad : {L"", L" ", L"12a", L"1 2", L"inf", L"nan", L"x"})
        EXPECT_FALSE(tolvexsim::parse_setting(bad)) << bad;
}

TEST(SettingsDialog, ClosesByItselfConfirmedWithTheValuesItShowed) {
    AutoCloseSetting setting("ok:50");
    std::vector<SettingField> fields = sample_fields();
    EXPECT_TRUE(tolvexsim::run_settings_dialog(nullptr, L"Closes confirmed", fields));
    // The field holds a double: the text "33.333" gives a double slightly different from 33.333f,
    // and the two agree once narrowed to float.
    EXPECT_EQ(float(fields[0].value), 33.333f) << "the text read back is the value shown";
    EXPECT_EQ(fields[1].value, 640);
    EXPECT_EQ(fields[2].value, 1);
}

TEST(SettingsDialog, ClosesByItselfCancelled) {
    AutoCloseSetting setting("cancel:50");
    std::vector<SettingField> fields = sample_fields();
    EXPECT_FALSE(tolvexsim::run_settings_dialog(nullptr, L"Closes cancelled", fields));
}

TEST(SettingsDialog, ConfirmedTakesWhatWasEnteredAndCancelledLeavesTheFields) {
    AutoCloseSetting safety("cancel:20000");  // never waits for long, whatever happens
    struct Case {
        const wchar_t* title;
        int button;
        bool confirmed;
        double exposure, width, format;
    } cases[] = {
        {L"Confirmed", IDOK, true, 12.5, 320, 0},
        {L"Cancelled", IDCANCEL, false, 33.333f, 640, 1},
    };
    for (const Case& c : cases) {
        std::vector<SettingField> fields = sample_fields();
        bool confirmed;
        {
            // The inner block ends the user's life, and so joins its thread, before the results
            // are checked.
            DialogUser user(c.title, [&](HWND dialog) {
                type_into(dialog, 0, L"12.5");
                type_into(dialog, 1, L"320");
                // Selects the first choice, "8 bits" with value 0. CB_SETCURSEL sends the dialog
                // no notification, so the selection has to be read when the dialog is confirmed.
                SendDlgItemMessageW(dialog, 1002, CB_SETCURSEL, 0, 0);
                press(dialog, c.button);
            });
            confirmed = tolvexsim::run_settings_dialog(nullptr, c.title, fields);
        }
        EXPECT_EQ(confirmed, c.confirmed) << c.title;
        EXPECT_EQ(fields[0].value, c.exposure) << c.title;
        EXPECT_EQ(fields[1].value, c.width) << c.title;
        EXPECT_EQ(fields[2].value, c.format) << c.title;
    }
}

TEST(SettingsDialog, WrongEntriesKeepItOpen) {
    AutoCloseSetting safety("cancel:20000");
    std::vector<SettingField> fields = sample_fields();
    std::vector<std::wstring> refused = {L"abc", L"5000", L"0.001", L""};  // not a number, above, below, empty
    // Written by the user's thread, last of all before it posts the OK that closes the dialog, and
    // read after the dialog has returned.
    bool stayed_open = true;
    DialogUser user(L"Wrong entries", [&](HWND dialog) {
        for (const std::wstring& text : refused) {
            type_into(dialog, 0, text.c_str());
            // Sent, not posted: the call returns once the dialog has dealt with OK, so IsWindow
            // then tells whether the entry was refused.
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
            stayed_open = stayed_open && IsWindow(dialog);
        }
        type_into(dialog, 0, L"10");
        type_into(dialog, 1, L"100.5");  // not whole
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        stayed_open = stayed_open && IsWindow(dialog);
        type_into(dialog, 1, L"100");
        press(dialog, IDOK);
    });
    EXPECT_TRUE(tolvexsim::run_settings_dialog(nullptr, L"Wrong entries", fields));
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(fields[0].value, 10);
    EXPECT_EQ(fields[1].value, 100);
}

TEST(SettingsDialog, ClosingByItselfWithWrongEntriesCancels) {
    // The automatic OK meets 1000000, above the limit of 2000. Since no user will correct it, the
    // dialog must end as cancelled and not stay open.
    AutoCloseSetting setting("ok:300");
    std::vector<SettingField> fields = sample_fields();
    fields[0].value = 1e6;  // outside its range from the start
    EXPECT_FALSE(tolvexsim::run_settings_dialog(nullptr, L"Wrong from the start", fields));
    EXPECT_EQ(fields[0].value, 1e6);
}
