// The recording SDK's camera SDK functions. Each one records its call and
// answers as the test set (recorder.h); defining them against the SDK header
// makes the compiler check every signature.
#include "recorder.h"

using recording::record;

extern "C" {

// Cameras, identity, last error
LONG TolvexNumCameras(void) { return record<LONG>(__func__); }
LONG TolvexEnumCameras(TOLVEX_VERSION* versions, LONG count) { return record<LONG>(__func__, versions, count); }
// Unless the test sets a result, the handle is 0x12340000 plus the low 16 bits of the camera
// number, so camera 2 gives 0x12340002 and -1 gives 0x1234FFFF.
TOLVEX_HANDLE TolvexCameraOpen(LONG cameraNumber) { return record<TOLVEX_HANDLE>(__func__, cameraNumber); }
// Closing changes nothing else in the recorder: registrations made on this handle stay listed and
// are not marked as removed, because only the TolvexRemove... functions do that.
BOOL TolvexCameraClose(TOLVEX_HANDLE camera) { return record<BOOL>(__func__, camera); }
BOOL TolvexCameraReset(TOLVEX_HANDLE camera) { return record<BOOL>(__func__, camera); }
// The control API addresses arguments by zero-based position with the handle counted, so version
// is argument 1 for rec_set_output and rec_set_count.
BOOL TolvexQueryVersion(TOLVEX_HANDLE camera, TOLVEX_VERSION* version) {
    return record<BOOL>(__func__, camera, version);
}
BOOL TolvexGetCameraId(TOLVEX_HANDLE camera, LONG* id) { return record<BOOL>(__func__, camera, id); }
BOOL TolvexQueryExternInterface(TOLVEX_HANDLE camera, LONG* externInterface) {
    return record<BOOL>(__func__, camera, externInterface);
}
// The answer is not tied to earlier calls. A test that makes another function fail has to set this
// result as well if the client is going to ask for the error.
LONG TolvexGetLastError(void) { return record<LONG>(__func__); }
// Settings are kept by function name and not by handle, so a result set here is given for
// whichever camera the client passes.
LONG TolvexGetLastErrorForCamera(TOLVEX_HANDLE camera) { return record<LONG>(__func__, camera); }

// Properties and formats
BOOL TolvexGetProperty(TOLVEX_HANDLE camera, LONG property, float* value, LONG* flags) {
    // For rec_set_output, value is argument 2 and flags is argument 3. Each is set on its own, as
    // raw bytes.
    return record<BOOL>(__func__, camera, property, value, flags);
}
// The value is not kept for TolvexGetProperty. A test that needs a set followed by a matching get
// has to supply the get's output itself.
BOOL TolvexSetProperty(TOLVEX_HANDLE camera, LONG property, float value, LONG flags) {
    return record<BOOL>(__func__, camera, property, value, flags);
}
// The three floats are arguments 2 to 4 and flags is argument 5, so the flags sit at a different
// position than in TolvexGetProperty.
BOOL TolvexPropertyRange(TOLVEX_HANDLE camera, LONG property, float* minimum, float* maximum, float* defaultValue,
                         LONG* flags) {
    return record<BOOL>(__func__, camera, property, minimum, maximum, defaultValue, flags);
}
// The output consists of two separate arguments, format at 1 and frameRate at 2, which a test sets
// with two rec_set_output calls.
BOOL TolvexGetFormat(TOLVEX_HANDLE camera, TOLVEX_FRAME_FORMAT* format, float* frameRate) {
    return record<BOOL>(__func__, camera, format, frameRate);
}
BOOL TolvexSetFormat(TOLVEX_HANDLE camera, const TOLVEX_FRAME_FORMAT* format, float frameRate) {
    return record<BOOL>(__func__, camera, format, frameRate);
}
// The count comes before the array here, the reverse of TolvexEnumCameras, and kCountRules follows
// that: argument 2 is sized by argument 1. With entryCount 0 the array has no elements, which
// suits a client that first asks only for the number of rates.
LONG TolvexEnumAvailableFrameRates(TOLVEX_HANDLE camera, LONG entryCount, float* frameRates) {
    return record<LONG>(__func__, camera, entryCount, frameRates);
}
BOOL TolvexGetVideoImageFormat(TOLVEX_HANDLE camera, TOLVEX_IMAGE_FORMAT* imageFormat) {
    return record<BOOL>(__func__, camera, imageFormat);
}
BOOL TolvexGetStillImageFormat(TOLVEX_HANDLE camera, TOLVEX_IMAGE_FORMAT* imageFormat) {
    return record<BOOL>(__func__, camera, imageFormat);
}
// kCountRules has no row for this pointer, so count_of falls back to a single element.
BOOL TolvexGetTruePixelDepth(TOLVEX_HANDLE camera, LONG* count) { return record<BOOL>(__func__, camera, count); }
BOOL TolvexQueryRgbPreviewPixelFormat(TOLVEX_HANDLE camera, LONG* pixelFormat) {
    return record<BOOL>(__func__, camera, pixelFormat);
}

// Snapshots, fast frames, synchronous snapshots
BOOL TolvexTakeSnapshot(TOLVEX_HANDLE camera, const TOLVEX_SNAPSHOT* settings, void* buffer) {
    // The settings and the buffer are arguments 1 and 2. The call returns as soon as it is logged,
    // as no camera or exposure stands behind it.
    return record<BOOL>(__func__, camera, settings, buffer);
}
// Fast frame mode is not tracked. TolvexTakeFastFrame answers the same way whether or not this was
// called first, so a test checks the order from the log.
BOOL TolvexEnableFastFrames(TOLVEX_HANDLE camera, const TOLVEX_SNAPSHOT* settings) {
    return record<BOOL>(__func__, camera, settings);
}
BOOL TolvexDisableFastFrames(TOLVEX_HANDLE camera) { return record<BOOL>(__func__, camera); }
BOOL TolvexTakeFastFrame(TOLVEX_HANDLE camera, void* buffer) { return record<BOOL>(__func__, camera, buffer); }
// This has the same signature as TolvexTakeFastFrame and TolvexTakeFastFrameNoTrigger. Only the
// recorded name shows which of the three the client chose.
BOOL TolvexForceTakeFastFrame(TOLVEX_HANDLE camera, void* buffer) { return record<BOOL>(__func__, camera, buffer); }
BOOL TolvexTakeFastFrameNoTrigger(TOLVEX_HANDLE camera, void* buffer) { return record<BOOL>(__func__, camera, buffer); }
BOOL TolvexTriggerFastFrame(TOLVEX_HANDLE camera) { return record<BOOL>(__func__, camera); }
BOOL TolvexSetTriggerMode(TOLVEX_HANDLE camera, LONG useHwTrigger) {
    return record<BOOL>(__func__, camera, useHwTrigger);
}
// The order is still, then timeout. Both are recorded as passed, and neither affects how later
// calls behave.
BOOL TolvexSetTimeout(TOLVEX_HANDLE camera, BOOL still, float timeout) {
    return record<BOOL>(__func__, camera, still, timeout);
}
TOLVEX_HANDLE TolvexEnableSynchronousSnapshots(LONG count, const LONG* cameras,
                                               const TOLVEX_SNAPSHOT* const* settings) {
    // Both arrays take their length from count, which is argument 0. After the call, apply_effects
    // stores that count under the returned handle, where TolvexTakeSynchronousSnapshots finds it.
    // The default handle is 0x12360000 each time, so a test that needs two groups at once must set
    // different results, or the second size replaces the first.
    return record<TOLVEX_HANDLE>(__func__, count, cameras, settings);
}
BOOL TolvexTakeSynchronousSnapshots(TOLVEX_HANDLE group, void* const* buffers) {
    // No argument gives the length of buffers. The Recorder constructor looks up the group handle
    // among the sizes stored by TolvexEnableSynchronousSnapshots, so a group enabled with 3
    // cameras has 3 buffer pointers read here.
    return record<BOOL>(__func__, group, buffers);
}
// The stored group size is kept after this call and goes away only with rec_reset.
BOOL TolvexDisableSynchronousSnapshots(TOLVEX_HANDLE group) { return record<BOOL>(__func__, group); }

// Video and streaming
BOOL TolvexTakeVideo(TOLVEX_HANDLE camera, LONG numFrames, void* buffer) {
    return record<BOOL>(__func__, camera, numFrames, buffer);
}
// The length sits behind a pointer, which a FromArg rule cannot express because it reads the
// argument's own value and would take the address for a count. A test can give the number of data
// elements with rec_set_count on argument 1.
BOOL TolvexTakeVideoEx(TOLVEX_HANDLE camera, UCHAR* data, LONG* length, LONG timeout) {
    return record<BOOL>(__func__, camera, data, length, timeout);
}
BOOL TolvexStreamVideoControl(TOLVEX_HANDLE camera, LONG controlType, HWND window) {
    return record<BOOL>(__func__, camera, controlType, window);
}
// The file name comes before the window, so window is argument 3 here but argument 2 in
// TolvexStreamVideoControl. No file is created.
BOOL TolvexStreamVideoControlAVI(TOLVEX_HANDLE camera, LONG controlType, const wchar_t* fileName, HWND window) {
    return record<BOOL>(__func__, camera, controlType, fileName, window);
}

// Frame conversion
BOOL TolvexConvertFrameToGreyscale8(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                                    LONG pixelFormat, const TOLVEX_CONVERSION* params) {
    // The destination comes before the source: dest is argument 1 and src is argument 2. This
    // holds for the whole family of conversion functions, so the same output position works for
    // each of them.
    return record<BOOL>(__func__, camera, dest, src, width, height, pixelFormat, params);
}
BOOL TolvexConvertFrameToGreyscale16(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                                     LONG pixelFormat, const TOLVEX_CONVERSION* params) {
    // No conversion takes place. What lands in dest is decided by the recorder and the test, not
    // by the contents of src.
    return record<BOOL>(__func__, camera, dest, src, width, height, pixelFormat, params);
}
BOOL TolvexConvertFrameToRgb24(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                               LONG pixelFormat, const TOLVEX_CONVERSION* params) {
    return record<BOOL>(__func__, camera, dest, src, width, height, pixelFormat, params);
}
BOOL TolvexConvertFrameToRgb32(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                               LONG pixelFormat, const TOLVEX_CONVERSION* params) {
    return record<BOOL>(__func__, camera, dest, src, width, height, pixelFormat, params);
}
BOOL TolvexConvertFrameToRgb48(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                               LONG pixelFormat, const TOLVEX_CONVERSION* params) {
    return record<BOOL>(__func__, camera, dest, src, width, height, pixelFormat, params);
}
BOOL TolvexConvertFrameToGreyscale8Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                      const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params) {
    // The Ex forms replace width, height and pixelFormat with one imageFormat structure, which
    // moves params from argument 6 to argument 4. The params type differs too:
    // TOLVEX_CONVERSION_PARAMS in place of TOLVEX_CONVERSION.
    return record<BOOL>(__func__, camera, dest, src, imageFormat, params);
}
BOOL TolvexConvertFrameToGreyscale16Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                       const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params) {
    return record<BOOL>(__func__, camera, dest, src, imageFormat, params);
}
BOOL TolvexConvertFrameToRgb24Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                 const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params) {
    return record<BOOL>(__func__, camera, dest, src, imageFormat, params);
}
BOOL TolvexConvertFrameToRgb32Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                 const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params) {
    return record<BOOL>(__func__, camera, dest, src, imageFormat, params);
}
BOOL TolvexConvertFrameToRgb48Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                 const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params) {
    return record<BOOL>(__func__, camera, dest, src, imageFormat, params);
}
// There is no camera handle, so argument 0 is the frame pointer and the positions are one lower
// than in the functions that take a camera. The frame serves as both input and output.
BOOL TolvexConvertBmp24ToRgb24(void* frame, LONG width, LONG height) {
    return record<BOOL>(__func__, frame, width, height);
}

