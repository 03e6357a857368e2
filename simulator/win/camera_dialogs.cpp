/*
 * Builds lists of fields from a camera's current values, has the settings dialog edit them in
 * place, and gives the camera what came back. Cancelling throws out of show(), so the code after
 * it runs only on a confirmed dialog. Properties are compared and set one at a time, while the
 * format and frame rate go to the camera together in one call. Fields are matched to what they
 * stand for by position, so building and reading back must keep the same order.
 */
#include "simulator/win/camera_dialogs.h"

#include <cstdio>
#include <optional>

#include "simulator/failure.h"
#include "simulator/model/properties.h"
#include "simulator/win/settings_dialog.h"

namespace tolvexsim {

namespace {

// A null parent is accepted and means a dialog without one.
void check_parent(HWND parent) {
    if (parent && !IsWindow(parent)) fail(ERR_INVALID_ARGUMENT);
}

void show(HWND parent, const wchar_t* title, std::vector<SettingField>& fields) {
    if (!run_settings_dialog(parent, title, fields)) fail(ERR_CANCELLED);
}

struct DialogProperty {
    model::PropertyId id;
    const wchar_t* label;
};

// In the dialog's order; those a camera lacks (the colour gains of a
// monochrome camera) are left out.
constexpr DialogProperty kDialogProperties[] = {
    {model::kExposure, L"Exposure (ms)"},
    {model::kGain, L"Gain"},
    {model::kGainRed, L"Red gain"},
    {model::kGainGreen1, L"Green gain, red rows"},
    {model::kGainGreen2, L"Green gain, blue rows"},
    {model::kGainBlue, L"Blue gain"},
    {model::kBlackLevel, L"Black level"},
    {model::kGamma, L"Gamma"},
};

SettingField number_field(const wchar_t* label, double value, double minimum, double maximum, bool whole) {
    return SettingField{label, value, minimum, maximum, whole, {}};
}

// The value comes from the list of choices, so the range is left at 0 to 0.
SettingField factor_field(const wchar_t* label, uint16_t factor) {
    return SettingField{label, double(factor), 0, 0, true, {{L"1", 1}, {L"2", 2}, {L"4", 4}}};
}

}  // namespace

void show_property_dialog(model::Camera& camera, HWND parent) {
    check_parent(parent);
    std::vector<model::PropertyId> shown;
    std::vector<SettingField> fields;
    for (const DialogProperty& p : kDialogProperties) {
        const std::optional<model::PropertyInfo> info = model::property_for(camera.description(), p.id);
        // Skipped properties enter neither list, which keeps shown[i] the id of fields[i].
        if (!info || (info->flags & model::flag::kReadOnly)) continue;
        shown.push_back(p.id);
        fields.push_back(
            number_field(p.label, camera.property(p.id).value, info->minimum, info->maximum, info->integral));
    }
    // The dialog writes into fields, so the old values are copied first for the comparison below.
    const std::vector<SettingField> before = fields;
    show(parent, L"Camera properties", fields);
    // Only what was changed is set, with the flags the property has.
    for (size_t i = 0; i < fields.size(); ++i) {
        // Compared as float, the type the camera is given, so a difference that exists only in
        // double precision does not count as a change.
        if (float(fields[i].value) == float(before[i].value)) continue;
        // Set in the dialog's order; if one is refused by an exception, nothing here takes back
        // those already set.
        camera.set_property_value(shown[i], float(fields[i].value));
    }
}

void show_video_format_dialog(model::Camera& camera, HWND parent) {
    check_parent(parent);
    const model::FrameFormat format = camera.format();
    const float rate = camera.frame_rate();
    const model::CameraDescription& sensor = camera.description();

    // The code after the dialog reads these by index: 0 to 3 the rectangle, 4 and 5 the binning, 6
    // the pixel format, and 7 the frame rate appended below. A new field in between shifts them.
    std::vector<SettingField> fields = {
        number_field(L"Left edge", format.x_offset, 0, sensor.width - 1, true),
        number_field(L"Top edge", format.y_offset, 0, sensor.height - 1, true),
        number_field(L"Width", format.width, 1, sensor.width, true),
        number_field(L"Height", format.height, 1, sensor.height, true),
        factor_field(L"Horizontal binning", format.factor_x),
        factor_field(L"Vertical binning", format.factor_y),
        SettingField{L"Pixel format",
                     double(format.pixel_format),
                     0,
                     0,
                     true,
                     {{L"8 bits", pixels::PF_8}, {L"16 bits", pixels::PF_16}}},
    };
    SettingField rates{L"Frame rate (fps)", rate, 0, 0, false, {}};
    for (float r : sensor.frame_rates) {
        wchar_t label[32];
        std::swprintf(label, 32, L"%g", double(r));
        rates.choices.push_back({label, r});
    }
    // A camera that lists no rates gets a free number from 0.01 to 1000 instead of a choice.
    if (rates.choices.empty()) rates = number_field(L"Frame rate (fps)", rate, 0.01, 1000, false);
    fields.push_back(rates);

    show(parent, L"Video format", fields);

    // Starts as a copy, so whatever the dialog does not show keeps its value.
    model::FrameFormat chosen = format;
    chosen.x_offset = int32_t(fields[0].value);
    chosen.y_offset = int32_t(fields[1].value);
    chosen.width = int32_t(fields[2].value);
    chosen.height = int32_t(fields[3].value);
    // A factor chosen anew bins; one left as it was keeps its mode.
    const auto factor = [](const SettingField& field, uint16_t& value, uint16_t& flags) {
        const uint16_t chosen_factor = uint16_t(field.value);
        // Going from 1 to 2 sets the binning flag and from 2 to 1 clears the flags; a 2 left at 2
        // keeps the flags it had.
        if (chosen_factor != value) flags = chosen_factor > 1 ? model::kBinningFlag : 0;
        value = chosen_factor;
    };
    factor(fields[4], chosen.factor_x, chosen.flags_x);
    factor(fields[5], chosen.factor_y, chosen.flags_y);
    chosen.pixel_format = int32_t(fields[6].value);
    const float chosen_rate = float(fields[7].value);
    // Confirming without a change does not touch the camera's format.
    if (chosen == format && chosen_rate == rate) return;
    camera.set_format(chosen, chosen_rate);
}

}  // namespace tolvexsim
