// Layout, in dialog units:
//
//   | label ......... | [ value box  ] |   one row per field, 16 apart
//   |                    [ OK ] [Cancel]|
//
// Every field is checked when OK is pressed: a number that does not parse, lies
// outside its range or is not whole where it must be keeps the dialog open with
// that box selected, unless the dialog is closing by itself (then it cancels,
// so that an unattended run never waits).
#include "simulator/win/settings_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "simulator/failure.h"
#include "simulator/win/dialog_template.h"
#include "simulator/win/this_module.h"

namespace tolvexsim {

// Builds a modal dialog in memory from a list of fields, runs it, and writes the entered values
// back once all of them pass. run_settings_dialog lays out the template and hands a DialogState
// from its own stack to the dialog as the creation parameter; later messages find it in DWLP_USER.
// Field i is control kFirstFieldId + i when the template is built, filled and read, so the three
// loops must agree. OK, whether pressed or sent by the auto-close timer, goes through confirm,
// which reads all values before it stores one.
std::optional<AutoClose> parse_auto_close(const char* setting) noexcept {
    if (!setting) return std::nullopt;
    AutoClose result{false, 500};
    const char* rest;
    if (std::strncmp(setting, "ok", 2) == 0) {
        result.confirm = true;
        rest = setting + 2;
    } else if (std::strncmp(setting, "cancel", 6) == 0) {
        rest = setting + 6;
    } else {
        return std::nullopt;
    }
    if (*rest == 0) return result;
    // strtoul would skip spaces and take a sign, so the first digit is checked here: "ok:-1" is
    // refused, "ok:250" goes on, and "okay" fails for want of a colon.
    if (*rest != ':' || rest[1] < '0' || rest[1] > '9') return std::nullopt;
    char* end;
    const unsigned long ms = std::strtoul(rest + 1, &end, 10);
    // On overflow strtoul returns ULONG_MAX, which the upper limit refuses too, so errno need not
    // be read.
    if (*end != 0 || ms > 600000) return std::nullopt;
    result.milliseconds = static_cast<UINT>(ms);
    return result;
}

std::optional<AutoClose> auto_close_from_environment() noexcept {
    char setting[64];
    const DWORD length = GetEnvironmentVariableA(kAutoCloseVariable, setting, sizeof setting);
    // Zero means unset or empty. When the buffer is too small the result is the size needed, and
    // the buffer holds nothing usable.
    if (length == 0 || length >= sizeof setting) return std::nullopt;
    return parse_auto_close(setting);
}

std::wstring format_setting(double value, bool whole) {
    wchar_t text[64];
    if (whole) {
        std::swprintf(text, 64, L"%.0f", value);
        return text;
    }
    const float target = static_cast<float>(value);
    // Nine significant digits tell any two floats apart, so a finite number has matched by the
    // last round. 0.1 already matches at six digits and prints as 0.1, not as the long expansion
    // of the float widened to double.
    for (int digits = 6; digits <= 9; ++digits) {
        std::swprintf(text, 64, L"%.*g", digits, double(target));
        if (static_cast<float>(std::wcstod(text, nullptr)) == target) break;
    }
    return text;
}

std::optional<double> parse_setting(const std::wstring& text) {
    const wchar_t* start = text.c_str();
    while (*start == L' ') ++start;
    wchar_t* end;
    const double value = std::wcstod(start, &end);
    // end stays at start when there is no number, as in a blank box. wcstod also reads "inf" and
    // "nan" and turns 1e999 into infinity, hence the second test.
    if (end == start || !std::isfinite(value)) return std::nullopt;
    while (*end == L' ') ++end;
    if (*end != 0) return std::nullopt;
    return value;
}

namespace {

// Far above IDOK and IDCANCEL, so that a notification from a field is not taken for a button.
constexpr WORD kFirstFieldId = 1000;
constexpr UINT_PTR kAutoCloseTimer = 1;

struct DialogState {
    std::vector<SettingField>* fields;
    std::optional<AutoClose> auto_close;
    bool closing_by_itself = false;
    bool out_of_memory = false;  // nothing thrown may leave the dialog procedure
};

std::wstring item_text(HWND dialog, int id) {
    const HWND item = GetDlgItem(dialog, id);
    // One more than the length, for the null that GetWindowTextW writes. The count it returns
    // leaves the null out, so the resize below trims to the text alone.
    std::wstring text(size_t(GetWindowTextLengthW(item)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(item, text.data(), int(text.size()))));
    return text;
}

void fill_controls(HWND dialog, const std::vector<SettingField>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        const SettingField& field = fields[i];
        const int id = kFirstFieldId + int(i);
        if (field.choices.empty()) {
            SetDlgItemTextW(dialog, id, format_setting(field.value, field.whole).c_str());
            continue;
        }
        // The choice nearest the current value is selected.
        size_t nearest = 0;
        // The strict comparison keeps the earlier of two equally near choices: for 15 between 10
        // and 20, listed in that order, 10 is selected. The box has no CBS_SORT style, so its
        // index is also the index into choices, which read_controls relies on.
        for (size_t c = 0; c < field.choices.size(); ++c) {
            SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, LPARAM(field.choices[c].label.c_str()));
            if (std::fabs(field.choices[c].value - field.value) < std::fabs(field.choices[nearest].value - field.value))
                nearest = c;
        }
        SendDlgItemMessageW(dialog, id, CB_SETCURSEL, nearest, 0);
    }
}