// Measurement, high-resolution build, saving
BOOL TolvexGetImageIntensity(TOLVEX_HANDLE camera, const void* frame, const TOLVEX_IMAGE_FORMAT* imageFormat,
                             LONG startX, LONG startY, LONG width, LONG height, float* intensity, float* redIntensity,
                             float* green1Intensity, float* green2Intensity, float* blueIntensity) {
    // The five results are separate single floats at positions 7 to 11, in the order overall, red,
    // first green, second green, blue. The rectangle occupies positions 3 to 6.
    return record<BOOL>(__func__, camera, frame, imageFormat, startX, startY, width, height, intensity, redIntensity,
                        green1Intensity, green2Intensity, blueIntensity);
}
BOOL TolvexBuildHighResImageEx(TOLVEX_HANDLE camera, const TOLVEX_FRAME_FORMAT* format, void* buffer, LONG mode,
                               void* reserved1, void* reserved2) {
    // The reserved pointers are recorded like the other arguments and not checked here, so a test
    // can verify what the client passes for them.
    return record<BOOL>(__func__, camera, format, buffer, mode, reserved1, reserved2);
}
BOOL TolvexSaveImageW(LONG width, LONG height, LONG pixelFormat, const void* data, const wchar_t* fileName) {
    return record<BOOL>(__func__, width, height, pixelFormat, data, fileName);
}
// The leading camera moves each later argument up by one compared with TolvexSaveImageW: data goes
// from 3 to 4 and fileName from 4 to 5.
BOOL TolvexSaveImageWEx(TOLVEX_HANDLE camera, LONG width, LONG height, LONG pixelFormat, const void* data,
                        const wchar_t* fileName) {
    return record<BOOL>(__func__, camera, width, height, pixelFormat, data, fileName);
}

