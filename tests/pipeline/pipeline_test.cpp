// The image pipeline through the server: snapshots of the simulated colour
// camera converted and saved, the files read back with the platform's own
// decoder; file errors; the one-shot adjustments landing on the scene.

#include <gtest/gtest.h>

#include <initguid.h>
// The decoder's declarations need the GUIDs defined above.
#include <wincodec.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulator/model/low_memory.h"
#include "simulator/pixels/scene.h"
#include "simulator/tolvexsim_errors.h"
#include "tests/support/server_module.h"

namespace {

// Every full-size buffer here is sized from these, and snapshot(), intensity() and grey_patch()
// assume them by default; a frame of any other size must pass its own width and height.
constexpr long kWidth = 2048, kHeight = 1536;  // camera 0: RGGB, 12 bits

// The interface takes buffers as a long, which is 32 bits on Windows, so in a 64-bit process a
// higher address would be cut off. Buffers passed through here therefore come from allocate_low()
// and not from new or a vector.
long address_of(void* p) { return static_cast<long>(reinterpret_cast<intptr_t>(p)); }

// Owns the BSTR handed to SaveImage until the end of the scope. It must not be copied, since both
// copies would free the same string.
struct Bstr {
    explicit Bstr(const std::wstring& s) : b(SysAllocString(s.c_str())) {}
    ~Bstr() { SysFreeString(b); }
    BSTR b;
};

// A file's pixels as the platform's decoder reads them, in its own format.
struct Decoded {
    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};
    // Rows packed without padding, width * height * bytes per pixel in all; empty when the file
    // could not be opened.
    std::vector<uint8_t> pixels;
};
// Reads the first frame without converting it, so bytes_per_pixel must match the format stored in
// the file, or the stride given to CopyPixels is wrong. COM must already be initialised on the
// thread, which the fixture's apartment_ sees to. The pixels are copied out, so the result does
// not depend on the file afterwards.
Decoded decode(const std::wstring& name, UINT bytes_per_pixel) {
    Decoded d;
    test::ComPtr<IWICImagingFactory> factory;
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(factory.put())),
              S_OK);
    test::ComPtr<IWICBitmapDecoder> decoder;
    test::ComPtr<IWICBitmapFrameDecode> frame;
    // A file that cannot be opened gives back a Decoded of size 0 x 0, which the caller's checks
    // of width and height then report.
    if (FAILED(factory->CreateDecoderFromFilename(name.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                  decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())))
        return d;
    frame->GetSize(&d.width, &d.height);
    frame->GetPixelFormat(&d.format);
    // Widening the first factor makes the whole product size_t arithmetic. A 512 x 384 picture at
    // 6 bytes per pixel needs 1,179,648 bytes.
    d.pixels.resize(size_t{d.width} * d.height * bytes_per_pixel);
    EXPECT_EQ(
        frame->CopyPixels(nullptr, d.width * bytes_per_pixel, static_cast<UINT>(d.pixels.size()), d.pixels.data()),
        S_OK);
    return d;
}

