/*
 * The camera SDK, tolvexapi.dll: the functions the server calls, its native
 * records and its frame-callback shapes.
 *
 * The server imports every function by name through the import library built
 * from tolvexapi.def; nothing is looked up at run time. All functions use the
 * standard x64 calling convention.
 *
 * Types by width:
 *   pointer width  camera, AVI and group handles (TOLVEX_HANDLE), client buffer
 *                  addresses (void*), window handles (HWND), the child-window
 *                  id of the preview window (INT_PTR, a number, not a menu)
 *   32 bits        LONG (enumeration values too), ULONG, BOOL results
 *   8 bits         UCHAR
 *   64 bits        LONGLONG
 *   text           const wchar_t* for file names, const char* (ANSI code page)
 *                  for window titles; null is allowed where the caller has none
 * Input records and tables the SDK only reads are const pointers; plain
 * pointers are outputs the SDK writes during the call.
 *
 * Records are little-endian with no gaps; the sizes and offsets below are the
 * SDK's and are checked at compile time. Enumeration-typed fields are LONG.
 *
 * Usable from C and C++.
 */
#ifndef TOLVEX_SDK_TOLVEXAPI_H
#define TOLVEX_SDK_TOLVEXAPI_H

#include <stddef.h>
#include <windows.h>

#ifdef __cplusplus
/* C++ and C11 spell the compile-time check differently; this macro lets one list of layout checks
   serve both languages. A failed check stops the build with msg, so a changed record cannot reach
   the SDK unnoticed. */
#define TOLVEX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define TOLVEX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* One untyped pointer serves for cameras, AVI files and synchronous groups, so the compiler
   accepts any of them where another is wanted. Callers have to keep the kinds apart themselves. */
typedef void* TOLVEX_HANDLE;

/* ---- Records -------------------------------------------------------------- */

typedef struct TOLVEX_FRAME_FORMAT {
    /* Five LONGs take 20 bytes and the four USHORTs 8, which gives 28 without padding.
       TOLVEX_SNAPSHOT embeds this record at offset 40, so a change of size here also moves the
       fields that follow it there. */
    LONG xOffset;
    LONG yOffset;
    LONG width;
    LONG height;
    LONG pixelFormat;
    /* From here each 32-bit slot is shared by two 16-bit fields: the X value at 20 with its flags
       at 22, then the Y pair at 24 and 26. Widening one of them to LONG would shift the rest. */
    USHORT subSample_binning_X;
    USHORT flagsX;
    USHORT subSample_binning_Y;
    USHORT flagsY;
} TOLVEX_FRAME_FORMAT;

/* The size alone would not catch two swapped fields: with width and height exchanged the record is
   still 28 bytes. The offset checks below catch that. */
TOLVEX_STATIC_ASSERT(sizeof(TOLVEX_FRAME_FORMAT) == 28, "TOLVEX_FRAME_FORMAT size");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_FRAME_FORMAT, xOffset) == 0, "xOffset");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_FRAME_FORMAT, yOffset) == 4, "yOffset");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_FRAME_FORMAT, width) == 8, "width");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_FRAME_FORMAT, height) == 12, "height");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_FRAME_FORMAT, pixelFormat) == 16, "pixelFormat");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_FRAME_FORMAT, subSample_binning_X) == 20, "subSample_binning_X");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_FRAME_FORMAT, flagsX) == 22, "flagsX");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_FRAME_FORMAT, subSample_binning_Y) == 24, "subSample_binning_Y");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_FRAME_FORMAT, flagsY) == 26, "flagsY");

/* Describes a frame as a whole: five LONGs (20 bytes) and eight reserved ones (32 bytes) make 52.
   The Ex conversions take this record in place of separate width, height and pixelFormat
   arguments. */
typedef struct TOLVEX_IMAGE_FORMAT {
    LONG Size; /* bytes of the record: 52 */
    LONG width;
    LONG height;
    LONG pixelFormat;
    /* Bytes of the frame. The C++ sample allocates its snapshot buffer from the server's
       counterpart of this field, not from width times height, since the raw pixel size depends on
       the pixel format. */
    LONG ImageSize;
    /* Holds the record at its full size; dropping it would leave 20 bytes where the SDK expects
       52. */
    LONG TolvexReserved[8];
} TOLVEX_IMAGE_FORMAT;