// The entered values, or the index of the first field that is wrong.
bool read_controls(HWND dialog, const std::vector<SettingField>& fields, std::vector<double>& values, size_t& wrong) {
    values.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        const SettingField& field = fields[i];
        const int id = kFirstFieldId + int(i);
        // Set before the checks, so that any early return leaves the failing field's index behind.
        // After success it means nothing.
        wrong = i;
        if (!field.choices.empty()) {
            const LRESULT selected = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
            if (selected < 0 || size_t(selected) >= field.choices.size()) return false;
            values.push_back(field.choices[size_t(selected)].value);
            continue;
        }
        const std::optional<double> value = parse_setting(item_text(dialog, id));
        // Both limits are themselves allowed. A NaN would pass these comparisons, but
        // parse_setting has already refused it.
        if (!value || *value < field.minimum || *value > field.maximum) return false;
        if (field.whole && *value != std::floor(*value)) return false;
        values.push_back(*value);
    }
    return true;
}

void confirm(HWND dialog, DialogState& state) {
    std::vector<double> values;
    size_t wrong = 0;
    if (!read_controls(dialog, *state.fields, values, wrong)) {
        if (state.closing_by_itself) {
            EndDialog(dialog, IDCANCEL);
            return;
        }
        MessageBeep(MB_ICONWARNING);
        const HWND item = GetDlgItem(dialog, kFirstFieldId + int(wrong));
        SetFocus(item);
        SendMessageW(item, EM_SETSEL, 0, -1);
        return;
    }
    // Reached when all fields have passed, so the caller's list changes as a whole or not at all.
    // values has one entry per field, in the same order.
    for (size_t i = 0; i < values.size(); ++i) (*state.fields)[i].value = values[i];
    EndDialog(dialog, IDOK);
}