// True for a folder of that name as well as for a file.
bool exists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Opens camera 0 anew for each test. Calls on the server answer twice: the HRESULT tells whether
// the call itself went through, and the trailing VARIANT_BOOL whether the operation worked. A
// refused operation still returns S_OK with ok at 0, and its reason comes from last_error(), so
// tests have to check both.
class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(object_);
        ASSERT_EQ(object_->CameraOpen(0, &camera_), S_OK);
        ASSERT_NE(camera_, 0);
    }
    // Runs even when SetUp stopped at a failed assertion. camera_ is still 0 if there was no
    // object or no camera was opened, so the test on it also keeps a null object_ from being used.
    void TearDown() override {
        VARIANT_BOOL ok = 0;
        if (camera_) object_->CameraClose(camera_, &ok);
    }

    float property(TOLVEX_PROPERTY id) {
        float value = 0;
        long flags = 0;
        VARIANT_BOOL ok = 0;
        // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions returning
        // void. After a failed read the test goes on with whatever value holds, 0 unless the call
        // wrote to it.
        EXPECT_EQ(object_->GetProperty(camera_, id, &value, &flags, &ok), S_OK);
        EXPECT_EQ(ok, 1);
        return value;
    }

    long last_error() {
        long error = 0;
        EXPECT_EQ(object_->GetLastError(&error), S_OK);
        return error;
    }

    // A full-size snapshot with the camera's own exposure and gains.
    void snapshot(void* buffer, long width = kWidth, long height = kHeight) {
        // The buffer must hold width * height bytes, one per pixel in PF_8. The window starts at
        // the sensor's top left, so a smaller size crops the picture.
        TOLVEX_SNAPSHOT_COM s{};
        // Exposure and gains are read back from the camera at each snapshot. This is how the
        // result of a one-shot adjustment reaches the next frame; fixed numbers here would hide
        // it.
        s.exposure = property(exposure);
        s.globalGain = property(GAIN);
        s.gainRed_Mag = property(GAIN_RED);
        s.gainBlue_Cyan = property(GAIN_BLUE);
        s.gainGrn1_Yel1 = property(GAIN_GREEN1);
        s.gainGrn2_Yel2 = property(GAIN_GREEN2);
        s.format = {0, 0, width, height, PF_8, 1, 0, 1, 0};
        VARIANT_BOOL ok = 0;
        // A failed assertion leaves only this helper. The test that called it is marked as failed
        // but runs on with the buffer as it is.
        ASSERT_EQ(object_->TakeSnapshot(camera_, &s, address_of(buffer), &ok), S_OK);
        ASSERT_EQ(ok, 1);
    }

    struct Means {
        float overall, red, green1, green2, blue;
    };
    // Has the server average the rectangle r of a frame. The width, height and format must
    // describe the whole buffer, not the rectangle: the defaults fit a full-size raw snapshot,
    // while converted pictures need PF_24 and smaller frames their own size.
    Means intensity(void* frame, const tolvexsim::pixels::Rect& r, TOLVEX_PIXEL_FORMAT format = PF_8,
                    long width = kWidth, long height = kHeight) {
        TOLVEX_IMAGE_FORMAT_COM f{52, width, height, format, 1, {}};
        Means m{};
        VARIANT_BOOL ok = 0;
        EXPECT_EQ(object_->GetImageIntensity(camera_, address_of(frame), &f, r.x, r.y, r.width, r.height, &m.overall,
                                             &m.red, &m.green1, &m.green2, &m.blue, &ok),
                  S_OK);
        EXPECT_EQ(ok, 1);
        return m;
    }

    // The position is worked out for a full kWidth x kHeight frame, so it does not fit the smaller
    // windows some tests take.
    static tolvexsim::pixels::Rect grey_patch() { return tolvexsim::pixels::grey_patch_rect({kWidth, kHeight}); }

    // The grey patch of the frame in `raw`, converted by `method` into `bgr`,
    // comes out grey.
    void expect_grey_patch_when_converted(void* raw, void* bgr, TOLVEX_DEMOSAIC_METHOD method) {
        // Without a colour matrix, the neutral result has to come from the white balance under
        // test.
        TOLVEX_CONVERSION_COM params{method, NO_MATRIX};
        VARIANT_BOOL ok = 0;
        ASSERT_EQ(object_->ConvertFrameToRgb24(camera_, address_of(bgr), address_of(raw), kWidth, kHeight, PF_8,
                                               &params, &ok),
                  S_OK);
        ASSERT_EQ(ok, 1);
        // Red and blue are judged relative to green, so the brightness of the patch does not
        // matter. With green1 at 100, red and blue must each lie between 97 and 103.
        const Means picture = intensity(bgr, grey_patch(), PF_24);
        EXPECT_NEAR(picture.red / picture.green1, 1.0, 0.03);
        EXPECT_NEAR(picture.blue / picture.green1, 1.0, 0.03);
    }

    // Has to stay ahead of object_: members are built in order and destroyed in reverse, so COM is
    // up before the object is created and stays up until it has been released.
    test::ComApartment apartment_;
    test::ComPtr<ItolvexCOM> object_ = test::ServerModule::get().create();
    long camera_ = 0;
};

