#pragma once
// TolvexAPICOM.Frame: a picture taken through a tolvexCOM object into a
// buffer of its own below 2 GiB, converted and saved through the same
// object, with its samples for the caller. ITolvexBuffer: a buffer below
// 2 GiB for any method that takes an address.

#include <windows.h>

#include "frame/frame_pixels.h"
#include "frame/TolvexAPICOMFrame.h"
#include "idl/tolvexAPICOM_idl.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "platform/dispatch_impl.h"
#include "samples/cpp/low_buffer.h"

// The largest buffer Allocate, Snapshot and Convert make: 1 GiB.
inline constexpr long kMaxBufferBytes = 1L << 30;

class CTolvexBuffer : public platform::ComObjectRoot,
                      public platform::DispatchImpl<ITolvexBuffer, &IID_ITolvexBuffer, &LIBID_TolvexAPICOMFrameLib,
                                                    1, 0> {
public:
    static const platform::InterfaceEntry* interface_map();

    // A zeroed buffer of `bytes`, with the caller's reference; a COM error
    // (with its description) for a size outside 1 to kMaxBufferBytes or no room.
    static HRESULT create(long bytes, platform::ComPtr<ITolvexBuffer>& buffer, unsigned char** data);

    STDMETHODIMP get_Address(long* address) override;
    STDMETHODIMP get_Size(long* bytes) override;

private:
    LowBuffer block_;
};

class CTolvexFrame : public platform::ComObjectRoot,
                     public platform::DispatchImpl<ITolvexFrame, &IID_ITolvexFrame, &LIBID_TolvexAPICOMFrameLib, 1,
                                                   0>,
                     public ISupportErrorInfo {
public:
    static const platform::InterfaceEntry* interface_map();

    STDMETHODIMP Allocate(long bytes, ITolvexBuffer** buffer) override;
    STDMETHODIMP Snapshot(IDispatch* server, long camera, VARIANT exposure, VARIANT gain, VARIANT pixelFormat,
                          VARIANT x, VARIANT y, VARIANT width, VARIANT height, VARIANT binning) override;
    STDMETHODIMP Convert(IDispatch* server, long camera, long method, long outputFormat) override;
    STDMETHODIMP Save(BSTR path) override;
    STDMETHODIMP get_Pixels(VARIANT x, VARIANT y, VARIANT width, VARIANT height, VARIANT* samples) override;
    STDMETHODIMP Pixel(long x, long y, VARIANT channel, long* value) override;
    STDMETHODIMP get_Width(long* width) override;
    STDMETHODIMP get_Height(long* height) override;
    STDMETHODIMP get_PixelFormat(long* pixelFormat) override;
    STDMETHODIMP Mean(VARIANT x, VARIANT y, VARIANT width, VARIANT height, double* mean) override;
    STDMETHODIMP get_Address(long* address) override;
    STDMETHODIMP get_Size(long* bytes) override;

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    // What a snapshot or a conversion leaves; copied out under the lock, so
    // that no lock is held while the server runs.
    struct Picture {
        platform::ComPtr<ITolvexBuffer> buffer;  // keeps `data` alive
        unsigned char* data = nullptr;
        frame::Layout layout;
        long pixel_format = 0;
        platform::ComPtr<ItolvexCOM> api;  // the server that took it
        long camera = 0;
    };
    Picture current();
    // The rectangle the optional arguments give, by default the whole frame.
    static HRESULT rectangle(const frame::Layout& layout, const VARIANT& x, const VARIANT& y, const VARIANT& width,
                             const VARIANT& height, frame::Rectangle& rectangle);
    void keep(Picture picture);

    Picture picture_;
};