INT_PTR handle_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null until WM_INITDIALOG stores it. Messages such as WM_SETFONT arrive earlier, hence the
    // null tests below.
    DialogState* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            state = reinterpret_cast<DialogState*>(lparam);
            SetWindowLongPtrW(dialog, DWLP_USER, lparam);
            fill_controls(dialog, *state->fields);
            if (state->auto_close) SetTimer(dialog, kAutoCloseTimer, state->auto_close->milliseconds, nullptr);
            return TRUE;
        case WM_TIMER:
            if (wparam != kAutoCloseTimer || !state) break;
            // A timer repeats until killed. The flag must be set before the command is sent,
            // because SendMessageW runs confirm before it returns.
            KillTimer(dialog, kAutoCloseTimer);
            state->closing_by_itself = true;
            SendMessageW(dialog, WM_COMMAND, state->auto_close->confirm ? IDOK : IDCANCEL, 0);
            return TRUE;
        case WM_COMMAND:
            if (!state) break;
            if (LOWORD(wparam) == IDOK) {
                confirm(dialog, *state);
                return TRUE;
            }
            if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
    }
    return FALSE;
}

// Running out of memory ends the dialog and sets a flag, which run_settings_dialog turns back into
// a failure once the dialog is gone.
INT_PTR CALLBACK settings_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        return handle_message(dialog, message, wparam, lparam);
    } catch (const std::bad_alloc&) {
        // In this message lparam carries the state, so storing it here lets the next line find it
        // wherever initialisation stopped.
        if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        if (auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER)))
            state->out_of_memory = true;
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
}

}  // namespace

bool run_settings_dialog(HWND parent, const wchar_t* title, std::vector<SettingField>& fields) {
    constexpr short kMargin = 7, kLabelWidth = 100, kBoxWidth = 90, kRow = 16, kButtonWidth = 50, kButtonHeight = 14;
    constexpr short kBoxX = kMargin + kLabelWidth + 4;
    constexpr short kWidth = kBoxX + kBoxWidth + kMargin;
    const short rows_height = short(kRow * short(fields.size()));
    // The box starts at 7 + 100 + 4 = 111 and the dialog is 111 + 90 + 7 = 208 wide. Three fields
    // take 48 units of rows, which makes the height 7 + 48 + 6 + 14 + 7 = 82.
    DialogTemplate dialog(title, kWidth, short(kMargin + rows_height + 6 + kButtonHeight + kMargin));
    for (size_t i = 0; i < fields.size(); ++i) {
        const short y = short(kMargin + kRow * short(i));
        const WORD id = WORD(kFirstFieldId + i);
        dialog.add(ControlClass::Static, SS_LEFT, kMargin, short(y + 2), kLabelWidth, 8, WORD(-1),
                   fields[i].label.c_str());
        // For a drop-down list the height of 100 covers the opened list as well, which is why it
        // exceeds a row.
        if (fields[i].choices.empty())
            dialog.add(ControlClass::Edit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kBoxX, y, kBoxWidth, 12, id,
                       nullptr);
        else
            dialog.add(ControlClass::ComboBox, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kBoxX, y, kBoxWidth, 100, id,
                       nullptr);
    }
    const short buttons_y = short(kMargin + rows_height + 6);
    dialog.add(ControlClass::Button, BS_DEFPUSHBUTTON | WS_TABSTOP, short(kWidth - kMargin - 2 * kButtonWidth - 4),
               buttons_y, kButtonWidth, kButtonHeight, IDOK, L"OK");
    dialog.add(ControlClass::Button, BS_PUSHBUTTON | WS_TABSTOP, short(kWidth - kMargin - kButtonWidth), buttons_y,
               kButtonWidth, kButtonHeight, IDCANCEL, L"Cancel");

    DialogState state{&fields, auto_close_from_environment()};
    const INT_PTR result =
        DialogBoxIndirectParamW(this_module(), dialog.get(), parent, settings_proc, reinterpret_cast<LPARAM>(&state));
    // EndDialog is given IDOK or IDCANCEL here, neither of them 0 or -1, so these two values mean
    // that the dialog could not be shown.
    if (result == -1 || result == 0) fail(ERR_NO_DISPLAY);
    // The dialog ended with IDCANCEL in this case, so without this test the failure would look
    // like a cancellation.
    if (state.out_of_memory) fail(ERR_OUT_OF_MEMORY);
    return result == IDOK;
}

}  // namespace tolvexsim