// Lookup tables and colour matrices
BOOL TolvexSetup8bitsLUT(TOLVEX_HANDLE camera, const UCHAR* lut, LONG length) {
    // The table length comes from argument 2 through kCountRules, so a length of 256 makes 256
    // one-byte entries readable in the log.
    return record<BOOL>(__func__, camera, lut, length);
}
BOOL TolvexSetup8bitsColorLUT(TOLVEX_HANDLE camera, const UCHAR* lut, LONG length, LONG applyOnRed, LONG applyOnGreen1,
                              LONG applyOnGreen2, LONG applyOnBlue) {
    // The lookup table is sized by argument 2, as in TolvexSetup8bitsLUT. The four channel
    // switches follow it at positions 3 to 6.
    return record<BOOL>(__func__, camera, lut, length, applyOnRed, applyOnGreen1, applyOnGreen2, applyOnBlue);
}
BOOL TolvexSetupCustomMatrix(TOLVEX_HANDLE camera, const float* matrix) {
    // The signature does not say how long matrix is, so kCountRules fixes it at 9 floats, which is
    // 36 bytes. A shorter array from the client may be read past its end.
    return record<BOOL>(__func__, camera, matrix);
}
// The 9 floats do not come from an earlier TolvexSetupCustomMatrix. A test supplies them with
// rec_set_output on argument 1, and if it gives fewer than 36 bytes only the start is replaced.
BOOL TolvexGetCurrentMatrix(TOLVEX_HANDLE camera, float* matrix) { return record<BOOL>(__func__, camera, matrix); }

