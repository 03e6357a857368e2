#pragma once
// Translations between the type library's records and the camera SDK's own.
// Every field is copied bit for bit: floats as their 32 bits, nothing
// validated, clamped or defaulted.

#include "idl/tolvexAPICOM_idl.h"
#include "sdk/tolvexapi.h"

namespace tolvex {

// Frame format, client to SDK: all nine fields.
TOLVEX_FRAME_FORMAT to_sdk_frame_format(const TOLVEX_FRAME_FORMAT_COM& client);
// Frame format, SDK to client: all nine fields.
void to_client_frame_format(const TOLVEX_FRAME_FORMAT& sdk, TOLVEX_FRAME_FORMAT_COM& client);

// Image format, client to SDK: all thirteen words, Size as the client set it.
TOLVEX_IMAGE_FORMAT to_sdk_image_format(const TOLVEX_IMAGE_FORMAT_COM& client);
// The record an image-format query hands the SDK: Size says 52, the rest is zero.
TOLVEX_IMAGE_FORMAT image_format_to_fill();
// Image format, SDK to client: all thirteen words.
void to_client_image_format(const TOLVEX_IMAGE_FORMAT& sdk, TOLVEX_IMAGE_FORMAT_COM& client);

// Which client field the SDK's slot at offset 76 carries.
enum class SnapshotSlot76 {
    ulReserved1,      // single snapshots, white balance, synchronous snapshots
    bufferLastFrame,  // fast frames
};
// Snapshot settings, client to SDK: the fields from useStrobe_strobeFlags on
// move 4 bytes down, the frame format by its own translation.
TOLVEX_SNAPSHOT to_sdk_snapshot(const TOLVEX_SNAPSHOT_COM& client, SnapshotSlot76 slot76);

// Conversion choices of the simple conversions: the client's record is the
// SDK's (same layout), so it is handed over in place, null included.
const TOLVEX_CONVERSION* as_sdk_conversion(const TOLVEX_CONVERSION_COM* client);
// Conversion options of the extended conversions, client to SDK: all eleven
// fields, Size as the client set it.
TOLVEX_CONVERSION_PARAMS to_sdk_conversion_params(const TOLVEX_CONVERSION_PARAMS_COM& client);

}  // namespace tolvex
