// The C++ declarations generated from the interface definition: record
// layouts the server translates byte for byte, enumeration values it passes
// on, and the GUIDs that linking tolvex_idl provides.

// Headers that define macros named like enumeration members of the type
// library, included first on purpose: the wrapper must still declare them.
#include <windows.h>
#include <winioctl.h>
#include <sys/param.h>  // LITTLE_ENDIAN
#include <ntddpar.h>    // NONE
#include <polarity.h>   // POLARITY

#include "tolvexAPICOM_idl.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// Checked while compiling, so a layout change stops the build. The message names the record and
// the field, as in "TOLVEX_VERSION_COM.COM".
#define FIELD_AT(record, field, offset) static_assert(offsetof(record, field) == (offset), #record "." #field)

// Five members of 4 bytes and four of 2 make 20 + 8 = 28, with no padding. The size alone would
// not reveal two swapped members of equal width, hence the offsets below.
static_assert(sizeof(TOLVEX_FRAME_FORMAT_COM) == 28);
FIELD_AT(TOLVEX_FRAME_FORMAT_COM, xOffset, 0);
FIELD_AT(TOLVEX_FRAME_FORMAT_COM, yOffset, 4);
FIELD_AT(TOLVEX_FRAME_FORMAT_COM, width, 8);
FIELD_AT(TOLVEX_FRAME_FORMAT_COM, height, 12);
FIELD_AT(TOLVEX_FRAME_FORMAT_COM, pixelFormat, 16);
// From here on the members are 2 bytes wide, so the offsets go up in twos.
FIELD_AT(TOLVEX_FRAME_FORMAT_COM, subSample_binning_X, 20);
FIELD_AT(TOLVEX_FRAME_FORMAT_COM, flagsX, 22);
FIELD_AT(TOLVEX_FRAME_FORMAT_COM, subSample_binning_Y, 24);
FIELD_AT(TOLVEX_FRAME_FORMAT_COM, flagsY, 26);

// Seventeen members of 4 bytes and one embedded format record of 28: 68 + 28 = 96.
static_assert(sizeof(TOLVEX_SNAPSHOT_COM) == 96);
FIELD_AT(TOLVEX_SNAPSHOT_COM, exposure, 0);
FIELD_AT(TOLVEX_SNAPSHOT_COM, globalGain, 4);
FIELD_AT(TOLVEX_SNAPSHOT_COM, gainRed_Mag, 8);
FIELD_AT(TOLVEX_SNAPSHOT_COM, gainBlue_Cyan, 12);
FIELD_AT(TOLVEX_SNAPSHOT_COM, gainGrn1_Yel1, 16);
FIELD_AT(TOLVEX_SNAPSHOT_COM, gainGrn2_Yel2, 20);
FIELD_AT(TOLVEX_SNAPSHOT_COM, bufferLastFrame, 24);
FIELD_AT(TOLVEX_SNAPSHOT_COM, useStrobe_strobeFlags, 28);
FIELD_AT(TOLVEX_SNAPSHOT_COM, strobeDelay, 32);
FIELD_AT(TOLVEX_SNAPSHOT_COM, useHwTrigger, 36);
FIELD_AT(TOLVEX_SNAPSHOT_COM, timeout, 40);
// The format is embedded, not pointed to: it takes 28 bytes, which puts the next member at 44 + 28
// = 72. A change to the format record would shift the rest of this one.
FIELD_AT(TOLVEX_SNAPSHOT_COM, format, 44);
FIELD_AT(TOLVEX_SNAPSHOT_COM, shutterType, 72);
FIELD_AT(TOLVEX_SNAPSHOT_COM, exposureDelay, 76);
FIELD_AT(TOLVEX_SNAPSHOT_COM, ulReserved1, 80);
FIELD_AT(TOLVEX_SNAPSHOT_COM, ulReserved2, 84);
FIELD_AT(TOLVEX_SNAPSHOT_COM, flReserved1, 88);
FIELD_AT(TOLVEX_SNAPSHOT_COM, flReserved2, 92);

// Five members of 4 bytes, then a reserved array of 32: 20 + 32 = 52.
static_assert(sizeof(TOLVEX_IMAGE_FORMAT_COM) == 52);
FIELD_AT(TOLVEX_IMAGE_FORMAT_COM, Size, 0);
FIELD_AT(TOLVEX_IMAGE_FORMAT_COM, width, 4);
FIELD_AT(TOLVEX_IMAGE_FORMAT_COM, height, 8);
FIELD_AT(TOLVEX_IMAGE_FORMAT_COM, pixelFormat, 12);
FIELD_AT(TOLVEX_IMAGE_FORMAT_COM, ImageSize, 16);
FIELD_AT(TOLVEX_IMAGE_FORMAT_COM, TolvexReserved, 20);
// An offset cannot show the length of the last member, so the array is measured on its own.
static_assert(sizeof(TOLVEX_IMAGE_FORMAT_COM::TolvexReserved) == 8 * 4);

static_assert(sizeof(TOLVEX_CONVERSION_COM) == 8);
FIELD_AT(TOLVEX_CONVERSION_COM, DemosaicMethod, 0);
FIELD_AT(TOLVEX_CONVERSION_COM, CorrectionMatrix, 4);