TOLVEX_STATIC_ASSERT(sizeof(TOLVEX_IMAGE_FORMAT) == 52, "TOLVEX_IMAGE_FORMAT size");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_IMAGE_FORMAT, Size) == 0, "Size");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_IMAGE_FORMAT, width) == 4, "width");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_IMAGE_FORMAT, height) == 8, "height");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_IMAGE_FORMAT, pixelFormat) == 12, "pixelFormat");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_IMAGE_FORMAT, ImageSize) == 16, "ImageSize");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_IMAGE_FORMAT, TolvexReserved) == 20, "TolvexReserved");

/* Snapshot settings. The slot at 76 carries the fast-frame "buffer last frame"
 * flag for TolvexEnableFastFrames and a reserved word everywhere else. */
typedef struct TOLVEX_SNAPSHOT {
    /* Ten 4-byte fields fill offsets 0 to 39, the embedded frame format 40 to 67, and six more
       4-byte fields 68 to 91, which makes 92 bytes. LONG and float are equally wide, so a field
       declared with the wrong one of the two passes the checks below and only its value is
       misread. */
    float exposure;
    float globalGain;
    float gainRed_Mag;
    float gainBlue_Cyan;
    float gainGrn1_Yel1;
    float gainGrn2_Yel2;
    LONG useStrobe_strobeFlags;
    float strobeDelay;
    LONG useHwTrigger;
    /* A float, in milliseconds as the C++ sample fills the server's counterpart (5000 for five
       seconds). */
    float timeout;
    /* Embedded by value, not by pointer. The sample fills its counterpart with the format it has
       just read from the camera, so that the snapshot is taken in the current format. */
    TOLVEX_FRAME_FORMAT format;
    LONG shutterType;
    float exposureDelay;
    LONG bufferLastFrame_ulReserved1;
    LONG ulReserved2;
    float flReserved1;
    float flReserved2;
} TOLVEX_SNAPSHOT;

/* The array passed to TolvexEnableSynchronousSnapshots holds pointers to these records, so the 92
   bytes are not an array stride there; the size still has to match what the SDK reads through each
   pointer. */
TOLVEX_STATIC_ASSERT(sizeof(TOLVEX_SNAPSHOT) == 92, "TOLVEX_SNAPSHOT size");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, exposure) == 0, "exposure");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, globalGain) == 4, "globalGain");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, gainRed_Mag) == 8, "gainRed_Mag");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, gainBlue_Cyan) == 12, "gainBlue_Cyan");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, gainGrn1_Yel1) == 16, "gainGrn1_Yel1");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, gainGrn2_Yel2) == 20, "gainGrn2_Yel2");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, useStrobe_strobeFlags) == 24, "useStrobe_strobeFlags");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, strobeDelay) == 28, "strobeDelay");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, useHwTrigger) == 32, "useHwTrigger");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, timeout) == 36, "timeout");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, format) == 40, "format");
/* The first field after the embedded record: 40 + 28 = 68. This check fails if TOLVEX_FRAME_FORMAT
   grows, even when nothing in TOLVEX_SNAPSHOT itself was touched. */
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, shutterType) == 68, "shutterType");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, exposureDelay) == 72, "exposureDelay");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, bufferLastFrame_ulReserved1) == 76, "bufferLastFrame_ulReserved1");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, ulReserved2) == 80, "ulReserved2");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, flReserved1) == 84, "flReserved1");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_SNAPSHOT, flReserved2) == 88, "flReserved2");

/* Filled for one open camera by TolvexQueryVersion and for several at once by TolvexEnumCameras,
   which needs no handle. */
typedef struct TOLVEX_VERSION {
    LONG firmware;
    LONG fpga;
    LONG api;
    LONG driver;
    LONG serialnumber;
    LONG reserved;
} TOLVEX_VERSION;