// One raw window is converted afresh for each case, saved, decoded, and compared byte for byte
// with the converted buffer, after reordering where the file's layout differs from it.
TEST_F(Pipeline, ConvertedSnapshotsSavedAndReadBackHoldTheirPixels) {
    // A window of the sensor's top left: bars and the grey gradient.
    constexpr long w = 512, h = 384;
    tolvexsim::LowBlock raw(tolvexsim::allocate_low(w * h));
    // Six bytes per pixel is what the widest conversion, 48-bit colour, writes, so this one buffer
    // serves every case.
    tolvexsim::LowBlock converted(tolvexsim::allocate_low(w * h * 6));
    ASSERT_TRUE(raw && converted);
    snapshot(raw.get(), w, h);
    using Convert = decltype(&ItolvexCOM::ConvertFrameToRgb24);
    // saved is the layout of the converted buffer as told to SaveImage, while decoded and
    // bytes_per_pixel describe the file as it is read back. The two can differ: the 16-bit grey
    // TIFF goes in at 2 bytes per pixel and comes back as 48-bit colour at 6.
    struct Case {
        Convert convert;
        TOLVEX_PIXEL_FORMAT saved;
        const wchar_t* name;
        const GUID* decoded;  // null: lossy, only the size is checked
        UINT bytes_per_pixel;
    } cases[] = {
        {&ItolvexCOM::ConvertFrameToRgb24, PF_24, L"pipeline_rgb24.png", &GUID_WICPixelFormat24bppBGR, 3},
        {&ItolvexCOM::ConvertFrameToRgb48, PF_48, L"pipeline_rgb48.png", &GUID_WICPixelFormat48bppRGB, 6},
        {&ItolvexCOM::ConvertFrameToGreyscale16, PF_16, L"pipeline_grey16.png", &GUID_WICPixelFormat16bppGray, 2},
        {&ItolvexCOM::ConvertFrameToGreyscale8, PF_8, L"pipeline_grey8.bmp", &GUID_WICPixelFormat8bppIndexed, 1},
        {&ItolvexCOM::ConvertFrameToRgb24, PF_24, L"pipeline_rgb24.tif", &GUID_WICPixelFormat24bppBGR, 3},
        {&ItolvexCOM::ConvertFrameToGreyscale16, PF_16, L"pipeline_grey16.tif", &GUID_WICPixelFormat48bppRGB, 6},
        {&ItolvexCOM::ConvertFrameToRgb24, PF_24, L"pipeline_\u00e9t\u00e9_\u4e2d.bmp", &GUID_WICPixelFormat24bppBGR,
         3},
        {&ItolvexCOM::ConvertFrameToRgb24, PF_24, L"pipeline_rgb24.jpg", nullptr, 3},
    };
    for (const Case& c : cases) {
        TOLVEX_CONVERSION_COM params{HIGH_QUALITY, DAYLIGHT};
        VARIANT_BOOL ok = 0;
        // The conversions share one signature, so a pointer to member picks the one to call. The
        // parentheses are needed because a call binds tighter than ->*.
        ASSERT_EQ((object_.get()->*c.convert)(camera_, address_of(converted.get()), address_of(raw.get()), w, h, PF_8,
                                              &params, &ok),
                  S_OK);
        // The streamed message is evaluated only when the check fails, so last_error() costs no
        // extra server call on success.
        ASSERT_EQ(ok, 1) << "error " << last_error();
        // Removes what an interrupted run may have left, so that decode() cannot read an old file
        // in place of the new one.
        DeleteFileW(c.name);
        const Bstr name(c.name);
        ASSERT_EQ(object_->SaveImage(w, h, c.saved, address_of(converted.get()), name.b, &ok), S_OK);
        ASSERT_EQ(ok, 1) << "error " << last_error();
        const Decoded d = decode(c.name, c.bytes_per_pixel);
        EXPECT_EQ(d.width, static_cast<UINT>(w));
        EXPECT_EQ(d.height, static_cast<UINT>(h));
        // Each wide character is cut to one char, which garbles the non-ASCII name; the label is
        // only for messages, and the file itself is always reached through c.name.
        const std::string label(c.name, c.name + wcslen(c.name));
        if (c.decoded) {
            EXPECT_TRUE(IsEqualGUID(d.format, *c.decoded)) << label;
            // Takes as many bytes as the file decoded to. If decoding failed, both sides are empty
            // and compare equal, so it is the size checks above that catch that case.
            std::vector<uint8_t> expected(static_cast<uint8_t*>(converted.get()),
                                          static_cast<uint8_t*>(converted.get()) + d.pixels.size());
            // This case has to come before the 48-bit one, as its file also decodes to 48bppRGB. A
            // grey sample with bytes 34 12 is expected as 34 12 34 12 34 12. In the branch for
            // true 48-bit colour the buffer is in blue, green, red order, so bytes 0 and 1 of each
            // pixel trade places with bytes 4 and 5.
            if (c.saved == PF_16 && c.bytes_per_pixel == 6) {  // grey kept in every channel of 48-bit colour
                const uint8_t* grey = static_cast<uint8_t*>(converted.get());
                expected.clear();
                for (size_t i = 0; i < size_t{w} * h * 2; i += 2)
                    for (int channel = 0; channel < 3; ++channel)
                        expected.insert(expected.end(), {grey[i], grey[i + 1]});
            } else if (IsEqualGUID(*c.decoded, GUID_WICPixelFormat48bppRGB))  // the decoder's order: R, G, B
                for (size_t i = 0; i + 6 <= expected.size(); i += 6)
                    std::swap(expected[i], expected[i + 4]), std::swap(expected[i + 1], expected[i + 5]);
            EXPECT_TRUE(d.pixels == expected) << "pixels of the file differ: " << label;
        }
        // Also checks that the file is there and no longer held open after decoding.
        EXPECT_TRUE(DeleteFileW(c.name));
    }
}