// One-shot adjustments
BOOL TolvexOneShotAutoExposure(TOLVEX_HANDLE camera, UCHAR target, LONG startX, LONG startY, LONG width, LONG height) {
    return record<BOOL>(__func__, camera, target, startX, startY, width, height);
}
BOOL TolvexOneShotAutoExposureEx(TOLVEX_HANDLE camera, UCHAR target, LONG startX, LONG startY, LONG width, LONG height,
                                 float lightingFrequency) {
    // The lighting frequency is appended as argument 6, so positions 0 to 5 mean the same as in
    // TolvexOneShotAutoExposure.
    return record<BOOL>(__func__, camera, target, startX, startY, width, height, lightingFrequency);
}
BOOL TolvexOneShotAutoWhiteBalance(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height) {
    return record<BOOL>(__func__, camera, startX, startY, width, height);
}
BOOL TolvexOneShotAutoWhiteBalanceEx(TOLVEX_HANDLE camera, float redOverGreen, float blueOverGreen, LONG startX,
                                     LONG startY, LONG width, LONG height) {
    // The two ratios are inserted before the rectangle, which moves startX from argument 1 to
    // argument 3 compared with the form without Ex.
    return record<BOOL>(__func__, camera, redOverGreen, blueOverGreen, startX, startY, width, height);
}
BOOL TolvexDigitalWhiteBalance(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height) {
    return record<BOOL>(__func__, camera, startX, startY, width, height);
}
BOOL TolvexDigitalWhiteBalanceEx(TOLVEX_HANDLE camera, float redOverGreen, float blueOverGreen, LONG startX,
                                 LONG startY, LONG width, LONG height) {
    // The parameter list matches TolvexOneShotAutoWhiteBalanceEx exactly, so the name in the log
    // is what tells a digital adjustment from a one-shot one.
    return record<BOOL>(__func__, camera, redOverGreen, blueOverGreen, startX, startY, width, height);
}
BOOL TolvexAdjustWhiteBalanceFromSnapshot(TOLVEX_HANDLE camera, const TOLVEX_SNAPSHOT* settings, void* data,
                                          float redOverGreen, float blueOverGreen, LONG startX, LONG startY, LONG width,
                                          LONG height) {
    // Settings and data come first, so the ratios are arguments 3 and 4 and the rectangle starts
    // at argument 5.
    return record<BOOL>(__func__, camera, settings, data, redOverGreen, blueOverGreen, startX, startY, width, height);
}
BOOL TolvexOneShotAutoIris(TOLVEX_HANDLE camera, UCHAR target, LONG startX, LONG startY, LONG width, LONG height) {
    return record<BOOL>(__func__, camera, target, startX, startY, width, height);
}
BOOL TolvexAutoRoiGet(TOLVEX_HANDLE camera, LONG* startX, LONG* startY, LONG* width, LONG* height) {
    // Four separate LONG outputs at positions 1 to 4. They are not filled from an earlier
    // TolvexAutoRoiSet, so a test sets each one it cares about.
    return record<BOOL>(__func__, camera, startX, startY, width, height);
}
BOOL TolvexAutoRoiSet(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height) {
    return record<BOOL>(__func__, camera, startX, startY, width, height);
}

