// TolvexAPICOM.Frame as a script uses it: created by its ProgID, called
// late-bound through its type library, with the server beside the simulated
// cameras. Pictures it saves are read back with the platform's decoder.

#include <windows.h>
#include <oleauto.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/TolvexAPICOMFrame.h"
#include "idl/tolvexAPICOM_idl.h"

namespace {

// Owns one COM reference and releases it at the end of its scope. Copying is deleted because two
// owners of one pointer would release it twice.
template <class Interface>
struct Ref {
    Interface* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p) p->Release();
    }
    Interface* operator->() const { return p; }
    // Gives a creating call the address to fill. A reference already held is not released here, so
    // use it on an empty Ref.
    Interface** put() { return &p; }
};

// Adds no data members to VARIANT, so a Variant can be cut down to a plain VARIANT without losing
// anything, which call() relies on when it builds its argument array.
struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    explicit Variant(long value) : Variant() {
        vt = VT_I4;
        lVal = value;
    }
    explicit Variant(const wchar_t* text) : Variant() {
        vt = VT_BSTR;
        bstrVal = SysAllocString(text);
    }
    // The added reference balances the one VariantClear releases in the destructor; the caller
    // keeps its own.
    explicit Variant(IDispatch* object) : Variant() {
        vt = VT_DISPATCH;
        pdispVal = object;
        object->AddRef();
    }
    // VT_ERROR with DISP_E_PARAMNOTFOUND is Automation's mark for an omitted optional argument. It
    // holds the place, so that the arguments after it keep their positions.
    static Variant missing() {
        Variant v;
        v.vt = VT_ERROR;
        v.scode = DISP_E_PARAMNOTFOUND;
        return v;
    }
    // VariantCopy duplicates a string and adds a reference to an object, so each copy can be
    // cleared by itself. Braced argument lists depend on this, as a vector copies its elements out
    // of the list. The target is initialised first because VariantCopy clears it before writing.
    Variant(const Variant& other) : Variant() { VariantCopy(this, const_cast<Variant*>(&other)); }
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(this); }
};

// The outcome of one late-bound call.
struct Outcome {
    // Starts as a failure. `scode` and `description` are filled in just when `hr` is
    // DISP_E_EXCEPTION; after any other result they keep their initial values.
    HRESULT hr = E_FAIL;
    Variant result;
    std::wstring description;
    HRESULT scode = S_OK;
};

// Calls `name` on `object` with the arguments left to right, as a script does.
Outcome call(IDispatch* object, const wchar_t* name, std::vector<Variant> args,
             WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
    Outcome outcome;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    // An unknown name ends the call here, with the lookup's own error in `hr` and an empty result.
    outcome.hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(outcome.hr)) return outcome;
    // DISPPARAMS wants the last argument first: (10, 20, 2, 1) is passed as 1, 2, 20, 10. These
    // are bitwise copies without a destructor; `args` still owns the strings and references and
    // outlives the Invoke.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO exception{};
    UINT arg_error = 0;
    // The default flags name both a method and a property read, so the same helper can run
    // Snapshot and read Width.
    outcome.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &outcome.result, &exception,
                                &arg_error);
    // With this result the callee has filled EXCEPINFO, and its three strings now belong to the
    // caller. SysFreeString accepts null for those left unset.
    if (outcome.hr == DISP_E_EXCEPTION) {
        outcome.scode = exception.scode;
        if (exception.bstrDescription) outcome.description = exception.bstrDescription;
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
    }
    return outcome;
}

// Lets Automation convert the value, so the caller need not know which integer type a method
// returned. A failed conversion is recorded as a test failure but does not stop the test.
long as_long(const VARIANT& v) {
    Variant converted;
    EXPECT_EQ(VariantChangeType(&converted, const_cast<VARIANT*>(&v), 0, VT_I4), S_OK);
    return converted.lVal;
}

// A picture file's size and samples in the decoder's own pixel format.
struct Decoded {
    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};
    std::vector<uint8_t> bytes;
};