/* The size is also the stride of the array given to TolvexEnumCameras: the third record starts at
   byte 48. */
TOLVEX_STATIC_ASSERT(sizeof(TOLVEX_VERSION) == 24, "TOLVEX_VERSION size");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_VERSION, firmware) == 0, "firmware");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_VERSION, fpga) == 4, "fpga");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_VERSION, api) == 8, "api");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_VERSION, driver) == 12, "driver");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_VERSION, serialnumber) == 16, "serialnumber");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_VERSION, reserved) == 20, "reserved");

/* The short form of the conversion settings, for the functions without the Ex suffix. It has no
   leading Size field, unlike TOLVEX_CONVERSION_PARAMS. */
typedef struct TOLVEX_CONVERSION {
    LONG DemosaicMethod;
    LONG CorrectionMatrix;
} TOLVEX_CONVERSION;

TOLVEX_STATIC_ASSERT(sizeof(TOLVEX_CONVERSION) == 8, "TOLVEX_CONVERSION size");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION, DemosaicMethod) == 0, "DemosaicMethod");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION, CorrectionMatrix) == 4, "CorrectionMatrix");

/* The long form, for the Ex conversions: eleven 4-byte fields, 44 bytes. DemosaicMethod and
   CorrectionMatrix lie at 4 and 8 here but at 0 and 4 in TOLVEX_CONVERSION, so a pointer to one
   record cannot stand for the other, even with a cast. */
typedef struct TOLVEX_CONVERSION_PARAMS {
    LONG Size;
    LONG DemosaicMethod;
    LONG CorrectionMatrix;
    LONG FlipX;
    LONG FlipY;
    float Hue;
    float Saturation;
    /* The three floats after this field each bear two names joined by Or, and this is the field
       named for the choice between the readings: colour gains, or a gain with white-balance
       values. */
    LONG UseColorGainsOverWb;
    float DigitalGainOrGainRed;
    float DigitalWhiteBalanceUOrGainGreen;
    float DigitalWhiteBalanceVOrGainBlue;
} TOLVEX_CONVERSION_PARAMS;

/* Here too the total would survive a swap of neighbours, such as Hue and Saturation; the offsets
   pin each field to its place. */
TOLVEX_STATIC_ASSERT(sizeof(TOLVEX_CONVERSION_PARAMS) == 44, "TOLVEX_CONVERSION_PARAMS size");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION_PARAMS, Size) == 0, "Size");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION_PARAMS, DemosaicMethod) == 4, "DemosaicMethod");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION_PARAMS, CorrectionMatrix) == 8, "CorrectionMatrix");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION_PARAMS, FlipX) == 12, "FlipX");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION_PARAMS, FlipY) == 16, "FlipY");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION_PARAMS, Hue) == 20, "Hue");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION_PARAMS, Saturation) == 24, "Saturation");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION_PARAMS, UseColorGainsOverWb) == 28, "UseColorGainsOverWb");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION_PARAMS, DigitalGainOrGainRed) == 32, "DigitalGainOrGainRed");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION_PARAMS, DigitalWhiteBalanceUOrGainGreen) == 36,
                     "DigitalWhiteBalanceUOrGainGreen");
TOLVEX_STATIC_ASSERT(offsetof(TOLVEX_CONVERSION_PARAMS, DigitalWhiteBalanceVOrGainBlue) == 40,
                     "DigitalWhiteBalanceVOrGainBlue");

/* ---- Frame callbacks ------------------------------------------------------ */

/* Called on an SDK thread for every snapshot or streaming frame with the
 * context given at registration. The result is the server's (it returns the
 * client's HRESULT); the SDK ignores it. */
typedef LONG (*TOLVEX_FRAME_CALLBACK)(void* context, void* frame, ULONG length);

/* RGB preview frames carry a fourth 32-bit value. */
typedef LONG (*TOLVEX_RGB_PREVIEW_CALLBACK)(void* context, void* frame, ULONG length, ULONG extra);

/* ---- Cameras, identity, last error ---------------------------------------- */

