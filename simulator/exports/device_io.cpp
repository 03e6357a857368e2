// GPIO, registers, permanent buffer and serial port.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexGpioRead(TOLVEX_HANDLE /*camera*/, UCHAR* /*gpoValues*/, UCHAR* /*gpiValues*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexGpioWrite(TOLVEX_HANDLE /*camera*/, UCHAR /*gpoValues*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexGpoSelect(TOLVEX_HANDLE /*camera*/, UCHAR /*gpoEnable*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexGpioConfigure(TOLVEX_HANDLE /*camera*/, UCHAR /*enableOutput*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexReadRegister(TOLVEX_HANDLE /*camera*/, LONG /*address*/, LONG /*numReg*/, LONG* /*values*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexWriteRegister(TOLVEX_HANDLE /*camera*/, LONG /*address*/, LONG /*numReg*/, const LONG* /*values*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPermanentBufferRead(TOLVEX_HANDLE /*camera*/, void* /*buffer*/, LONG /*offset*/, LONG /*length*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPermanentBufferWrite(TOLVEX_HANDLE /*camera*/, const void* /*buffer*/, LONG /*offset*/, LONG /*length*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexRs232Transmit(TOLVEX_HANDLE /*camera*/, const void* /*data*/, LONG /*length*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexRs232Receive(TOLVEX_HANDLE /*camera*/, void* /*data*/, LONG /*maxLength*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
