#pragma once
// The automation object: one dual interface of 110 methods, each a thin
// wrapper around one camera SDK function. The methods live in methods/, one
// file per family.

#include <windows.h>

#include <atomic>
#include <map>

#include "callbacks/callback_registry.h"
#include "idl/tolvexAPICOM_idl.h"
#include "object/unconverted_parameters.h"
#include "platform/com_object.h"
#include "platform/dispatch_impl.h"
#include "sdk/tolvexapi.h"

class CtolvexCOM : public platform::ComObjectRoot,
                   public platform::DispatchImpl<ItolvexCOM, &IID_ItolvexCOM, &LIBID_TOLVEXAPICOMLib, 1, 0,
                                                  unconverted_parameters> {
public:
    // Runs before init_critical_section(), so nothing built here may take the object's lock. If
    // readying the lock fails, create_object destroys the object straight away, so the members'
    // destructors can also run without a usable lock.
    CtolvexCOM() = default;

    // ItolvexCOM and IDispatch are both this object's own interface pointer.
    static const platform::InterfaceEntry* interface_map();

    // Cameras: discovery, opening, identity, last error (methods/cameras.cpp)
    STDMETHODIMP CameraClose(long hCamera, VARIANT_BOOL* retValue) override;
    // The handle it hands out is what other methods take as hCamera. There is no VARIANT_BOOL
    // here, so a client has only the HRESULT and the handle to judge the outcome by.
    STDMETHODIMP CameraOpen(long cameraNumber, long* cameraHandle) override;
    STDMETHODIMP CameraReset(long hCamera, VARIANT_BOOL* retValue) override;
    // A raw pointer carries no length, so arrayCount is the one statement of how many records the
    // client's array can hold. The result is a long, not a VARIANT_BOOL as in most of the
    // neighbouring methods.
    STDMETHODIMP EnumCameras(TOLVEX_VERSION_COM* pVersionsArray, long arrayCount, long* retValue) override;
    STDMETHODIMP GetCameraId(long hCamera, long* pId, VARIANT_BOOL* retValue) override;
    // Hides the Win32 function of the same name inside this class: an unqualified GetLastError()
    // in a member finds this method and fails to compile for want of an argument. Write
    // ::GetLastError() to reach the Windows error code.
    STDMETHODIMP GetLastError(long* lastError) override;
    STDMETHODIMP GetLastErrorForCamera(long hCamera, long* lastError) override;
    STDMETHODIMP NumCameras(long* numberOfCameras) override;
    STDMETHODIMP QueryExternInterface(long hCamera, long* pExternInterface, VARIANT_BOOL* retValue) override;
    STDMETHODIMP QueryVersion(long hCamera, TOLVEX_VERSION_COM* pVersion, VARIANT_BOOL* retValue) override;

    // Properties, formats and frame rates (methods/properties.cpp)
    STDMETHODIMP EnumAvailableFrameRates(long hCamera, long entryCount, float* pAvailableFrameRates,
                                         long* retValue) override;
    // Format and frame rate travel separately, as in SetFormat: the rate is a float of its own and
    // not read from the record. to_client_frame_format writes through a reference, so the format
    // pointer has to be known non-null before it is dereferenced for that call.
    STDMETHODIMP GetFormat(long hCamera, TOLVEX_FRAME_FORMAT_COM* format, float* pFrameRate,
                           VARIANT_BOOL* retValue) override;
    // Flags come back as a plain long, while SetProperty takes them as TOLVEX_PROP_FLAG, so C++
    // code that writes back what it read needs a cast.
    STDMETHODIMP GetProperty(long hCamera, TOLVEX_PROPERTY property, float* pValue, long* pFlags,
                             VARIANT_BOOL* retValue) override;
    STDMETHODIMP PropertyRange(long hCamera, TOLVEX_PROPERTY property, float* pMin, float* pMax, float* pDefault,
                               long* pFlags, VARIANT_BOOL* retValue) override;
    STDMETHODIMP QueryRgbPreviewPixelFormat(long hCamera, TOLVEX_PIXEL_FORMAT* pRgbPixelFormat,
                                            VARIANT_BOOL* retValue) override;
    // The record is input only, yet it comes by pointer, so a null can arrive; to_sdk_frame_format
    // takes a reference and has no way to express one.
    STDMETHODIMP SetFormat(long hCamera, TOLVEX_FRAME_FORMAT_COM* format, float frameRate,
                           VARIANT_BOOL* retValue) override;
    STDMETHODIMP SetProperty(long hCamera, TOLVEX_PROPERTY property, float value, TOLVEX_PROP_FLAG flags,
                             VARIANT_BOOL* retValue) override;
    STDMETHODIMP GetTruePixelDepth(long hCamera, long* pCount, VARIANT_BOOL* retValue) override;
    // The client's record is an output, so its Size on entry is not what the SDK sees:
    // image_format_to_fill() supplies a fresh record for queries, with Size 52, that is, thirteen
    // words of 4 bytes. The answer, Size included, then overwrites all thirteen client words.
    STDMETHODIMP GetVideoImageFormat(long hCamera, TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                     VARIANT_BOOL* retValue) override;
    STDMETHODIMP GetStillImageFormat(long hCamera, TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                     VARIANT_BOOL* retValue) override;
    STDMETHODIMP GetColorFormat(long hCamera, TOLVEX_COLOR_FORMAT* pColorFormat, long* pFlags,
                                VARIANT_BOOL* retValue) override;
    STDMETHODIMP GetFlipping(long hCamera, TOLVEX_FLIPPING* pFlipping, long* pFlags, VARIANT_BOOL* retValue) override;
    STDMETHODIMP GetResolutionSize(long hCamera, long* width, long* height, VARIANT_BOOL* retValue) override;

    // Snapshot capture (methods/snapshot.cpp)
    STDMETHODIMP TakeSnapshot(long hCamera, TOLVEX_SNAPSHOT_COM* pSettings, long pDataBuffer,
                              VARIANT_BOOL* retValue) override;

    // Fast frames and triggering (methods/fast_frames.cpp)
    STDMETHODIMP TakeFastFrame(long hCamera, long pDataBuffer, VARIANT_BOOL* retValue) override;
    STDMETHODIMP ForceTakeFastFrame(long hCamera, long pData, VARIANT_BOOL* retValue) override;
    STDMETHODIMP TakeFastFrameNoTrigger(long hCamera, long pData, VARIANT_BOOL* retValue) override;
    STDMETHODIMP DisableFastFrames(long hCamera, VARIANT_BOOL* retValue) override;
    // Takes the same client record as TakeSnapshot, but the SDK's slot at offset 76 must carry
    // bufferLastFrame here. Passing the single-snapshot choice would compile and silently send
    // ulReserved1 in its place.
    STDMETHODIMP EnableFastFrames(long hCamera, TOLVEX_SNAPSHOT_COM* pSettings, VARIANT_BOOL* retValue) override;
    // A long, not a VARIANT_BOOL: an automation client's True converts to -1, not 1, so a test for
    // equality with 1 would miss it.
    STDMETHODIMP SetTriggerMode(long hCamera, long useHwTrigger, VARIANT_BOOL* retValue) override;
    // Despite its prefix, pTimeout is a float passed by value, not a pointer.
    STDMETHODIMP SetTimeout(long hCamera, unsigned char still, float pTimeout, VARIANT_BOOL* retValue) override;
    STDMETHODIMP TriggerFastFrame(long hCamera, VARIANT_BOOL* retValue) override;

    // Synchronous snapshots (methods/synchronous_snapshots.cpp)
    STDMETHODIMP TakeSynchronousSnapshots(long syncSnapsHandle, long* ppBuffers, VARIANT_BOOL* retValue) override;
    STDMETHODIMP DisableSynchronousSnapshots(long syncSnapsHandle, VARIANT_BOOL* retValue) override;
    // ppSettings is a single pointer to records, despite the double prefix, and they need
    // translating before the SDK can read them. The long result is the group handle that the take
    // and disable methods expect; numberOfCameras is the count to be remembered under it.
    STDMETHODIMP EnableSynchronousSnapshots(long numberOfCameras, long* phCameras, TOLVEX_SNAPSHOT_COM* ppSettings,
                                            long* retValue) override;

    // Video capture and streaming (methods/video.cpp)
    STDMETHODIMP TakeVideo(long hCamera, long numFrames, long pDataBuffer, VARIANT_BOOL* retValue) override;
    // Window handles have only 32 significant bits, even in 64-bit Windows, so hWnd survives the
    // trip through a long. That does not hold for buffer addresses.
    STDMETHODIMP StreamVideoControl(long hCamera, TOLVEX_STREAMING_MODE controlType, long hWnd,
                                    VARIANT_BOOL* retValue) override;
    // A BSTR is UTF-16, and by COM convention a null one means the empty string, so pFileName can
    // be null without being malformed.
    STDMETHODIMP StreamVideoControlAVI(long hCamera, TOLVEX_STREAMING_MODE controlType, BSTR pFileName, long hWnd,
                                       VARIANT_BOOL* retValue) override;
    // Unlike TakeVideo, the buffer comes as a true pointer, so its address is not limited to the
    // 32 bits of a long.
    STDMETHODIMP TakeVideoEx(long hCamera, unsigned char* pDataCoords, long* pLength, long timeout,
                             VARIANT_BOOL* retValue) override;

    // Frame conversion (methods/conversion.cpp)
    STDMETHODIMP ConvertBmp24ToRgb24(long pFrame, long width, long height, VARIANT_BOOL* retValue) override;
    // The destination comes before the source, and both are longs, so swapped arguments compile.
    // Nothing states the destination's size; the client must provide enough room: 640 by 480
    // pixels take 307200 bytes at 8 bits, 614400 at 16, 921600 at 24 and 1843200 at 48. pParams
    // may be null, as as_sdk_conversion hands a null on.
    STDMETHODIMP ConvertFrameToGreyscale8(long hCamera, long pDest, long pSrc, long width, long height,
                                          TOLVEX_PIXEL_FORMAT pixelFormat, TOLVEX_CONVERSION_COM* pParams,
                                          VARIANT_BOOL* retValue) override;
    STDMETHODIMP ConvertFrameToGreyscale16(long hCamera, long pDest, long pSrc, long width, long height,
                                           TOLVEX_PIXEL_FORMAT pixelFormat, TOLVEX_CONVERSION_COM* pParams,
                                           VARIANT_BOOL* retValue) override;
    STDMETHODIMP ConvertFrameToRgb24(long hCamera, long pDest, long pSrc, long width, long height,
                                     TOLVEX_PIXEL_FORMAT inputPixelFormat, TOLVEX_CONVERSION_COM* pParams,
                                     VARIANT_BOOL* retValue) override;
    STDMETHODIMP ConvertFrameToRgb32(long hCamera, long pDest, long pSrc, long width, long height,
                                     TOLVEX_PIXEL_FORMAT inputPixelFormat, TOLVEX_CONVERSION_COM* pParams,
                                     VARIANT_BOOL* retValue) override;
    STDMETHODIMP ConvertFrameToRgb48(long hCamera, long pDest, long pSrc, long width, long height,
                                     TOLVEX_PIXEL_FORMAT inputPixelFormat, TOLVEX_CONVERSION_COM* pParams,
                                     VARIANT_BOOL* retValue) override;
    // Width, height and pixel format are not separate arguments in the extended conversions; the
    // image format record describes the source. Both records keep the Size the client wrote, so a
    // client that leaves it unset passes that value on. Their translations take references, so
    // unlike the simple conversions a null pParams cannot simply be handed through.
    STDMETHODIMP ConvertFrameToGreyscale8Ex(long hCamera, long pDest, long pSrc, TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                            TOLVEX_CONVERSION_PARAMS_COM* pParams, VARIANT_BOOL* retValue) override;
    STDMETHODIMP ConvertFrameToGreyscale16Ex(long hCamera, long pDest, long pSrc, TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                             TOLVEX_CONVERSION_PARAMS_COM* pParams, VARIANT_BOOL* retValue) override;
    STDMETHODIMP ConvertFrameToRgb24Ex(long hCamera, long pDest, long pSrc, TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                       TOLVEX_CONVERSION_PARAMS_COM* pParams, VARIANT_BOOL* retValue) override;
    STDMETHODIMP ConvertFrameToRgb32Ex(long hCamera, long pDest, long pSrc, TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                       TOLVEX_CONVERSION_PARAMS_COM* pParams, VARIANT_BOOL* retValue) override;
    STDMETHODIMP ConvertFrameToRgb48Ex(long hCamera, long pDest, long pSrc, TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                       TOLVEX_CONVERSION_PARAMS_COM* pParams, VARIANT_BOOL* retValue) override;
    STDMETHODIMP ConvertMsRgb24ToStdRgb24(long pFrameBuffer, long width, long height, VARIANT_BOOL* retValue) override;

    // Intensity, high-resolution build, saving (methods/measurement.cpp)
    STDMETHODIMP SaveImage(long width, long height, TOLVEX_PIXEL_FORMAT pixelFormat, long pData, BSTR pFileName,
                           VARIANT_BOOL* retValue) override;
    // The region is given as a corner and an extent, not as two corners: startX 100 with width 50
    // covers columns 100 to 149. The five results are separate floats, with the two greens of a
    // Bayer mosaic kept apart.
    STDMETHODIMP GetImageIntensity(long hCamera, long pFrame, TOLVEX_IMAGE_FORMAT_COM* pImageFormat, long startX,
                                   long startY, long width, long height, float* pIntensity, float* pRedIntensity,
                                   float* pGreen1Intensity, float* pGreen2Intensity, float* pBlueIntensity,
                                   VARIANT_BOOL* retValue) override;
    // Differs from SaveImage by the leading hCamera, which shifts the remaining arguments by one;
    // since most of them are longs, check the order when changing a call from one to the other.
    STDMETHODIMP SaveImageEx(long hCamera, long width, long height, TOLVEX_PIXEL_FORMAT pixelFormat, long pData,
                             BSTR pFileName, VARIANT_BOOL* retValue) override;
    STDMETHODIMP BuildHighResImageEx(long hCamera, TOLVEX_FRAME_FORMAT_COM* format, long pDataBuffer,
                                     DP_PROC_T_COM DPParam, VARIANT_BOOL* retValue) override;

    // Lookup tables and colour matrices (methods/colour_tables.cpp)
    STDMETHODIMP GetCurrentMatrix(long hCamera, float* pMatrix, VARIANT_BOOL* retValue) override;
    STDMETHODIMP Setup8bitsLUT(long hCamera, unsigned char* pLut, long length, VARIANT_BOOL* retValue) override;
    STDMETHODIMP SetupCustomMatrix(long hCamera, float* pMatrix, VARIANT_BOOL* retValue) override;
    // The four switches are longs, one per channel of a Bayer mosaic, which has two greens; a
    // client's True arrives as -1.
    STDMETHODIMP Setup8bitsColorLUT(long hCamera, unsigned char* pLut, long length, long applyOnRed, long applyOnGreen1,
                                    long applyOnGreen2, long applyOnBlue, VARIANT_BOOL* retValue) override;

    // One-shot exposure, white balance, iris (methods/adjustment.cpp)
    STDMETHODIMP AdjustWhiteBalanceFromSnapshot(long hCamera, TOLVEX_SNAPSHOT_COM* pSettings, long pData,
                                                float redOverGreen, float blueOverGreen, long startX, long startY,
                                                long width, long height, VARIANT_BOOL* retValue) override;
    STDMETHODIMP DigitalWhiteBalance(long hCamera, long startX, long startY, long width, long height,
                                     VARIANT_BOOL* retValue) override;
    STDMETHODIMP DigitalWhiteBalanceEx(long hCamera, double redOverGreen, double blueOverGreen, long startX,
                                       long startY, long width, long height, VARIANT_BOOL* retValue) override;
    STDMETHODIMP OneShotAutoExposure(long hCamera, long target, long startX, long startY, long width, long height,
                                     VARIANT_BOOL* retValue) override;
    STDMETHODIMP OneShotAutoWhiteBalance(long hCamera, long startX, long startY, long width, long height,
                                         VARIANT_BOOL* retValue) override;
    STDMETHODIMP OneShotAutoWhiteBalanceEx(long hCamera, double redOverGreen, double blueOverGreen, long startX,
                                           long startY, long width, long height, VARIANT_BOOL* retValue) override;
    // Returns the region in the order in which AutoRoiSet takes it, so the four values can be
    // saved and put back unchanged.
    STDMETHODIMP AutoRoiGet(long hCamera, long* pStartX, long* pStartY, long* pWidth, long* pHeight,
                            VARIANT_BOOL* retValue) override;
    STDMETHODIMP AutoRoiSet(long hCamera, long startX, long startY, long width, long height,
                            VARIANT_BOOL* retValue) override;
    STDMETHODIMP OneShotAutoIris(long hCamera, long target, long startX, long startY, long width, long height,
                                 VARIANT_BOOL* retValue) override;
    STDMETHODIMP OneShotAutoExposureEx(long hCamera, long target, long startX, long startY, long width, long height,
                                       float lightingFrequency, VARIANT_BOOL* retValue) override;

    // Auto focus and lens (methods/focus.cpp)
    STDMETHODIMP AutoFocusStart(long hCamera, long startX, long startY, long width, long height, float putZeroThere1,
                                float putZeroThere2, float putZeroThere3, VARIANT_BOOL* retValue) override;
    // The wait can last up to its timeout, so the object's lock must not be held around it: other
    // threads' calls that need the lock would stall as long.
    STDMETHODIMP AutoFocusWait(long hCamera, long timeout, VARIANT_BOOL* retValue) override;
    STDMETHODIMP AutoFocusStop(long hCamera, VARIANT_BOOL* retValue) override;
    STDMETHODIMP AutoFocusQueryProgress(long hCamera, float* pPercentageCompleted, VARIANT_BOOL* retValue) override;
    STDMETHODIMP InitAutoLens(long hCamera, long force, VARIANT_BOOL* retValue) override;

    // Frame callbacks (methods/callbacks.cpp)
    STDMETHODIMP RemoveRgbPreviewCallback(long hCamera, long callbackId, VARIANT_BOOL* retValue) override;
    STDMETHODIMP RemoveSnapshotCallback(long hCamera, long callbackId, VARIANT_BOOL* retValue) override;
    STDMETHODIMP RemoveStreamingCallback(long hCamera, long callbackId, VARIANT_BOOL* retValue) override;
    // The long result is the id to pass to RemoveRgbPreviewCallback. COM lends pCallback for the
    // length of the call only, so keeping it for later frames takes a reference, to be released on
    // removal. rgbPixelFormat follows the context here and is absent from the other two add
    // methods.
    STDMETHODIMP AddRgbPreviewCallback(long hCamera, ItolvexCOMRGBPreviewCallback* pCallback, long* pCBContext,
                                       long rgbPixelFormat, long* retValue) override;
    STDMETHODIMP AddStreamingCallback(long hCamera, ItolvexCOMStreamingCallback* pCallback, long* pCBContext,
                                      long* retValue) override;
    STDMETHODIMP AddSnapshotCallback(long hCamera, ItolvexCOMSnapshotCallback* pCallback, long* pCBContext,
                                     long* retValue) override;
    STDMETHODIMP RgbCallbackEvent(VARIANT_BOOL* retValue, VARIANT_BOOL* returnValue) override;
    STDMETHODIMP TheCallbackEvent(VARIANT_BOOL* retValue) override;

    // Preview window and dialogs (methods/display.cpp)
    STDMETHODIMP AdjustDisplayWindow(long hCamera, BSTR* lpTitle, int x, int y, int width, int height,
                                     VARIANT_BOOL* retValue) override;
    // dwStyle is signed here while window styles are unsigned: WS_POPUP, 0x80000000, arrives as
    // -2147483648 with the same bits.
    STDMETHODIMP CreateDisplayWindow(long hCamera, BSTR lpTitle, long dwStyle, long x, long y, long width, long height,
                                     long parentWnd, long childId, VARIANT_BOOL* retValue) override;
    STDMETHODIMP DestroyDisplayWindow(long hCamera, VARIANT_BOOL* retValue) override;
    STDMETHODIMP DisplayPropertyPage(long hCamera, long parentWnd, VARIANT_BOOL* retValue) override;
    STDMETHODIMP DisplayVideoFormatPage(long hCamera, long parentWnd, VARIANT_BOOL* retValue) override;
    STDMETHODIMP QueryDisplayFrameRate(long hCamera, float* pValue, VARIANT_BOOL* retValue) override;

    // AVI preview and conversion (methods/avi.cpp)
    STDMETHODIMP ConvertRawAVIToStdVideo(long hCamera, BSTR pOutputFileName, BSTR pInputFileName,
                                         TOLVEX_AVITYPE outputType, VARIANT_BOOL* retValue) override;
    STDMETHODIMP PreviewAVIClose(long hAvi, VARIANT_BOOL* retValue) override;
    STDMETHODIMP PreviewAVIControl(long hAvi, TOLVEX_STREAMINGAVI_MODE controlType, long hWnd,
                                   VARIANT_BOOL* retValue) override;
    // The parts are 64-bit and run from minutes down to microseconds, the same order as in the
    // position methods.
    STDMETHODIMP PreviewAVIGetDuration(long hAvi, __int64* pDurationMinutes, __int64* pDurationSeconds,
                                       __int64* pDurationMilliseconds, __int64* pDurationMicroseconds,
                                       VARIANT_BOOL* retValue) override;
    STDMETHODIMP PreviewAVIGetFormat(long hAvi, long* width, long* height, long* fileType, long* bitDepth,
                                     VARIANT_BOOL* retValue) override;
    STDMETHODIMP PreviewAVIGetFrameCount(long hAvi, __int64* pFrameCount, VARIANT_BOOL* retValue) override;
    STDMETHODIMP PreviewAVIGetFrameRate(long hAvi, float* pFrameRate, VARIANT_BOOL* retValue) override;
    STDMETHODIMP PreviewAVIGetPositionFrame(long hAvi, __int64* pPositionCurrentFrame, VARIANT_BOOL* retValue) override;
    STDMETHODIMP PreviewAVIGetPositionTime(long hAvi, __int64* pPositionMinutes, __int64* pPositionSeconds,
                                           __int64* pPositionMilliSeconds, __int64* pPositionMicroSeconds,
                                           VARIANT_BOOL* retValue) override;
    // hAvi is the result and the handle for the other PreviewAVI methods. It is a long like
    // hCamera, so the compiler cannot tell the two apart.
    STDMETHODIMP PreviewAVIOpen(BSTR pOutputFileName, long* hAvi) override;
    // pPositionFrame is passed by value despite its prefix; the matching getter takes a pointer.
    STDMETHODIMP PreviewAVISetPositionFrame(long hAvi, __int64 pPositionFrame, VARIANT_BOOL* retValue) override;
    STDMETHODIMP PreviewAVISetPositionTime(long hAvi, __int64 pPositionMinutes, __int64 pPositionSeconds,
                                           __int64 pPositionMilliSeconds, __int64 pPositionMicroSeconds,
                                           VARIANT_BOOL* retValue) override;

    // GPIO, registers, permanent buffer, serial port (methods/device_io.cpp)
    STDMETHODIMP PermanentBufferRead(long hCamera, long pBuf, long offset, long length,
                                     VARIANT_BOOL* retValue) override;
    STDMETHODIMP PermanentBufferWrite(long hCamera, long pBuf, long offset, long length,
                                      VARIANT_BOOL* retValue) override;
    STDMETHODIMP Rs232Transmit(long hCamera, long pData, long length, VARIANT_BOOL* retValue) override;
    // maxLength bounds what may be written to pData, but no parameter reports how many bytes
    // arrived.
    STDMETHODIMP Rs232Receive(long hCamera, long pData, long maxLength, VARIANT_BOOL* retValue) override;
    STDMETHODIMP GpioRead(long hCamera, unsigned char* pGpoValues, unsigned char* pGpiValues,
                          VARIANT_BOOL* retValue) override;
    STDMETHODIMP GpioWrite(long hCamera, unsigned char GpoValues, VARIANT_BOOL* retValue) override;
    STDMETHODIMP GpoSelect(long hCamera, unsigned char gpoEnable, VARIANT_BOOL* retValue) override;
    STDMETHODIMP GpioConfigure(long hCamera, unsigned char enableOutput, VARIANT_BOOL* retValue) override;
    // pValue must have room for numReg longs: 4 registers take 16 bytes. WriteRegister reads its
    // array from the same kind of pointer.
    STDMETHODIMP ReadRegister(long hCamera, long address, long numReg, long* pValue, VARIANT_BOOL* retValue) override;
    STDMETHODIMP WriteRegister(long hCamera, long address, long numReg, long* pValue, VARIANT_BOOL* retValue) override;

private:
    // The client callback interfaces and context records, per camera and
    // kind (callbacks/); guarded by this object's lock.
    tolvex::CallbackRegistry m_callbacks{*this};
    // The camera count of each synchronous-snapshot group is the library's,
    // not an object's (methods/synchronous_snapshots.cpp): a group lives in
    // the SDK, and any object of the process may be handed its handle.
};