LONG TolvexNumCameras(void);
/* versions must have room for count records, 24 bytes each: 48 bytes for a count of 2. The result
   is a LONG, not a BOOL as in the query functions below. */
LONG TolvexEnumCameras(TOLVEX_VERSION* versions, LONG count);
/* Returns the handle itself and not a BOOL, so the reason for a failure has to come from the
   last-error functions. cameraNumber is a number; the calls that follow take the returned handle
   instead. */
TOLVEX_HANDLE TolvexCameraOpen(LONG cameraNumber);
/* The handle is not to be used after this; the C++ sample closes its camera as the last step,
   after converting, measuring and saving, which all still need it. */
BOOL TolvexCameraClose(TOLVEX_HANDLE camera);
BOOL TolvexCameraReset(TOLVEX_HANDLE camera);
BOOL TolvexQueryVersion(TOLVEX_HANDLE camera, TOLVEX_VERSION* version);
BOOL TolvexGetCameraId(TOLVEX_HANDLE camera, LONG* id);
BOOL TolvexQueryExternInterface(TOLVEX_HANDLE camera, LONG* externInterface);
/* Takes no camera, so it can also be asked when no handle exists. The sample asks for the camera's
   own code first and turns to this general one only when that is 0. */
LONG TolvexGetLastError(void);
/* Returns the code directly, so there is no separate sign that the query itself failed. */
LONG TolvexGetLastErrorForCamera(TOLVEX_HANDLE camera);

/* ---- Properties and formats ----------------------------------------------- */

BOOL TolvexGetProperty(TOLVEX_HANDLE camera, LONG property, float* value, LONG* flags);
/* The value goes in by value and flags is an input here, whereas TolvexGetProperty writes both
   through pointers. The sample passes 0 for flags. */
BOOL TolvexSetProperty(TOLVEX_HANDLE camera, LONG property, float value, LONG flags);
/* Gives the limits to respect before a property is set. The sample doubles the exposure but stops
   at the maximum: with 40 now and a maximum of 60 it asks for 60, with 20 it asks for 40. */
BOOL TolvexPropertyRange(TOLVEX_HANDLE camera, LONG property, float* minimum, float* maximum, float* defaultValue,
                         LONG* flags);
/* Two outputs: the frame rate is not part of the format record and comes back on its own. */
BOOL TolvexGetFormat(TOLVEX_HANDLE camera, TOLVEX_FRAME_FORMAT* format, float* frameRate);
/* Takes the record and the rate together, so a caller that changes only one of them should first
   read both with TolvexGetFormat and pass the other back. */
BOOL TolvexSetFormat(TOLVEX_HANDLE camera, const TOLVEX_FRAME_FORMAT* format, float frameRate);
/* frameRates needs room for entryCount floats: 40 bytes for 10 entries. The result is a LONG and
   not a BOOL. */
LONG TolvexEnumAvailableFrameRates(TOLVEX_HANDLE camera, LONG entryCount, float* frameRates);
/* The video counterpart of the next function. A snapshot buffer is to be sized from the still
   format and not from this one. */
BOOL TolvexGetVideoImageFormat(TOLVEX_HANDLE camera, TOLVEX_IMAGE_FORMAT* imageFormat);
/* The sample calls this before its snapshot and uses the result three times: to size the buffer,
   to convert the frame and to measure its intensity. */
BOOL TolvexGetStillImageFormat(TOLVEX_HANDLE camera, TOLVEX_IMAGE_FORMAT* imageFormat);
BOOL TolvexGetTruePixelDepth(TOLVEX_HANDLE camera, LONG* count);
BOOL TolvexQueryRgbPreviewPixelFormat(TOLVEX_HANDLE camera, LONG* pixelFormat);

/* ---- Snapshots, fast frames, synchronous snapshots ------------------------ */

BOOL TolvexTakeSnapshot(TOLVEX_HANDLE camera, const TOLVEX_SNAPSHOT* settings, void* buffer);

/* The settings are given only here; the functions below that take a fast frame have no parameter
   for them. To change them a caller has to come back to this function. */
