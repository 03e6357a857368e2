// A modal dialog of labelled settings: numbers typed into boxes, or values
// chosen from lists. The camera's property and video-format dialogs are two
// lists of fields shown through it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvexsim {

struct SettingChoice {
    std::wstring label;
    double value;
};

struct SettingField {
    std::wstring label;
    double value;
    // A number typed in: its range, and whether it must be whole.
    double minimum = 0;
    double maximum = 0;
    bool whole = false;
    // When not empty, the value is chosen from these instead.
    std::vector<SettingChoice> choices;
};

// How the dialog closes by itself, from TOLVEX_SIM_DIALOG_AUTOCLOSE:
// "ok" or "cancel", optionally ":milliseconds" (500 unless given).
struct AutoClose {
    bool confirm;
    UINT milliseconds;
};
inline constexpr const char* kAutoCloseVariable = "TOLVEX_SIM_DIALOG_AUTOCLOSE";
std::optional<AutoClose> parse_auto_close(const char* setting) noexcept;
std::optional<AutoClose> auto_close_from_environment() noexcept;

// Shows the dialog and waits until it closes. On confirmation the fields hold
// what was entered and the result is true; cancelled, they are left as they
// were. Throws Failure: ERR_NO_DISPLAY when the dialog cannot be shown.
bool run_settings_dialog(HWND parent, const wchar_t* title, std::vector<SettingField>& fields);

// The shortest text that reads back as the same single-precision number.
std::wstring format_setting(double value, bool whole);
// The number the text holds, or nothing when it holds more or less than one.
std::optional<double> parse_setting(const std::wstring& text);

}  // namespace tolvexsim
