#pragma once
// The pointer parameters through which a method reads or writes more than
// one value, or which it keeps beyond the call: a script's VARIANT cannot
// stand in for them, so a late-bound call that passes one gets a type
// mismatch instead of a buffer of one value.

#include "platform/byref_arguments.h"

inline constexpr platform::UnconvertedParameter unconverted_parameters[] = {
    {L"EnumAvailableFrameRates", L"pAvailableFrameRates"},  // entryCount rates
    {L"EnumCameras", L"pVersionsArray"},                    // arrayCount records
    {L"GetCurrentMatrix", L"pMatrix"},                      // nine factors
    {L"SetupCustomMatrix", L"pMatrix"},
    {L"ReadRegister", L"pValue"},                           // numReg registers
    {L"WriteRegister", L"pValue"},
    {L"TakeVideoEx", L"pDataCoords"},                       // a frame
    {L"Setup8bitsLUT", L"pLut"},                            // length entries
    {L"Setup8bitsColorLUT", L"pLut"},
    {L"EnableSynchronousSnapshots", L"phCameras"},          // numberOfCameras handles
    {L"EnableSynchronousSnapshots", L"ppSettings"},
    {L"TakeSynchronousSnapshots", L"ppBuffers"},            // a buffer address a camera
    {L"AddRgbPreviewCallback", L"pCBContext"},              // handed back to every callback
    {L"AddStreamingCallback", L"pCBContext"},
    {L"AddSnapshotCallback", L"pCBContext"},
    {nullptr, nullptr},
};