BOOL TolvexEnableFastFrames(TOLVEX_HANDLE camera, const TOLVEX_SNAPSHOT* settings);
BOOL TolvexDisableFastFrames(TOLVEX_HANDLE camera);
/* The buffer comes without a length, here and in the two variants below, so the caller must make
   it large enough for the frame beforehand. */
BOOL TolvexTakeFastFrame(TOLVEX_HANDLE camera, void* buffer);
BOOL TolvexForceTakeFastFrame(TOLVEX_HANDLE camera, void* buffer);
BOOL TolvexTakeFastFrameNoTrigger(TOLVEX_HANDLE camera, void* buffer);
/* Has no buffer parameter, so the frame itself has to be fetched by one of the calls that take
   one. */
BOOL TolvexTriggerFastFrame(TOLVEX_HANDLE camera);
BOOL TolvexSetTriggerMode(TOLVEX_HANDLE camera, LONG useHwTrigger);
/* A float, as in TOLVEX_SNAPSHOT, while TolvexTakeVideoEx and TolvexAutoFocusWait take a LONG.
   Passing a float to those drops the fraction: 2.5 becomes 2. */
BOOL TolvexSetTimeout(TOLVEX_HANDLE camera, BOOL still, float timeout);

/* cameras: count 32-bit handles as the client holds them; settings: count
 * pointers to records read during the call. Returns the group's handle. */
TOLVEX_HANDLE TolvexEnableSynchronousSnapshots(LONG count, const LONG* cameras, const TOLVEX_SNAPSHOT* const* settings);
/* buffers: one frame buffer per camera of the group. */
BOOL TolvexTakeSynchronousSnapshots(TOLVEX_HANDLE group, void* const* buffers);
/* Takes the handle that TolvexEnableSynchronousSnapshots returned, not one of the cameras in the
   group; the compiler would accept either. */
BOOL TolvexDisableSynchronousSnapshots(TOLVEX_HANDLE group);

/* ---- Video and streaming -------------------------------------------------- */

BOOL TolvexTakeVideo(TOLVEX_HANDLE camera, LONG numFrames, void* buffer);
/* length is a pointer, so the SDK can report through it. TolvexTakeVideo above has a frame count
   instead and no length at all. */
BOOL TolvexTakeVideoEx(TOLVEX_HANDLE camera, UCHAR* data, LONG* length, LONG timeout);
BOOL TolvexStreamVideoControl(TOLVEX_HANDLE camera, LONG controlType, HWND window);
/* Adds the file name before the window, with the other arguments as in TolvexStreamVideoControl. */
BOOL TolvexStreamVideoControlAVI(TOLVEX_HANDLE camera, LONG controlType, const wchar_t* fileName, HWND window);

/* ---- Frame conversion ----------------------------------------------------- */

BOOL TolvexConvertFrameToGreyscale8(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                                    LONG pixelFormat, const TOLVEX_CONVERSION* params);
/* A 16-bit pixel takes two bytes, so dest needs twice the room of the 8-bit form: 614,400 bytes
   for 640 x 480. */
BOOL TolvexConvertFrameToGreyscale16(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                                     LONG pixelFormat, const TOLVEX_CONVERSION* params);
/* The sample reserves width x height x 3 bytes for dest, with no padding between rows: 921,600 for
   640 x 480. dest comes before src, and swapping two writable buffers compiles without complaint. */
BOOL TolvexConvertFrameToRgb24(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                               LONG pixelFormat, const TOLVEX_CONVERSION* params);
BOOL TolvexConvertFrameToRgb32(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                               LONG pixelFormat, const TOLVEX_CONVERSION* params);
/* Six bytes a pixel, the largest result of the five: 1,843,200 bytes for 640 x 480. */
BOOL TolvexConvertFrameToRgb48(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                               LONG pixelFormat, const TOLVEX_CONVERSION* params);

/* The Ex forms take five arguments instead of seven: the image record replaces width, height and
   pixelFormat, and the longer settings record replaces TOLVEX_CONVERSION. The order of dest and
   src stays the same. */