// Reads the first frame without converting its format, so 16-bit samples stay 16-bit. A file that
// cannot be opened gives zero width and height, and a failed copy gives empty `bytes`; the
// caller's size assertions catch both.
Decoded decode(const std::wstring& path) {
    Decoded picture;
    Ref<IWICImagingFactory> factory;
    Ref<IWICBitmapDecoder> decoder;
    Ref<IWICBitmapFrameDecode> frame;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.put()))) ||
        FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())))
        return picture;
    frame->GetSize(&picture.width, &picture.height);
    frame->GetPixelFormat(&picture.format);
    UINT bits = 0;
    Ref<IWICComponentInfo> info;
    Ref<IWICPixelFormatInfo> format_info;
    // The frame names its format just by GUID; the bits per pixel needed for the stride come from
    // the component registered for that GUID.
    factory->CreateComponentInfo(picture.format, info.put());
    info->QueryInterface(IID_IWICPixelFormatInfo, reinterpret_cast<void**>(format_info.put()));
    format_info->GetBitsPerPixel(&bits);
    // Rows are packed without padding: 512 pixels of 24 bits take 512 * 24 / 8 = 1536 bytes.
    // Sample i of the picture is therefore also sample i of the array that Pixels returns.
    const UINT stride = picture.width * bits / 8;
    picture.bytes.resize(static_cast<size_t>(stride) * picture.height);
    if (FAILED(frame->CopyPixels(nullptr, stride, static_cast<UINT>(picture.bytes.size()), picture.bytes.data())))
        picture.bytes.clear();
    return picture;
}

class CompanionTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use both objects
    // without checking them.
    void SetUp() override {
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(L"TolvexAPICOM.tolvexCOM", &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(server_.put())),
                  S_OK);
        ASSERT_EQ(CLSIDFromProgID(L"TolvexAPICOM.Frame", &clsid), S_OK) << "the companion is not registered";
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(frame_.put())),
                  S_OK);
    }
    // Runs before the members are destroyed, while `server_` can still close the cameras.
    void TearDown() override { close_all(); }

    // Also called between the cases of a test. Clearing the list keeps TearDown from closing the
    // same handles again.
    void close_all() {
        for (long camera : opened_) call(server_.p, L"CameraClose", {Variant(camera)});
        opened_.clear();
    }

    // Returns the handle that later calls take, not the camera's number, and records it for
    // close_all.
    long open(long number) {
        const long camera = as_long(call(server_.p, L"CameraOpen", {Variant(number)}).result);
        EXPECT_NE(camera, 0);
        opened_.push_back(camera);
        return camera;
    }

    // Declared before the Refs: members are destroyed in reverse order, so both objects are
    // released before CoUninitialize runs.
    struct Com {
        Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
        ~Com() { CoUninitialize(); }
    } com_;
    Ref<IDispatch> server_;
    Ref<IDispatch> frame_;
    std::vector<long> opened_;
};