// Auto focus and lens
BOOL TolvexAutoFocusStart(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height, float putZeroThere1,
                          float putZeroThere2, float putZeroThere3, void* reserved1, void* reserved2) {
    // The three putZeroThere values are logged as received and not enforced, which lets a test
    // confirm that the client really passes zeros.
    return record<BOOL>(__func__, camera, startX, startY, width, height, putZeroThere1, putZeroThere2, putZeroThere3,
                        reserved1, reserved2);
}
// The call does not wait. The timeout is only recorded, so a test that wants a timeout sets a
// failing result.
BOOL TolvexAutoFocusWait(TOLVEX_HANDLE camera, LONG timeout) { return record<BOOL>(__func__, camera, timeout); }
BOOL TolvexAutoFocusStop(TOLVEX_HANDLE camera) { return record<BOOL>(__func__, camera); }
BOOL TolvexAutoFocusQueryProgress(TOLVEX_HANDLE camera, float* percentageCompleted) {
    return record<BOOL>(__func__, camera, percentageCompleted);
}
BOOL TolvexInitAutoLens(TOLVEX_HANDLE camera, LONG force) { return record<BOOL>(__func__, camera, force); }

// Frame callbacks: registration
LONG TolvexAddRgbPreviewCallback(TOLVEX_HANDLE camera, TOLVEX_RGB_PREVIEW_CALLBACK callback, void* context,
                                 LONG pixelFormat) {
    // apply_effects reads these arguments by position: camera 0, callback 1, context 2,
    // pixelFormat 3. Unless the test sets a result, the returned id comes from one counter shared
    // by the three Add functions, so a preview callback followed by a snapshot callback get 1 and
    // 2.
    return record<LONG>(__func__, camera, callback, context, pixelFormat);
}
LONG TolvexAddSnapshotCallback(TOLVEX_HANDLE camera, TOLVEX_FRAME_CALLBACK callback, void* context) {
    // A registration is stored even if the test sets a result that means failure, and it then
    // carries that result as its id. The pixel format is stored as 0 because there is no fourth
    // argument.
    return record<LONG>(__func__, camera, callback, context);
}
LONG TolvexAddStreamingCallback(TOLVEX_HANDLE camera, TOLVEX_FRAME_CALLBACK callback, void* context) {
    return record<LONG>(__func__, camera, callback, context);
}
BOOL TolvexRemoveRgbPreviewCallback(TOLVEX_HANDLE camera, LONG callbackId) {
    // The registration is not erased but marked as removed, and only where kind, camera and id
    // match. An id that matches nothing changes no registration, and the return value does not
    // reveal it.
    return record<BOOL>(__func__, camera, callbackId);
}
BOOL TolvexRemoveSnapshotCallback(TOLVEX_HANDLE camera, LONG callbackId) {
    return record<BOOL>(__func__, camera, callbackId);
}
BOOL TolvexRemoveStreamingCallback(TOLVEX_HANDLE camera, LONG callbackId) {
    return record<BOOL>(__func__, camera, callbackId);
}