BOOL TolvexConvertFrameToGreyscale8Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                      const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params);
BOOL TolvexConvertFrameToGreyscale16Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                       const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params);
BOOL TolvexConvertFrameToRgb24Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                 const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params);
BOOL TolvexConvertFrameToRgb32Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                 const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params);
BOOL TolvexConvertFrameToRgb48Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                 const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params);

/* In place: the one buffer is input and output. */
BOOL TolvexConvertBmp24ToRgb24(void* frame, LONG width, LONG height);

/* ---- Measurement, high-resolution build, saving --------------------------- */

/* imageFormat may be null: the SDK then describes the frame itself. */
BOOL TolvexGetImageIntensity(TOLVEX_HANDLE camera, const void* frame, const TOLVEX_IMAGE_FORMAT* imageFormat,
                             LONG startX, LONG startY, LONG width, LONG height, float* intensity, float* redIntensity,
                             float* green1Intensity, float* green2Intensity, float* blueIntensity);
/* The two trailing arguments are reserved; the server passes null. */
BOOL TolvexBuildHighResImageEx(TOLVEX_HANDLE camera, const TOLVEX_FRAME_FORMAT* format, void* buffer, LONG mode,
                               void* reserved1, void* reserved2);
/* Needs no camera handle, so it can save a frame when no camera is open. pixelFormat describes
   data as it is now: after a conversion that is the converted format and not the camera's own. */
BOOL TolvexSaveImageW(LONG width, LONG height, LONG pixelFormat, const void* data, const wchar_t* fileName);
/* The same with a camera in front. The sample saves its converted picture through the server's
   SaveImageEx, as 24-bit for colour and 8-bit for grey. */
BOOL TolvexSaveImageWEx(TOLVEX_HANDLE camera, LONG width, LONG height, LONG pixelFormat, const void* data,
                        const wchar_t* fileName);

/* ---- Lookup tables and colour matrices ------------------------------------ */

BOOL TolvexSetup8bitsLUT(TOLVEX_HANDLE camera, const UCHAR* lut, LONG length);
/* The same table as in TolvexSetup8bitsLUT, with one switch for each of the four channels; the two
   greens are switched separately. */
BOOL TolvexSetup8bitsColorLUT(TOLVEX_HANDLE camera, const UCHAR* lut, LONG length, LONG applyOnRed, LONG applyOnGreen1,
                              LONG applyOnGreen2, LONG applyOnBlue);
/* No length is passed, so the caller's array must hold the complete matrix; a shorter one would be
   read past its end. */
BOOL TolvexSetupCustomMatrix(TOLVEX_HANDLE camera, const float* matrix);
/* The output counterpart: the array is written, again without a length to limit it. */
BOOL TolvexGetCurrentMatrix(TOLVEX_HANDLE camera, float* matrix);

/* ---- One-shot adjustments ------------------------------------------------- */

BOOL TolvexOneShotAutoExposure(TOLVEX_HANDLE camera, UCHAR target, LONG startX, LONG startY, LONG width, LONG height);
/* As TolvexOneShotAutoExposure with the lighting frequency added at the end. target is 8 bits wide
   in both, so a larger number wraps: 300 arrives as 44. */
BOOL TolvexOneShotAutoExposureEx(TOLVEX_HANDLE camera, UCHAR target, LONG startX, LONG startY, LONG width, LONG height,
                                 float lightingFrequency);
BOOL TolvexOneShotAutoWhiteBalance(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height);
/* The two ratios come before the rectangle. LONG and float convert to each other silently, so
   arguments in the wrong order still compile. */
BOOL TolvexOneShotAutoWhiteBalanceEx(TOLVEX_HANDLE camera, float redOverGreen, float blueOverGreen, LONG startX,
                                     LONG startY, LONG width, LONG height);
BOOL TolvexDigitalWhiteBalance(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height);
/* The parameter list is identical to that of TolvexOneShotAutoWhiteBalanceEx; only the name tells
   the two calls apart. */