// Each camera's picture, saved by the server and read back by the decoder,
// holds exactly the samples that Pixels gives.
TEST_F(CompanionTest, SavedPictureHoldsThePixels) {
    struct Case {
        long camera;
        long raw_format;  // PF_8, PF_16
        long binning;
        long output;  // -1: saved raw
        long width, height, channels;
        const wchar_t* file;
    };
    // Sizes are those after binning. Camera 1 gives 640 x 512 at binning 2 and 320 x 256 at
    // binning 4, both 1280 x 1024 unbinned.
    const Case cases[] = {
        {0, PF_8, 4, PF_24, 512, 384, 3, L"colour.png"},
        {1, PF_8, 2, -1, 640, 512, 1, L"mono.png"},
        {1, PF_16, 4, PF_16, 320, 256, 1, L"mono16.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The last two cases use the same camera, so the handle of the case before is closed
        // first.
        close_all();
        const long camera = open(c.camera);
        const Variant missing = Variant::missing();
        // Arguments go by position: the fifth is the raw format and the tenth the binning. The
        // rest are left to the method's defaults.
        Outcome snap = call(frame_.p, L"Snapshot",
                            {Variant(server_.p), Variant(camera), missing, missing, Variant(c.raw_format), missing,
                             missing, missing, missing, Variant(c.binning)});
        ASSERT_EQ(snap.hr, S_OK) << snap.description;
        if (c.output >= 0) {
            const Outcome converted = call(frame_.p, L"Convert",
                                           {Variant(server_.p), Variant(camera), Variant(long{HIGH_QUALITY}),
                                            Variant(c.output)});
            ASSERT_EQ(converted.hr, S_OK) << converted.description;
        }
        EXPECT_EQ(as_long(call(frame_.p, L"Width", {}).result), c.width);
        EXPECT_EQ(as_long(call(frame_.p, L"Height", {}).result), c.height);
        // After Convert the frame reports the output format; without it, the raw one.
        EXPECT_EQ(as_long(call(frame_.p, L"PixelFormat", {}).result), c.output >= 0 ? c.output : c.raw_format);

        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        // GetTempPathW ends its result with a backslash, so the file name can follow directly.
        const std::wstring path = std::wstring(folder) + c.file;
        const Outcome saved = call(frame_.p, L"Save", {Variant(path.c_str())});
        ASSERT_EQ(saved.hr, S_OK) << saved.description;

        const Outcome pixels = call(frame_.p, L"Pixels", {});
        ASSERT_EQ(pixels.hr, S_OK);
        ASSERT_EQ(pixels.result.vt, VT_ARRAY | VT_VARIANT);
        LONG upper = -1;
        SafeArrayGetUBound(pixels.result.parray, 1, &upper);
        // The array starts at 0, so its count is the upper bound plus one: 512 * 384 * 3 = 589824
        // samples give an upper bound of 589823.
        ASSERT_EQ(upper + 1, c.width * c.height * c.channels);

        const Decoded picture = decode(path);
        // Deleted before the comparisons, so that a failed one leaves no file behind.
        DeleteFileW(path.c_str());
        ASSERT_EQ(picture.width, static_cast<UINT>(c.width));
        ASSERT_EQ(picture.height, static_cast<UINT>(c.height));
        const bool wide = c.raw_format == PF_16 && c.output == PF_16;
        // A wide picture has two bytes a sample: 320 * 256 samples take 163840 bytes.
        ASSERT_EQ(picture.bytes.size(), static_cast<size_t>(upper + 1) * (wide ? 2 : 1));
        VARIANT* samples = nullptr;
        // Locks the array for direct reading. It must be unlocked before `pixels` goes out of
        // scope, since a locked array cannot be destroyed; no fatal assertion may come between the
        // two calls.
        ASSERT_EQ(SafeArrayAccessData(pixels.result.parray, reinterpret_cast<void**>(&samples)), S_OK);
        // 16-bit samples come in the decoder's byte order: little-endian on
        // Windows, the file's own (big-endian) from Wine's decoder. One order
        // must hold for every sample.
        auto file_sample = [&](LONG i, bool swapped) -> long {
            if (!wide) return picture.bytes[i];
            const long low = picture.bytes[2 * i], high = picture.bytes[2 * i + 1];
            return swapped ? low << 8 | high : high << 8 | low;
        };
        // Mismatches are counted for both byte orders in one pass, and the order with fewer is
        // then required to have none. A file that mixed the orders would leave both counts above
        // zero and fail.
        long differing[2] = {0, 0};
        for (LONG i = 0; i <= upper; ++i) {
            const long given = samples[i].vt == VT_UI1 ? samples[i].bVal : samples[i].lVal;
            for (int order = 0; order < 2; ++order) differing[order] += file_sample(i, order == 1) != given;
        }
        SafeArrayUnaccessData(pixels.result.parray);
        const bool swapped = wide && differing[1] < differing[0];
        EXPECT_EQ(differing[swapped ? 1 : 0], 0) << "samples that differ from the file's";

        // One pixel by its coordinates: the last one of the last row.
        const Outcome pixel = call(frame_.p, L"Pixel", {Variant(c.width - 1), Variant(c.height - 1),
                                                        Variant(c.channels - 1)});
        ASSERT_EQ(pixel.hr, S_OK);
        // Coordinates and channel count from 0, so this pixel's last channel is the last sample of
        // all: in the first case (383 * 512 + 511) * 3 + 2 = 589823, which is `upper`.
        EXPECT_EQ(as_long(pixel.result), file_sample(upper, swapped));
    }
}

// The mean over the whole raw frame is the server's own measure of it, made
// early-bound on the frame's buffer (Address, as any pFrame takes it).
TEST_F(CompanionTest, MeanIsTheServersIntensity) {
    const long camera = open(1);
    const Variant missing = Variant::missing();
    ASSERT_EQ(call(frame_.p, L"Snapshot", {Variant(server_.p), Variant(camera), Variant(5L), missing, missing, missing,
                                           missing, missing, missing, Variant(4L)})
                  .hr,
              S_OK);
    const double mean = call(frame_.p, L"Mean", {}).result.dblVal;
    // The address comes as a signed 32-bit number, so one at 2 GiB or above could not show as
    // positive.
    const long address = as_long(call(frame_.p, L"Address", {}).result);
    EXPECT_GT(address, 0) << "below 2 GiB";

    Ref<ItolvexCOM> api;
    // The same server object is asked for its own interface, so the camera handle opened
    // late-bound is valid here too.
    ASSERT_EQ(server_->QueryInterface(IID_ItolvexCOM, reinterpret_cast<void**>(api.put())), S_OK);
    // Describes the buffer as the snapshot left it: binning 4 gives 320 x 256, at one byte a
    // sample 81920 bytes.
    TOLVEX_IMAGE_FORMAT_COM image{};
    image.Size = sizeof image;
    image.width = 320;
    image.height = 256;
    image.pixelFormat = PF_8;
    image.ImageSize = 320 * 256;
    float intensity = 0, red = 0, green1 = 0, green2 = 0, blue = 0;
    VARIANT_BOOL ok = 0;
    api->GetImageIntensity(camera, address, &image, 0, 0, 320, 256, &intensity, &red, &green1, &green2, &blue, &ok);
    ASSERT_TRUE(ok);
    // The tolerance is relative, a thousandth of the value, because the server returns a float and
    // Mean a double.
    EXPECT_NEAR(mean, intensity, 1e-3 * intensity);

    // A rectangle's mean is that of its own samples.
    const Outcome part = call(frame_.p, L"Mean", {Variant(10L), Variant(20L), Variant(2L), Variant(1L)});
    const long a = as_long(call(frame_.p, L"Pixel", {Variant(10L), Variant(20L)}).result);
    const long b = as_long(call(frame_.p, L"Pixel", {Variant(11L), Variant(20L)}).result);
    // Exact comparison is sound: half the sum of two small integers has an exact double.
    EXPECT_EQ(part.result.dblVal, (a + b) / 2.0);
}

// Sizes: a clear error above the limit, nothing allocated for a size that is
// not positive; a buffer lies below 2 GiB and goes with its last reference.
TEST_F(CompanionTest, BuffersAreCheckedAndLow) {
    // Both edges of the range: zero, the smallest long (written as a difference because
    // 2147483648L does not fit a long), one byte above the limit, and the largest long.
    for (long bytes : {0L, -1L, -2147483647L - 1, (1L << 30) + 1, 2147483647L}) {
        const Outcome refused = call(frame_.p, L"Allocate", {Variant(bytes)});
        EXPECT_EQ(refused.hr, DISP_E_EXCEPTION) << bytes;
        EXPECT_EQ(refused.scode, E_INVALIDARG) << bytes;
        EXPECT_NE(refused.description.find(L"1 to 1073741824 bytes"), std::wstring::npos) << bytes;
    }
    Outcome made = call(frame_.p, L"Allocate", {Variant(1L << 20)});
    ASSERT_EQ(made.hr, S_OK);
    ASSERT_EQ(made.result.vt, VT_DISPATCH);
    const long address = as_long(call(made.result.pdispVal, L"Address", {}).result);
    EXPECT_EQ(as_long(call(made.result.pdispVal, L"Size", {}).result), 1L << 20);
    ASSERT_GT(address, 0);
    auto* block = reinterpret_cast<unsigned char*>(static_cast<intptr_t>(address));
    block[(1 << 20) - 1] = 7;  // writable to its end
    // Drops the one reference the test holds and leaves the variant empty, so its destructor does
    // not release it again.
    VariantClear(&made.result);
    MEMORY_BASIC_INFORMATION region{};
    // Asks about the address without reading the block, which would fault once it is freed.
    // MEM_FREE means the range itself was given back, not just its pages.
    VirtualQuery(block, &region, sizeof region);
    EXPECT_EQ(region.State, static_cast<DWORD>(MEM_FREE)) << "freed with its last reference";

    // A snapshot larger than the limit is refused before anything is taken.
    const long camera = open(1);
    const Variant missing = Variant::missing();
    // At two bytes a sample this needs 1,800,000,000 bytes: above the limit of 1,073,741,824, yet
    // still within a signed 32-bit number. At one byte a sample it would fit the limit, hence
    // PF_16.
    const Outcome huge = call(frame_.p, L"Snapshot", {Variant(server_.p), Variant(camera), missing, missing,
                                                      Variant(long{PF_16}), missing, missing, Variant(30000L),
                                                      Variant(30000L), missing});
    EXPECT_EQ(huge.scode, E_INVALIDARG);
    EXPECT_NE(huge.description.find(L"30000 x 30000"), std::wstring::npos);
}

// Every failure comes as a COM error whose description says what went wrong.
TEST_F(CompanionTest, FailuresSayWhatWentWrong) {
    // Must come first, while the frame object holds no picture.
    const Outcome no_picture = call(frame_.p, L"Save", {Variant(L"x.png")});
    EXPECT_EQ(no_picture.hr, DISP_E_EXCEPTION);
    EXPECT_NE(no_picture.description.find(L"take a Snapshot first"), std::wstring::npos);

    const Variant missing = Variant::missing();
    const Outcome closed = call(frame_.p, L"Snapshot", {Variant(server_.p), Variant(0x7FFF0000L), missing, missing,
                                                        missing, missing, missing, missing, missing, missing});
    EXPECT_EQ(closed.scode, static_cast<HRESULT>(0x80040201)) << "0x80040200 + the SDK's code";
    EXPECT_NE(closed.description.find(L"SDK error 1 (ERR_BAD_HANDLE: "), std::wstring::npos) << closed.description;

    const long camera = open(1);
    const Outcome binning = call(frame_.p, L"Snapshot", {Variant(server_.p), Variant(camera), missing, missing,
                                                         missing, missing, missing, missing, missing, Variant(3L)});
    EXPECT_NE(binning.description.find(L"binning must be 1, 2 or 4"), std::wstring::npos);
    const Outcome window = call(frame_.p, L"Snapshot", {Variant(server_.p), Variant(camera), missing, missing,
                                                        missing, Variant(1000L), missing, missing, missing, missing});
    EXPECT_NE(window.description.find(L"ERR_IMPOSSIBLE_FORMAT"), std::wstring::npos) << window.description;

    // The checks below need a frame, so one good snapshot is taken. At binning 4 its columns run
    // from 0 to 319, which makes 320 the first one outside.
    ASSERT_EQ(call(frame_.p, L"Snapshot", {Variant(server_.p), Variant(camera), missing, missing, missing, missing,
                                           missing, missing, missing, Variant(4L)})
                  .hr,
              S_OK);
    const Outcome outside = call(frame_.p, L"Pixel", {Variant(320L), Variant(0L)});
    EXPECT_NE(outside.description.find(L"(320, 0) is outside the frame of 320 x 256"), std::wstring::npos);
    // The frame object is a valid IDispatch but not the server, so this tests the check of the
    // object's kind.
    const Outcome not_a_server = call(frame_.p, L"Convert", {Variant(frame_.p), Variant(camera), Variant(0L),
                                                             Variant(0L)});
    EXPECT_NE(not_a_server.description.find(L"not a TolvexAPICOM.tolvexCOM object"), std::wstring::npos);
    // Relies on the picture from the snapshot above; without one, Save would stop at its earlier
    // complaint and not reach the path.
    const Outcome unwritable = call(frame_.p, L"Save", {Variant(L"Z:\\no\\such\\folder\\x.png")});
    EXPECT_NE(unwritable.description.find(L"SaveImageEx failed: SDK error"), std::wstring::npos)
        << unwritable.description;
}

}  // namespace
