// GPIO, registers, permanent buffer and serial port. Buffer addresses arrive
// as 32-bit values and are widened like handles; the client's own variables
// go to the SDK unchanged. Nothing here reads the data or checks a length.

#include "object/method_frame.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::method_frame;
using tolvex::widen;

// Both bytes are outputs written by the SDK: output pins first, input pins second, two pointers of
// one type that could be exchanged unnoticed.
STDMETHODIMP CtolvexCOM::GpioRead(long hCamera, unsigned char* pGpoValues, unsigned char* pGpiValues,
                                  VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexGpioRead(widen(hCamera), pGpoValues, pGpiValues); });
}

// The value is already a single byte in the interface, so it needs no narrowing like that of the
// exposure targets.
STDMETHODIMP CtolvexCOM::GpioWrite(long hCamera, unsigned char GpoValues, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexGpioWrite(widen(hCamera), GpoValues); });
}

STDMETHODIMP CtolvexCOM::GpoSelect(long hCamera, unsigned char gpoEnable, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexGpoSelect(widen(hCamera), gpoEnable); });
}

STDMETHODIMP CtolvexCOM::GpioConfigure(long hCamera, unsigned char enableOutput, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexGpioConfigure(widen(hCamera), enableOutput); });
}

// numReg is passed on unchecked, so pValue must point to enough longs for everything the SDK
// writes; a single variable will do for one register only.
STDMETHODIMP CtolvexCOM::ReadRegister(long hCamera, long address, long numReg, long* pValue, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexReadRegister(widen(hCamera), address, numReg, pValue); });
}

// Takes the same arguments as ReadRegister, but here pValue must be filled in before the call.
STDMETHODIMP CtolvexCOM::WriteRegister(long hCamera, long address, long numReg, long* pValue, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexWriteRegister(widen(hCamera), address, numReg, pValue); });
}

// pBuf is an address held in a long, so the client's buffer must lie where 32 bits can express it.
STDMETHODIMP CtolvexCOM::PermanentBufferRead(long hCamera, long pBuf, long offset, long length,
                                             VARIANT_BOOL* retValue) {
    return method_frame(retValue,
                        [&] { return TolvexPermanentBufferRead(widen(hCamera), widen(pBuf), offset, length); });
}

STDMETHODIMP CtolvexCOM::PermanentBufferWrite(long hCamera, long pBuf, long offset, long length,
                                              VARIANT_BOOL* retValue) {
    return method_frame(retValue,
                        [&] { return TolvexPermanentBufferWrite(widen(hCamera), widen(pBuf), offset, length); });
}

STDMETHODIMP CtolvexCOM::Rs232Transmit(long hCamera, long pData, long length, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexRs232Transmit(widen(hCamera), widen(pData), length); });
}

// maxLength goes by value and retValue is a VARIANT_BOOL, so this method has no way to tell the
// client how many bytes arrived.
STDMETHODIMP CtolvexCOM::Rs232Receive(long hCamera, long pData, long maxLength, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexRs232Receive(widen(hCamera), widen(pData), maxLength); });
}