BOOL TolvexDigitalWhiteBalanceEx(TOLVEX_HANDLE camera, float redOverGreen, float blueOverGreen, LONG startX,
                                 LONG startY, LONG width, LONG height);
/* settings is only read, but data is a plain pointer, so it must be a writable buffer large enough
   for the frame. */
BOOL TolvexAdjustWhiteBalanceFromSnapshot(TOLVEX_HANDLE camera, const TOLVEX_SNAPSHOT* settings, void* data,
                                          float redOverGreen, float blueOverGreen, LONG startX, LONG startY, LONG width,
                                          LONG height);
BOOL TolvexOneShotAutoIris(TOLVEX_HANDLE camera, UCHAR target, LONG startX, LONG startY, LONG width, LONG height);
/* The region comes back in four separate LONGs in the order in which TolvexAutoRoiSet takes them,
   so it can be read, changed in part and set again. */
BOOL TolvexAutoRoiGet(TOLVEX_HANDLE camera, LONG* startX, LONG* startY, LONG* width, LONG* height);
BOOL TolvexAutoRoiSet(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height);

/* ---- Auto focus and lens -------------------------------------------------- */

/* The two trailing arguments are reserved; the server passes null. */
BOOL TolvexAutoFocusStart(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height, float putZeroThere1,
                          float putZeroThere2, float putZeroThere3, void* reserved1, void* reserved2);
/* Waiting, stopping and asking for progress take only the camera: TolvexAutoFocusStart returns no
   handle for the run it starts. */
BOOL TolvexAutoFocusWait(TOLVEX_HANDLE camera, LONG timeout);
BOOL TolvexAutoFocusStop(TOLVEX_HANDLE camera);
BOOL TolvexAutoFocusQueryProgress(TOLVEX_HANDLE camera, float* percentageCompleted);
BOOL TolvexInitAutoLens(TOLVEX_HANDLE camera, LONG force);

/* ---- Frame callbacks: registration ---------------------------------------- */

/* Each Add returns the registration's identifier for the matching Remove. */
LONG TolvexAddRgbPreviewCallback(TOLVEX_HANDLE camera, TOLVEX_RGB_PREVIEW_CALLBACK callback, void* context,
                                 LONG pixelFormat);
/* context is handed back to the callback on an SDK thread, so what it points to must stay valid
   while calls can still come, and data shared with other threads needs synchronisation. */
LONG TolvexAddSnapshotCallback(TOLVEX_HANDLE camera, TOLVEX_FRAME_CALLBACK callback, void* context);
/* Uses the same callback type as snapshots, and the callback is not told which kind of frame it
   got. A function registered for both has to tell them apart by its context. */
LONG TolvexAddStreamingCallback(TOLVEX_HANDLE camera, TOLVEX_FRAME_CALLBACK callback, void* context);
/* Identifiers of the three kinds are all plain LONGs, so the compiler does not notice when one is
   passed to the wrong Remove function. */
BOOL TolvexRemoveRgbPreviewCallback(TOLVEX_HANDLE camera, LONG callbackId);
BOOL TolvexRemoveSnapshotCallback(TOLVEX_HANDLE camera, LONG callbackId);
BOOL TolvexRemoveStreamingCallback(TOLVEX_HANDLE camera, LONG callbackId);

/* ---- Preview window and dialogs ------------------------------------------- */

BOOL TolvexCreateDisplayWindow(TOLVEX_HANDLE camera, const char* title, LONG style, LONG x, LONG y, LONG width,
                               LONG height, HWND parent, INT_PTR childId);
/* Has no style, parent or child id: those can be given only when the window is created. The title
   is ANSI text, unlike the wide file names elsewhere. */
BOOL TolvexAdjustDisplayWindow(TOLVEX_HANDLE camera, const char* title, LONG x, LONG y, LONG width, LONG height);
BOOL TolvexDestroyDisplayWindow(TOLVEX_HANDLE camera);
BOOL TolvexDisplayPropertyPage(TOLVEX_HANDLE camera, HWND parent);
BOOL TolvexDisplayVideoFormatPage(TOLVEX_HANDLE camera, HWND parent);
BOOL TolvexQueryDisplayFrameRate(TOLVEX_HANDLE camera, float* frameRate);