// Preview window and dialogs
BOOL TolvexCreateDisplayWindow(TOLVEX_HANDLE camera, const char* title, LONG style, LONG x, LONG y, LONG width,
                               LONG height, HWND parent, INT_PTR childId) {
    // No window is created. childId is as wide as a pointer, and the title is a narrow string,
    // unlike the wide file names elsewhere.
    return record<BOOL>(__func__, camera, title, style, x, y, width, height, parent, childId);
}
// There is no style parameter here, so x is argument 2, not 3 as in TolvexCreateDisplayWindow.
BOOL TolvexAdjustDisplayWindow(TOLVEX_HANDLE camera, const char* title, LONG x, LONG y, LONG width, LONG height) {
    return record<BOOL>(__func__, camera, title, x, y, width, height);
}
BOOL TolvexDestroyDisplayWindow(TOLVEX_HANDLE camera) { return record<BOOL>(__func__, camera); }
// No dialog opens, so a client under test is not blocked waiting for a user.
BOOL TolvexDisplayPropertyPage(TOLVEX_HANDLE camera, HWND parent) { return record<BOOL>(__func__, camera, parent); }
BOOL TolvexDisplayVideoFormatPage(TOLVEX_HANDLE camera, HWND parent) { return record<BOOL>(__func__, camera, parent); }
BOOL TolvexQueryDisplayFrameRate(TOLVEX_HANDLE camera, float* frameRate) {
    return record<BOOL>(__func__, camera, frameRate);
}