TEST_F(Pipeline, FailedSavesLeaveNoFile) {
    tolvexsim::LowBlock pixels(tolvexsim::allocate_low(16 * 8 * 3));
    ASSERT_TRUE(pixels);
    // The result is not checked, since a folder left by an earlier run blocks the name just as
    // well.
    CreateDirectoryW(L"pipeline_a_folder.png", nullptr);
    struct Case {
        const wchar_t* name;
        long error;
    } cases[] = {
        {L"pipeline_unknown.xyz", tolvexsim::ERR_UNKNOWN_FILE_TYPE},
        {L"pipeline_no_such_folder\\file.png", tolvexsim::ERR_FILE_NOT_FOUND},
        {L"pipeline_a_folder.png", tolvexsim::ERR_FILE_WRITE},  // a folder holds the name
    };
    for (const Case& c : cases) {
        const Bstr name(c.name);
        // Starts at 1 so that the 0 expected below must have been written by the call.
        VARIANT_BOOL ok = 1;
        ASSERT_EQ(object_->SaveImage(16, 8, PF_24, address_of(pixels.get()), name.b, &ok), S_OK);
        EXPECT_EQ(ok, 0) << std::string(c.name, c.name + wcslen(c.name));
        EXPECT_EQ(last_error(), c.error);
    }
    // Only this name is looked up, because pipeline_a_folder.png does exist, as the folder made
    // above.
    EXPECT_FALSE(exists(L"pipeline_unknown.xyz"));
    // Nothing beside the names either.
    WIN32_FIND_DATAW found;
    // FindFirstFileW gives INVALID_HANDLE_VALUE when nothing matches, so that is the wanted
    // outcome. The pattern covers the working directory only.
    const HANDLE search = FindFirstFileW(L"pipeline_*.part", &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    RemoveDirectoryW(L"pipeline_a_folder.png");
}

TEST_F(Pipeline, AutoExposureAndAutoIrisLandOnTheirTargets) {
    tolvexsim::LowBlock raw(tolvexsim::allocate_low(kWidth * kHeight));
    ASSERT_TRUE(raw);
    const tolvexsim::pixels::Rect patch = grey_patch();
    using Adjust = decltype(&ItolvexCOM::OneShotAutoExposure);
    // The order matters, as each case starts from the camera state the one before it left. Going
    // from 60 to 180 makes the exposure rise; the iris case then starts from that brighter picture
    // and has to darken it to 40.
    struct Case {
        Adjust adjust;
        long target;
    } cases[] = {{&ItolvexCOM::OneShotAutoExposure, 60},
                 {&ItolvexCOM::OneShotAutoExposure, 180},
                 {&ItolvexCOM::OneShotAutoIris, 40}};  // closing the iris from fully open
    for (const Case& c : cases) {
        VARIANT_BOOL ok = 0;
        ASSERT_EQ((object_.get()->*c.adjust)(camera_, c.target, patch.x, patch.y, patch.width, patch.height, &ok),
                  S_OK);
        ASSERT_EQ(ok, 1) << "error " << last_error();
        // Taken with the exposure the adjustment has just set, as snapshot() reads it from the
        // camera. For a target of 60 the mean may then lie between 56 and 64.
        snapshot(raw.get());
        // The tolerance of 3 levels, and the noise of one snapshot.
        EXPECT_NEAR(intensity(raw.get(), patch).overall, c.target, 4.0)
            << "exposure " << property(exposure) << " iris " << property(IRIS);
    }
}

TEST_F(Pipeline, AutoWhiteBalanceGreysTheGreyPatch) {
    tolvexsim::LowBlock raw(tolvexsim::allocate_low(kWidth * kHeight));
    tolvexsim::LowBlock bgr(tolvexsim::allocate_low(kWidth * kHeight * 3));
    ASSERT_TRUE(raw && bgr);
    const tolvexsim::pixels::Rect patch = grey_patch();
    snapshot(raw.get());
    const Means before = intensity(raw.get(), patch);
    // Makes sure the test starts out of balance; otherwise the checks after the adjustment could
    // pass without it having done anything.
    EXPECT_LT(before.blue, before.green1 * 0.8) << "the warm light leaves the patch yellowish";
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(object_->OneShotAutoWhiteBalance(camera_, patch.x, patch.y, patch.width, patch.height, &ok), S_OK);
    ASSERT_EQ(ok, 1) << "error " << last_error();
    snapshot(raw.get());
    const Means after = intensity(raw.get(), patch);
    // A Bayer frame has two green sites per cell, so red and blue are compared with the mean of
    // both. Greens of 98 and 102 give 100, and red and blue must then be within 97 to 103.
    const float green = (after.green1 + after.green2) / 2;
    EXPECT_NEAR(after.red / green, 1.0, 0.03);
    EXPECT_NEAR(after.blue / green, 1.0, 0.03);
    // And in the converted picture.
    expect_grey_patch_when_converted(raw.get(), bgr.get(), HIGH_QUALITY);
}

TEST_F(Pipeline, Bmp24ToRgb24SwapsInPlaceAndReportsFailure) {
    tolvexsim::LowBlock block(tolvexsim::allocate_low(6));
    ASSERT_TRUE(block);
    uint8_t* pixels = static_cast<uint8_t*>(block.get());
    // Two pixels holding 1 2 3 and 4 5 6. Swapping the first and third byte of each gives 3 2 1
    // and 6 5 4, with the middle byte left in place.
    for (uint8_t i = 0; i < 6; ++i) pixels[i] = i + 1;
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(object_->ConvertBmp24ToRgb24(address_of(pixels), 2, 1, &ok), S_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    ok = 1;
    // A null address and a width of 0 are both refused, but with different error codes.
    ASSERT_EQ(object_->ConvertBmp24ToRgb24(0, 2, 1, &ok), S_OK);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(last_error(), tolvexsim::ERR_NULL_POINTER);
    ASSERT_EQ(object_->ConvertBmp24ToRgb24(address_of(pixels), 0, 1, &ok), S_OK);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(last_error(), tolvexsim::ERR_INVALID_ARGUMENT);
}

}  // namespace

namespace {

TEST_F(Pipeline, DigitalWhiteBalanceOverTheAutomaticRegionGreysTheConvertedPatch) {
    tolvexsim::LowBlock raw(tolvexsim::allocate_low(kWidth * kHeight));
    tolvexsim::LowBlock bgr(tolvexsim::allocate_low(kWidth * kHeight * 3));
    ASSERT_TRUE(raw && bgr);
    const tolvexsim::pixels::Rect patch = grey_patch();
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(object_->AutoRoiSet(camera_, patch.x, patch.y, patch.width, patch.height, &ok), S_OK);
    ASSERT_EQ(ok, 1);
    long roi[4] = {};
    ASSERT_EQ(object_->AutoRoiGet(camera_, &roi[0], &roi[1], &roi[2], &roi[3], &ok), S_OK);
    EXPECT_EQ((std::vector<long>(roi, roi + 4)), (std::vector<long>{patch.x, patch.y, patch.width, patch.height}));
    // The rectangle starts at column 2038 and is 20 wide, so it ends at 2058, ten columns past the
    // frame. The refusal must also leave the region set before it in force, because the white
    // balance below meters that region.
    ASSERT_EQ(object_->AutoRoiSet(camera_, kWidth - 10, 0, 20, 20, &ok), S_OK);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(last_error(), tolvexsim::ERR_RECT_OUTSIDE_FRAME);
    // An empty rectangle meters the automatic region.
    ASSERT_EQ(object_->DigitalWhiteBalance(camera_, 0, 0, 0, 0, &ok), S_OK);
    ASSERT_EQ(ok, 1) << "error " << last_error();
    // Evening out a blue at 0.6 of green takes a gain of about 1 / 0.6 = 1.67, so 1.4 leaves room
    // for noise while still ruling out an untouched gain of 1.
    EXPECT_GT(property(DIGITAL_GAIN_BLUE), 1.4f);  // the warm light's blue is 0.6 of its green
    // The digital gains are not among those snapshot() passes on, so the balance is checked in the
    // converted picture and not in the raw frame.
    snapshot(raw.get());
    expect_grey_patch_when_converted(raw.get(), bgr.get(), HIGHER_QUALITY);
}

TEST_F(Pipeline, TheCustomMatrixIsTheCurrentOneWhenChosen) {
    // Each row adds up to 1, and the first element differs from the identity's 1.0, so one element
    // is enough to tell the two matrices apart below.
    float custom[9] = {0.5f, 0.25f, 0.25f, 0, 1, 0, 0.1f, 0.2f, 0.7f}, current[9] = {};
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(object_->SetupCustomMatrix(camera_, custom, &ok), S_OK);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(object_->GetCurrentMatrix(camera_, current, &ok), S_OK);
    EXPECT_EQ(current[0], 1.0f) << "no matrix chosen yet: the identity";
    // Storing a custom matrix does not select it; this property does, and only then does
    // GetCurrentMatrix return it.
    ASSERT_EQ(object_->SetProperty(camera_, CORRECTION_MATRIX, 15, static_cast<TOLVEX_PROP_FLAG>(0), &ok), S_OK);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(object_->GetCurrentMatrix(camera_, current, &ok), S_OK);
    EXPECT_EQ(std::vector<float>(current, current + 9), std::vector<float>(custom, custom + 9));
}

}  // namespace

namespace {

TEST_F(Pipeline, HighResolutionBuildsEnlargeOrAverageFrames) {
    // The top left of the sensor: the white bar, then yellow.
    TOLVEX_FRAME_FORMAT_COM format{0, 0, 512, 64, PF_24, 1, 0, 1, 0};
    // X2 doubles both sides, so 512 x 64 becomes 1024 x 128 at 3 bytes per pixel. The averaged
    // frame keeps its size and is asked for in PF_8, one byte per pixel.
    tolvexsim::LowBlock enlarged(tolvexsim::allocate_low(512 * 2 * 64 * 2 * 3)),
        mean(tolvexsim::allocate_low(512 * 64));
    ASSERT_TRUE(enlarged && mean);
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(object_->BuildHighResImageEx(camera_, &format, address_of(enlarged.get()), X2, &ok), S_OK);
    ASSERT_EQ(ok, 1) << "error " << last_error();
    // Measured in the enlarged picture, whose full size is passed along. The rectangle from 8 to
    // 40 there covers 4 to 20 on the sensor, inside the white bar.
    const Means white = intensity(enlarged.get(), {8, 8, 32, 32}, PF_24, 1024, 128);
    EXPECT_GT(white.green1, 100);
    // Must change before the averaging calls, as the buffer for the mean has room for one byte per
    // pixel only.
    format.pixelFormat = PF_8;
    ASSERT_EQ(object_->BuildHighResImageEx(camera_, &format, address_of(mean.get()), IMG4A, &ok), S_OK);
    ASSERT_EQ(ok, 1) << "error " << last_error();
    EXPECT_GT(intensity(mean.get(), {8, 8, 32, 32}, PF_8, 512, 64).overall, 60);
    ASSERT_EQ(object_->BuildHighResImageEx(camera_, &format, address_of(mean.get()), IMG2B, &ok), S_OK);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(last_error(), tolvexsim::ERR_NOT_SUPPORTED);
}

}  // namespace

namespace {

// The extended conversion takes everything from its record: here a
// horizontal flip with neutral colour gains gives the simple conversion's
// picture mirrored.
TEST_F(Pipeline, TheExtendedConversionFollowsItsRecord) {
    constexpr long w = 64, h = 32;
    tolvexsim::LowBlock raw(tolvexsim::allocate_low(w * h)), plain(tolvexsim::allocate_low(w * h * 3)),
        flipped(tolvexsim::allocate_low(w * h * 3));
    ASSERT_TRUE(raw && plain && flipped);
    // Both conversions work on this one frame, so the noise is identical and the pictures can be
    // compared exactly.
    snapshot(raw.get(), w, h);
    TOLVEX_CONVERSION_COM simple{HIGH_QUALITY, NO_MATRIX};
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(
        object_->ConvertFrameToRgb24(camera_, address_of(plain.get()), address_of(raw.get()), w, h, PF_8, &simple, &ok),
        S_OK);
    ASSERT_EQ(ok, 1);
    TOLVEX_IMAGE_FORMAT_COM format{52, w, h, PF_8, w * h, {}};
    TOLVEX_CONVERSION_PARAMS_COM params{44, HIGH_QUALITY, NO_MATRIX, 1, 0, 0.0f, 1.0f, 1, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(object_->ConvertFrameToRgb24Ex(camera_, address_of(flipped.get()), address_of(raw.get()), &format,
                                             &params, &ok),
              S_OK);
    ASSERT_EQ(ok, 1) << "error " << last_error();
    const uint8_t* a = static_cast<const uint8_t*>(plain.get());
    const uint8_t* b = static_cast<const uint8_t*>(flipped.get());
    // Column x of the plain picture is matched with column w - 1 - x of the flipped one: for w =
    // 64, column 0 with column 63, which starts at byte 189 of the row. The channel order within a
    // pixel stays the same.
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(a[3 * (y * w + x) + c], b[3 * (y * w + w - 1 - x) + c]) << x << "," << y;
    // The rest of the record is what has just been accepted, so only the method can be the cause
    // of the refusal.
    params.DemosaicMethod = static_cast<TOLVEX_DEMOSAIC_METHOD>(5);  // no such method
    ASSERT_EQ(object_->ConvertFrameToRgb24Ex(camera_, address_of(flipped.get()), address_of(raw.get()), &format,
                                             &params, &ok),
              S_OK);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(last_error(), tolvexsim::ERR_INVALID_ARGUMENT);
}

}  // namespace

namespace {

// The camera's colour properties reach the simple conversions: saturation 0
// turns the red bar grey, a gamma of 2 lifts the grey patch.
TEST_F(Pipeline, ColourPropertiesTakeEffectInTheConversion) {
    tolvexsim::LowBlock raw(tolvexsim::allocate_low(kWidth * kHeight)),
        bgr(tolvexsim::allocate_low(kWidth * kHeight * 3));
    ASSERT_TRUE(raw && bgr);
    snapshot(raw.get());
    // Converts the same raw frame each time, so a change in the picture can only come from the
    // properties. The null parameters leave the conversion to the camera's own settings.
    auto convert = [&] {
        VARIANT_BOOL ok = 0;
        ASSERT_EQ(object_->ConvertFrameToRgb24(camera_, address_of(bgr.get()), address_of(raw.get()), kWidth, kHeight,
                                               PF_8, nullptr, &ok),
                  S_OK);
        ASSERT_EQ(ok, 1) << "error " << last_error();
    };
    auto set = [&](TOLVEX_PROPERTY id, float value) {
        VARIANT_BOOL ok = 0;
        ASSERT_EQ(object_->SetProperty(camera_, id, value, static_cast<TOLVEX_PROP_FLAG>(0), &ok), S_OK);
        ASSERT_EQ(ok, 1);
    };
    const tolvexsim::pixels::Rect red = tolvexsim::pixels::colour_bar_rect({kWidth, kHeight}, 5);
    // Staying 16 pixels inside the bar on every side keeps out pixels whose colour was
    // interpolated across the edge from a neighbouring bar.
    const tolvexsim::pixels::Rect inside{red.x + 16, red.y + 16, red.width - 32, red.height - 32};
    convert();
    const Means coloured = intensity(bgr.get(), inside, PF_24);
    // Shows that the bar is clearly red to begin with, so that the grey found at saturation 0
    // means something.
    EXPECT_GT(coloured.red, coloured.green1 * 2);
    set(Saturation, 0);
    convert();
    const Means grey = intensity(bgr.get(), inside, PF_24);
    EXPECT_NEAR(grey.red, grey.green1, 1.5);
    EXPECT_NEAR(grey.blue, grey.green1, 1.5);
    set(Saturation, 1);
    const tolvexsim::pixels::Rect patch = grey_patch();
    convert();
    // Measured with saturation back at 1, so that gamma is the only difference from the next
    // conversion. A mean of 100 here must rise above 120.
    const float linear = intensity(bgr.get(), patch, PF_24).overall;
    set(GAMMA, 2);
    convert();
    EXPECT_GT(intensity(bgr.get(), patch, PF_24).overall, linear * 1.2f);
}

}  // namespace