/* ---- AVI playback and conversion ------------------------------------------ */

TOLVEX_HANDLE TolvexPreviewAVIOpen(const wchar_t* fileName);
/* From here to TolvexPreviewAVIGetFormat the handle is the one from TolvexPreviewAVIOpen, not a
   camera's. */
BOOL TolvexPreviewAVIClose(TOLVEX_HANDLE avi);
BOOL TolvexPreviewAVIControl(TOLVEX_HANDLE avi, LONG controlType, HWND window);
/* Each output is a 64-bit variable; the address of a LONG, forced in by a cast, would have 8 bytes
   written over its 4. */
BOOL TolvexPreviewAVIGetDuration(TOLVEX_HANDLE avi, LONGLONG* minutes, LONGLONG* seconds, LONGLONG* milliseconds,
                                 LONGLONG* microseconds);
BOOL TolvexPreviewAVIGetFrameCount(TOLVEX_HANDLE avi, LONGLONG* frameCount);
BOOL TolvexPreviewAVIGetFrameRate(TOLVEX_HANDLE avi, float* frameRate);
BOOL TolvexPreviewAVIGetPositionTime(TOLVEX_HANDLE avi, LONGLONG* minutes, LONGLONG* seconds, LONGLONG* milliseconds,
                                     LONGLONG* microseconds);
BOOL TolvexPreviewAVIGetPositionFrame(TOLVEX_HANDLE avi, LONGLONG* frame);
/* Takes by value the four parts that TolvexPreviewAVIGetPositionTime gives, in the same order. */
BOOL TolvexPreviewAVISetPositionTime(TOLVEX_HANDLE avi, LONGLONG minutes, LONGLONG seconds, LONGLONG milliseconds,
                                     LONGLONG microseconds);
BOOL TolvexPreviewAVISetPositionFrame(TOLVEX_HANDLE avi, LONGLONG frame);
BOOL TolvexPreviewAVIGetFormat(TOLVEX_HANDLE avi, LONG* width, LONG* height, LONG* fileType, LONG* bitDepth);
/* Takes a camera handle again, not an AVI handle. The output name comes first, and as both names
   have the same type, a swap compiles. */
BOOL TolvexConvertRawAVIToStdVideo(TOLVEX_HANDLE camera, const wchar_t* outputFileName, const wchar_t* inputFileName,
                                   LONG outputType);

/* ---- GPIO, registers, permanent buffer, serial port ----------------------- */

BOOL TolvexGpioRead(TOLVEX_HANDLE camera, UCHAR* gpoValues, UCHAR* gpiValues);
BOOL TolvexGpioWrite(TOLVEX_HANDLE camera, UCHAR gpoValues);
BOOL TolvexGpoSelect(TOLVEX_HANDLE camera, UCHAR gpoEnable);
BOOL TolvexGpioConfigure(TOLVEX_HANDLE camera, UCHAR enableOutput);
/* values needs room for numReg LONGs: 16 bytes for 4 registers. */
BOOL TolvexReadRegister(TOLVEX_HANDLE camera, LONG address, LONG numReg, LONG* values);
BOOL TolvexWriteRegister(TOLVEX_HANDLE camera, LONG address, LONG numReg, const LONG* values);
BOOL TolvexPermanentBufferRead(TOLVEX_HANDLE camera, void* buffer, LONG offset, LONG length);
/* offset and length are both LONG, so the compiler cannot catch a swap. The order is the same as
   for reading: buffer, offset, length. */
BOOL TolvexPermanentBufferWrite(TOLVEX_HANDLE camera, const void* buffer, LONG offset, LONG length);
BOOL TolvexRs232Transmit(TOLVEX_HANDLE camera, const void* data, LONG length);
/* maxLength is the room in data. No parameter returns the number of bytes received, and the BOOL
   does not carry it either. */
BOOL TolvexRs232Receive(TOLVEX_HANDLE camera, void* data, LONG maxLength);

#ifdef __cplusplus
}
#endif

#endif