// Eleven members of 4 bytes each. The flip settings take 4 bytes like the rest, so a one-byte bool
// in their place would break the layout.
static_assert(sizeof(TOLVEX_CONVERSION_PARAMS_COM) == 44);
FIELD_AT(TOLVEX_CONVERSION_PARAMS_COM, Size, 0);
FIELD_AT(TOLVEX_CONVERSION_PARAMS_COM, DemosaicMethod, 4);
FIELD_AT(TOLVEX_CONVERSION_PARAMS_COM, CorrectionMatrix, 8);
FIELD_AT(TOLVEX_CONVERSION_PARAMS_COM, FlipX, 12);
FIELD_AT(TOLVEX_CONVERSION_PARAMS_COM, FlipY, 16);
FIELD_AT(TOLVEX_CONVERSION_PARAMS_COM, Hue, 20);
FIELD_AT(TOLVEX_CONVERSION_PARAMS_COM, Saturation, 24);
FIELD_AT(TOLVEX_CONVERSION_PARAMS_COM, UseColorGainsOverWb, 28);
FIELD_AT(TOLVEX_CONVERSION_PARAMS_COM, DigitalGainOrGainRed, 32);
FIELD_AT(TOLVEX_CONVERSION_PARAMS_COM, DigitalWhiteBalanceUOrGainGreen, 36);
FIELD_AT(TOLVEX_CONVERSION_PARAMS_COM, DigitalWhiteBalanceVOrGainBlue, 40);

static_assert(sizeof(TOLVEX_VERSION_COM) == 28);
FIELD_AT(TOLVEX_VERSION_COM, firmware, 0);
// The offset shows that the firmware part before it fills 20 bytes.
FIELD_AT(TOLVEX_VERSION_COM, reserved, 20);
FIELD_AT(TOLVEX_VERSION_COM, COM, 24);

#undef FIELD_AT

// Enumerations are 32-bit integers, including the flag set whose top bit is
// one of its members.
static_assert(sizeof(TOLVEX_PROP_FLAG) == 4 && sizeof(TOLVEX_PROPERTY) == 4 && sizeof(DP_PROC_T_COM) == 4);
// The top bit does not fit a positive int, so the member is negative and the constant has to be
// cast before comparing. LITTLE_ENDIAN is also a macro of sys/param.h; were that still in force,
// the name would not have the value of USE.
static_assert(USE == static_cast<int>(0x80000000u) && LITTLE_ENDIAN == USE);
// POLARITY and NONE are among the names that the headers included above define as macros. Their
// values here show that the enumeration members are what the names now mean.
static_assert(POLARITY == 0x10000000 && NONE == 0 && GLOBAL == 0 && TRIGGER == 110 && MEMORY == 115 && RED == 1);
// The cyan names are second names for the blue gains and must keep the same number.
static_assert(JPEG_QUALITY == 256 && STILL_GAIN_CYAN == STILL_GAIN_BLUE && GAIN_CYAN == GAIN_BLUE);
static_assert(IDENTITY == 14 && SIMPLE == 8 && X6 == 4 && IMG9B == 71 && CF_BAYER_MYYC == 19);

// The text is 38 characters with braces and dashes, plus a terminator, so 40 is enough. It holds
// only ASCII characters, so narrowing each one loses nothing.
std::string GuidText(const GUID& guid) {
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    std::string out;
    for (const wchar_t* p = text; *p; ++p) out += static_cast<char>(*p);
    return out;
}

// Using the identifiers by reference makes the linker find each of them; one that the library
// lacks stops the link before the test can run.
TEST(Declarations, GuidsLinkedFromTheIdlLibrary) {
    const struct {
        const GUID& guid;
        const char* text;
    } cases[] = {
        {IID_ItolvexCOM, "{14E11529-2228-45B0-BF57-ABBA74271DCB}"},
        {CLSID_tolvexCOM, "{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}"},
        {LIBID_TOLVEXAPICOMLib, "{5604E971-26DE-4920-99FB-C90A28DED886}"},
        {IID_ItolvexCOMRGBPreviewCallback, "{8AB8E236-405A-41F8-BC6E-1B7B6C854A19}"},
        {IID_ItolvexCOMSnapshotCallback, "{FE75F670-B921-4A88-8AA4-5F49ED2E3D7D}"},
        {IID_ItolvexCOMStreamingCallback, "{6B3648F7-010E-4220-83C7-DC124D2D6DF4}"},
    };
    for (const auto& c : cases) EXPECT_EQ(GuidText(c.guid), c.text);

    // __uuidof agrees with the linked identifiers.
    EXPECT_TRUE(IsEqualGUID(__uuidof(ItolvexCOM), IID_ItolvexCOM));
    // __uuidof takes its value from the declaration in the header and the IID_ name from the
    // linked library, so this compares two separate sources.
    EXPECT_TRUE(IsEqualGUID(__uuidof(ItolvexCOMRGBPreviewCallback), IID_ItolvexCOMRGBPreviewCallback));
    EXPECT_TRUE(IsEqualGUID(__uuidof(ItolvexCOMSnapshotCallback), IID_ItolvexCOMSnapshotCallback));
    EXPECT_TRUE(IsEqualGUID(__uuidof(ItolvexCOMStreamingCallback), IID_ItolvexCOMStreamingCallback));
}

}  // namespace
