// GPIO, registers, permanent buffer, serial port.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::PermanentBufferRead(long, long, long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::PermanentBufferWrite(long, long, long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::Rs232Transmit(long, long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::Rs232Receive(long, long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GpioRead(long, unsigned char*, unsigned char*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GpioWrite(long, unsigned char, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GpoSelect(long, unsigned char, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GpioConfigure(long, unsigned char, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::ReadRegister(long, long, long, long*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::WriteRegister(long, long, long, long*, VARIANT_BOOL*) { return E_NOTIMPL; }