// AVI playback and conversion
TOLVEX_HANDLE TolvexPreviewAVIOpen(const wchar_t* fileName) { return record<TOLVEX_HANDLE>(__func__, fileName); }
// Unless the test sets a result, TolvexPreviewAVIOpen returns 0x12350000 each time, so two open
// files share one handle. That value lies just above the default camera handles, which end at
// 0x1234FFFF.
BOOL TolvexPreviewAVIClose(TOLVEX_HANDLE avi) { return record<BOOL>(__func__, avi); }
BOOL TolvexPreviewAVIControl(TOLVEX_HANDLE avi, LONG controlType, HWND window) {
    return record<BOOL>(__func__, avi, controlType, window);
}
BOOL TolvexPreviewAVIGetDuration(TOLVEX_HANDLE avi, LONGLONG* minutes, LONGLONG* seconds, LONGLONG* milliseconds,
                                 LONGLONG* microseconds) {
    // Each part is a LONGLONG, so rec_set_output needs 8 bytes for each of arguments 1 to 4. With
    // only 4 bytes, just the low half is replaced.
    return record<BOOL>(__func__, avi, minutes, seconds, milliseconds, microseconds);
}
BOOL TolvexPreviewAVIGetFrameCount(TOLVEX_HANDLE avi, LONGLONG* frameCount) {
    return record<BOOL>(__func__, avi, frameCount);
}
BOOL TolvexPreviewAVIGetFrameRate(TOLVEX_HANDLE avi, float* frameRate) {
    return record<BOOL>(__func__, avi, frameRate);
}
BOOL TolvexPreviewAVIGetPositionTime(TOLVEX_HANDLE avi, LONGLONG* minutes, LONGLONG* seconds, LONGLONG* milliseconds,
                                     LONGLONG* microseconds) {
    return record<BOOL>(__func__, avi, minutes, seconds, milliseconds, microseconds);
}
BOOL TolvexPreviewAVIGetPositionFrame(TOLVEX_HANDLE avi, LONGLONG* frame) { return record<BOOL>(__func__, avi, frame); }
BOOL TolvexPreviewAVISetPositionTime(TOLVEX_HANDLE avi, LONGLONG minutes, LONGLONG seconds, LONGLONG milliseconds,
                                     LONGLONG microseconds) {
    // The parts are passed by value here. They are not carried over to
    // TolvexPreviewAVIGetPositionTime.
    return record<BOOL>(__func__, avi, minutes, seconds, milliseconds, microseconds);
}
BOOL TolvexPreviewAVISetPositionFrame(TOLVEX_HANDLE avi, LONGLONG frame) { return record<BOOL>(__func__, avi, frame); }
BOOL TolvexPreviewAVIGetFormat(TOLVEX_HANDLE avi, LONG* width, LONG* height, LONG* fileType, LONG* bitDepth) {
    return record<BOOL>(__func__, avi, width, height, fileType, bitDepth);
}
BOOL TolvexConvertRawAVIToStdVideo(TOLVEX_HANDLE camera, const wchar_t* outputFileName, const wchar_t* inputFileName,
                                   LONG outputType) {
    // The output name precedes the input name: argument 1 is the file to write and argument 2 the
    // file to read.
    return record<BOOL>(__func__, camera, outputFileName, inputFileName, outputType);
}

// GPIO, registers, permanent buffer, serial port
BOOL TolvexGpioRead(TOLVEX_HANDLE camera, UCHAR* gpoValues, UCHAR* gpiValues) {
    // Output pins come first: gpoValues is argument 1 and gpiValues is argument 2, one byte each.
    return record<BOOL>(__func__, camera, gpoValues, gpiValues);
}
BOOL TolvexGpioWrite(TOLVEX_HANDLE camera, UCHAR gpoValues) { return record<BOOL>(__func__, camera, gpoValues); }
BOOL TolvexGpoSelect(TOLVEX_HANDLE camera, UCHAR gpoEnable) { return record<BOOL>(__func__, camera, gpoEnable); }
BOOL TolvexGpioConfigure(TOLVEX_HANDLE camera, UCHAR enableOutput) {
    return record<BOOL>(__func__, camera, enableOutput);
}
BOOL TolvexReadRegister(TOLVEX_HANDLE camera, LONG address, LONG numReg, LONG* values) {
    // The length of values comes from numReg, argument 2, so numReg 4 stands for 4 LONGs, or 16
    // bytes. Values written with TolvexWriteRegister are not returned here.
    return record<BOOL>(__func__, camera, address, numReg, values);
}
BOOL TolvexWriteRegister(TOLVEX_HANDLE camera, LONG address, LONG numReg, const LONG* values) {
    return record<BOOL>(__func__, camera, address, numReg, values);
}
BOOL TolvexPermanentBufferRead(TOLVEX_HANDLE camera, void* buffer, LONG offset, LONG length) {
    // The buffer comes before offset and length, at position 1. Nothing is stored between calls,
    // so data from TolvexPermanentBufferWrite does not come back.
    return record<BOOL>(__func__, camera, buffer, offset, length);
}
BOOL TolvexPermanentBufferWrite(TOLVEX_HANDLE camera, const void* buffer, LONG offset, LONG length) {
    return record<BOOL>(__func__, camera, buffer, offset, length);
}
BOOL TolvexRs232Transmit(TOLVEX_HANDLE camera, const void* data, LONG length) {
    return record<BOOL>(__func__, camera, data, length);
}
BOOL TolvexRs232Receive(TOLVEX_HANDLE camera, void* data, LONG maxLength) {
    return record<BOOL>(__func__, camera, data, maxLength);
}

}  // extern "C"
