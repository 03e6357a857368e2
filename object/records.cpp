/*
 * Converts records between the layout the client sees and the one the SDK reads. Frame formats,
 * snapshots and conversion parameters are copied field by field, image formats in one block, and a
 * conversion record is only viewed through another pointer type. The static_asserts pin the sizes
 * and offsets these ways rely on, so a changed declaration stops the build instead of shifting
 * data. No state is kept, and no value is checked or corrected on the way.
 */
#include "object/records.h"

#include <cstddef>
#include <cstring>

namespace tolvex {
namespace {

// Packed without gaps: 16 bytes, the pixel format, then four 16-bit fields at 20, 22, 24 and 26,
// ending at 28.
static_assert(sizeof(TOLVEX_FRAME_FORMAT_COM) == 28);
static_assert(offsetof(TOLVEX_FRAME_FORMAT_COM, pixelFormat) == 16);
static_assert(offsetof(TOLVEX_FRAME_FORMAT_COM, subSample_binning_X) == 20);
static_assert(offsetof(TOLVEX_FRAME_FORMAT_COM, flagsX) == 22);
static_assert(offsetof(TOLVEX_FRAME_FORMAT_COM, subSample_binning_Y) == 24);
static_assert(offsetof(TOLVEX_FRAME_FORMAT_COM, flagsY) == 26);

static_assert(sizeof(TOLVEX_IMAGE_FORMAT_COM) == 52);
static_assert(sizeof(TOLVEX_IMAGE_FORMAT_COM) == sizeof(TOLVEX_IMAGE_FORMAT));
static_assert(offsetof(TOLVEX_IMAGE_FORMAT_COM, ImageSize) == 16);
static_assert(offsetof(TOLVEX_IMAGE_FORMAT_COM, TolvexReserved) == 20);

// The nested frame format takes 28 bytes from 44, so shutterType follows at 72. bufferLastFrame
// and ulReserved1 are separate fields here, at 24 and 80, while the SDK record has one field for
// both.
static_assert(sizeof(TOLVEX_SNAPSHOT_COM) == 96);
static_assert(offsetof(TOLVEX_SNAPSHOT_COM, bufferLastFrame) == 24);
static_assert(offsetof(TOLVEX_SNAPSHOT_COM, useStrobe_strobeFlags) == 28);
static_assert(offsetof(TOLVEX_SNAPSHOT_COM, timeout) == 40);
static_assert(offsetof(TOLVEX_SNAPSHOT_COM, format) == 44);
static_assert(offsetof(TOLVEX_SNAPSHOT_COM, shutterType) == 72);
static_assert(offsetof(TOLVEX_SNAPSHOT_COM, exposureDelay) == 76);
static_assert(offsetof(TOLVEX_SNAPSHOT_COM, ulReserved1) == 80);
static_assert(offsetof(TOLVEX_SNAPSHOT_COM, flReserved2) == 92);

// Read by the SDK as its own record: the layouts must be one.
static_assert(sizeof(TOLVEX_CONVERSION_COM) == sizeof(TOLVEX_CONVERSION));
// Equal total size would not reveal two fields that had changed places, so each field's offset and
// width is compared as well.
static_assert(offsetof(TOLVEX_CONVERSION_COM, DemosaicMethod) == offsetof(TOLVEX_CONVERSION, DemosaicMethod));
static_assert(offsetof(TOLVEX_CONVERSION_COM, CorrectionMatrix) == offsetof(TOLVEX_CONVERSION, CorrectionMatrix));
static_assert(sizeof(TOLVEX_CONVERSION_COM::DemosaicMethod) == sizeof(TOLVEX_CONVERSION::DemosaicMethod));
static_assert(sizeof(TOLVEX_CONVERSION_COM::CorrectionMatrix) == sizeof(TOLVEX_CONVERSION::CorrectionMatrix));

// Eleven 4-byte fields, the last at 40. Only the client's side is pinned, since the SDK record is
// filled by field name.
static_assert(sizeof(TOLVEX_CONVERSION_PARAMS_COM) == 44);
static_assert(offsetof(TOLVEX_CONVERSION_PARAMS_COM, DemosaicMethod) == 4);
static_assert(offsetof(TOLVEX_CONVERSION_PARAMS_COM, CorrectionMatrix) == 8);
static_assert(offsetof(TOLVEX_CONVERSION_PARAMS_COM, FlipX) == 12);
static_assert(offsetof(TOLVEX_CONVERSION_PARAMS_COM, FlipY) == 16);
static_assert(offsetof(TOLVEX_CONVERSION_PARAMS_COM, Hue) == 20);
static_assert(offsetof(TOLVEX_CONVERSION_PARAMS_COM, Saturation) == 24);
static_assert(offsetof(TOLVEX_CONVERSION_PARAMS_COM, UseColorGainsOverWb) == 28);
static_assert(offsetof(TOLVEX_CONVERSION_PARAMS_COM, DigitalGainOrGainRed) == 32);
static_assert(offsetof(TOLVEX_CONVERSION_PARAMS_COM, DigitalWhiteBalanceUOrGainGreen) == 36);
static_assert(offsetof(TOLVEX_CONVERSION_PARAMS_COM, DigitalWhiteBalanceVOrGainBlue) == 40);

// One field's bits, whatever its type; both sides must be as wide.
template <class To, class From>
void copy_bits(To& to, const From& from) {
    // A wrong width fails at compile time, but two swapped fields of equal width would still
    // build. The bits are kept, not the value converted: a float 1.0 arrives as 0x3F800000 even in
    // an integer field.
    static_assert(sizeof(To) == sizeof(From));
    std::memcpy(&to, &from, sizeof(To));
}

}  // namespace

TOLVEX_FRAME_FORMAT to_sdk_frame_format(const TOLVEX_FRAME_FORMAT_COM& client) {
    // Starts at zero, so a field left out of the copies below would reach the SDK as 0 and not as
    // stack garbage.
    TOLVEX_FRAME_FORMAT sdk{};
    copy_bits(sdk.xOffset, client.xOffset);
    copy_bits(sdk.yOffset, client.yOffset);
    copy_bits(sdk.width, client.width);
    copy_bits(sdk.height, client.height);
    copy_bits(sdk.pixelFormat, client.pixelFormat);
    copy_bits(sdk.subSample_binning_X, client.subSample_binning_X);
    copy_bits(sdk.flagsX, client.flagsX);
    copy_bits(sdk.subSample_binning_Y, client.subSample_binning_Y);
    copy_bits(sdk.flagsY, client.flagsY);
    return sdk;
}

// GetFormat calls this after a failed SDK call too, from a record that began as zeros, so the
// client's old values are overwritten even then.
void to_client_frame_format(const TOLVEX_FRAME_FORMAT& sdk, TOLVEX_FRAME_FORMAT_COM& client) {
    copy_bits(client.xOffset, sdk.xOffset);
    copy_bits(client.yOffset, sdk.yOffset);
    copy_bits(client.width, sdk.width);
    copy_bits(client.height, sdk.height);
    copy_bits(client.pixelFormat, sdk.pixelFormat);
    copy_bits(client.subSample_binning_X, sdk.subSample_binning_X);
    copy_bits(client.flagsX, sdk.flagsX);
    copy_bits(client.subSample_binning_Y, sdk.subSample_binning_Y);
    copy_bits(client.flagsY, sdk.flagsY);
}

// The two image-format records are the same thirteen 32-bit words.
TOLVEX_IMAGE_FORMAT to_sdk_image_format(const TOLVEX_IMAGE_FORMAT_COM& client) {
    // Needs no initial value: the copy overwrites all 52 bytes, the client's own Size among them.
    TOLVEX_IMAGE_FORMAT sdk;
    copy_bits(sdk, client);
    return sdk;
}

TOLVEX_IMAGE_FORMAT image_format_to_fill() {
    TOLVEX_IMAGE_FORMAT sdk{};
    // Set before the SDK sees the record. If a query then writes nothing, the client receives 52
    // here and zeros elsewhere.
    sdk.Size = sizeof(TOLVEX_IMAGE_FORMAT);
    return sdk;
}

void to_client_image_format(const TOLVEX_IMAGE_FORMAT& sdk, TOLVEX_IMAGE_FORMAT_COM& client) { copy_bits(client, sdk); }

TOLVEX_SNAPSHOT to_sdk_snapshot(const TOLVEX_SNAPSHOT_COM& client, SnapshotSlot76 slot76) {
    TOLVEX_SNAPSHOT sdk{};
    copy_bits(sdk.exposure, client.exposure);
    copy_bits(sdk.globalGain, client.globalGain);
    copy_bits(sdk.gainRed_Mag, client.gainRed_Mag);
    copy_bits(sdk.gainBlue_Cyan, client.gainBlue_Cyan);
    copy_bits(sdk.gainGrn1_Yel1, client.gainGrn1_Yel1);
    copy_bits(sdk.gainGrn2_Yel2, client.gainGrn2_Yel2);
    copy_bits(sdk.useStrobe_strobeFlags, client.useStrobe_strobeFlags);
    copy_bits(sdk.strobeDelay, client.strobeDelay);
    copy_bits(sdk.useHwTrigger, client.useHwTrigger);
    copy_bits(sdk.timeout, client.timeout);
    // Goes through its own conversion because no assert here says that the two frame format
    // layouts match.
    sdk.format = to_sdk_frame_format(client.format);
    copy_bits(sdk.shutterType, client.shutterType);
    copy_bits(sdk.exposureDelay, client.exposureDelay);
    // The caller picks which client field fills the shared slot, and the other is dropped. With
    // bufferLastFrame 1 and ulReserved1 7, EnableFastFrames sends 1 and TakeSnapshot sends 7.
    copy_bits(sdk.bufferLastFrame_ulReserved1,
              slot76 == SnapshotSlot76::bufferLastFrame ? client.bufferLastFrame : client.ulReserved1);
    copy_bits(sdk.ulReserved2, client.ulReserved2);
    copy_bits(sdk.flReserved1, client.flReserved1);
    copy_bits(sdk.flReserved2, client.flReserved2);
    return sdk;
}

const TOLVEX_CONVERSION* as_sdk_conversion(const TOLVEX_CONVERSION_COM* client) {
    // No copy is made: the result points into the client's record, is valid only as long as that
    // record, and is null for a null argument.
    return reinterpret_cast<const TOLVEX_CONVERSION*>(client);
}

TOLVEX_CONVERSION_PARAMS to_sdk_conversion_params(const TOLVEX_CONVERSION_PARAMS_COM& client) {
    TOLVEX_CONVERSION_PARAMS sdk{};
    // The client's Size is kept as received, unlike in image_format_to_fill, which sets its own.
    copy_bits(sdk.Size, client.Size);
    copy_bits(sdk.DemosaicMethod, client.DemosaicMethod);
    copy_bits(sdk.CorrectionMatrix, client.CorrectionMatrix);
    copy_bits(sdk.FlipX, client.FlipX);
    copy_bits(sdk.FlipY, client.FlipY);
    copy_bits(sdk.Hue, client.Hue);
    copy_bits(sdk.Saturation, client.Saturation);
    // Copied like the rest, with no branch on it: the three fields below carry the same bits
    // whatever it holds.
    copy_bits(sdk.UseColorGainsOverWb, client.UseColorGainsOverWb);
    copy_bits(sdk.DigitalGainOrGainRed, client.DigitalGainOrGainRed);
    copy_bits(sdk.DigitalWhiteBalanceUOrGainGreen, client.DigitalWhiteBalanceUOrGainGreen);
    copy_bits(sdk.DigitalWhiteBalanceVOrGainBlue, client.DigitalWhiteBalanceVOrGainBlue);
    return sdk;
}

}  // namespace tolvex
