// The camera's identity, properties and formats, and its snapshots.

#include <algorithm>
#include <cmath>
#include <set>

#include "simulator/tolvexsim_errors.h"
#include "tools/tolvexcap/check/frames.h"
#include "tools/tolvexcap/check/run.h"

namespace tolvexcap::check {

// Runs the items that establish which camera is under test and whether its properties, formats and
// frames behave as expected. Results travel through the shared Run: the identity items open the
// camera and store its version, sensor size, colour filter, significant bits and frame rates, and
// the format and snapshot items work from those values. Names such as "open", "sensor" and
// "snapshot" tie the items together, given by one item and listed by later ones, so check_identity
// has to come first. Writable properties and formats are changed with a scope object, Undo or
// FormatKept, already in place.
void check_identity(Run& run) {
    const Server& server = run.server();
    run.item("identity", "the number of cameras", {}, [&] {
        long count = 0;
        server->NumCameras(&count);
        // Kept in the run because the synchronous snapshots later decide by it whether there is a
        // second camera.
        run.camera_count = count;
        if (count <= 0) run.sdk(0, "NumCameras");
        // Cameras are numbered from 0, so with two cameras the number 2 already fails here.
        if (run.options().camera >= count)
            return failed(text("a camera %ld", run.options().camera), text("%ld camera(s)", count));
        // The array holds at most 64 entries, and the call is expected to fill exactly that many:
        // 3 cameras must give 3 entries, 70 cameras must give 64.
        std::vector<TOLVEX_VERSION_COM> versions(std::min(count, 64L));
        long listed = 0;
        server->EnumCameras(versions.data(), static_cast<long>(versions.size()), &listed);
        if (listed != static_cast<long>(versions.size()))
            return failed(text("EnumCameras to list %zu", versions.size()), text("%ld", listed));
        return passed(text("%ld camera(s)", count));
    });
    run.item("identity", "open the camera", {{}, "open"}, [&] {
        if (run.open()) return passed(text("handle 0x%lX", static_cast<unsigned long>(run.handle())));
        // There is no handle to ask about after a failed opening, so the error is looked up under
        // handle 0.
        const long code = server.last_error(0);
        return failed("CameraOpen to give a handle", describe_sdk_error(code));
    });
    run.item("identity", "versions", {{"open"}}, [&] {
        TOLVEX_VERSION_COM version{};
        VARIANT_BOOL ok = 0;
        server->QueryVersion(run.handle(), &version, &ok);
        run.sdk(ok, "QueryVersion");
        // Stored before the serial number is judged, so the report's facts carry the versions even
        // when this item fails.
        run.version = version;
        if (version.serialnumber == 0) return failed("a serial number", "0");
        return passed(text("serial number %ld, firmware %s, FPGA %s, API %s, driver %s", version.serialnumber,
                           version_text(version.firmware).c_str(), version_text(version.fpga).c_str(),
                           version_text(version.api).c_str(), version_text(version.driver).c_str()));
    });
    run.item("identity", "identifier and interface", {{"open"}}, [&] {
        long id = 0, extern_interface = 0;
        VARIANT_BOOL ok = 0;
        server->GetCameraId(run.handle(), &id, &ok);
        run.sdk(ok, "GetCameraId");
        server->QueryExternInterface(run.handle(), &extern_interface, &ok);
        run.sdk(ok, "QueryExternInterface");
        return passed(text("identifier 0x%lX, interface %ld", static_cast<unsigned long>(id), extern_interface));
    });
    run.item("identity", "sensor, colour filter and depth", {{"open"}, "sensor"}, [&] {
        // The sensor's size is asked for in two ways, as two properties and through
        // GetResolutionSize, so that the answers can be compared below.
        const float width = run.property(MAX_WIDTH), height = run.property(MAX_HEIGHT);
        long resolution_width = 0, resolution_height = 0, flags = 0;
        VARIANT_BOOL ok = 0;
        server->GetResolutionSize(run.handle(), &resolution_width, &resolution_height, &ok);
        run.sdk(ok, "GetResolutionSize");
        // The filter and, below, the depth are written straight into the run: check_formats
        // chooses its rounding by the filter, and check_frame tests 16-bit samples against the
        // depth.
        server->GetColorFormat(run.handle(), &run.colour_filter, &flags, &ok);
        run.sdk(ok, "GetColorFormat");
        server->GetTruePixelDepth(run.handle(), &run.bits, &ok);
        run.sdk(ok, "GetTruePixelDepth");
        // Properties are floats, so the size is rounded to whole samples before it is compared or
        // used in window arithmetic.
        run.sensor_width = std::lround(width);
        run.sensor_height = std::lround(height);
        if (run.sensor_width < 16 || run.sensor_height < 16 || run.sensor_width > 65536 || run.sensor_height > 65536)
            return failed("a sensor of 16 x 16 samples or more", size_text(run.sensor_width, run.sensor_height));
        if (resolution_width != run.sensor_width || resolution_height != run.sensor_height)
            return failed("GetResolutionSize to match MAX_WIDTH x MAX_HEIGHT",
                          size_text(resolution_width, resolution_height));
        if (run.bits < 8 || run.bits > 16) return failed("8 to 16 significant bits", std::to_string(run.bits));
        return passed(text("%s, colour filter %s, %ld bits", size_text(run.sensor_width, run.sensor_height).c_str(),
                           server.enumeration(L"TOLVEX_COLOR_FORMAT").name_of(run.colour_filter).c_str(), run.bits));
    });
    run.item("identity", "frame rates", {{"open"}, "rates"}, [&] {
        float rates[64] = {};
        long count = 0;
        server->EnumAvailableFrameRates(run.handle(), 64, rates, &count);
        if (count <= 0) run.sdk(0, "EnumAvailableFrameRates");
        // The reported count is limited to 64, the size of the array, so that the copy cannot read
        // past its end.
        run.rates.assign(rates, rates + std::min(count, 64L));
        // Fastest first, whatever order the camera lists them in; the text below and later readers
        // of run.rates see this order.
        std::sort(run.rates.begin(), run.rates.end(), std::greater<float>());
        std::string listed;
        for (float r : run.rates) {
            if (!(r > 0 && r <= 100000)) return failed("rates above 0", text("%g", r));
            listed += (listed.empty() ? "" : ", ") + text("%g", r);
        }
        return passed(listed + " frames per second");
    });
}

// Makes one item for each property number the camera supports, so the number of items depends on
// the camera. It therefore probes the whole list first and only then adds the items. The same
// probing happens in the counting pass, which is why that pass needs an open camera too.
void check_properties(Run& run) {
    const Server& server = run.server();
    // Counted before the run opens the camera: the list comes from a short opening.
    const bool peeking = run.counting() && !run.is_open() && run.open();
    // peeking is true only if this function opened the camera itself, as the && chain tries
    // run.open() last. A camera that was already open is therefore left open on return.
    const Undo peek([&] {
        if (peeking) run.close();
    });
    // Without an open camera nothing can be probed, so no property items are added at all, not
    // even the closing one.
    if (!run.is_open()) return;
    const Enumeration properties = server.enumeration(L"TOLVEX_PROPERTY");
    // The enumeration may give one number several names. The first name met stands for it, so that
    // a property is neither tested nor counted twice.
    std::set<long> seen;
    size_t unsupported = 0;
    struct Listed {
        std::string name;
        long number;
    };
    std::vector<Listed> listed;
    for (const auto& [name, number] : properties.members()) {
        if (!seen.insert(number).second) continue;
        float min = 0, max = 0, fallback = 0;
        long flags = 0;
        VARIANT_BOOL ok = 0;
        server->PropertyRange(run.handle(), static_cast<TOLVEX_PROPERTY>(number), &min, &max, &fallback, &flags, &ok);
        // Only the unsupported-property error drops a property from the list. Any other failure
        // keeps it, so that its own item calls PropertyRange again and reports the error instead
        // of hiding it.
        if (!ok && server.last_error(run.handle()) == tolvexsim::ERR_UNSUPPORTED_PROPERTY)
            ++unsupported;
        else
            listed.push_back({name, number});
    }
    for (const Listed& p : listed)
        run.item("properties", p.name, {{"open"}}, [&] {
            const auto property = static_cast<TOLVEX_PROPERTY>(p.number);
            float min = 0, max = 0, fallback = 0, before = 0, value = 0;
            long range_flags = 0, flags = 0, after_flags = 0;
            VARIANT_BOOL ok = 0;
            server->PropertyRange(run.handle(), property, &min, &max, &fallback, &range_flags, &ok);
            run.sdk(ok, "PropertyRange");
            server->GetProperty(run.handle(), property, &before, &flags, &ok);
            run.sdk(ok, "GetProperty");
            const std::string range = text("range %g to %g, default %g, value %g", min, max, fallback, before);
            // Written as !(min <= max) rather than min > max so that a NaN at either end fails as
            // well; the isfinite tests then turn away infinite ends.
            if (!(min <= max) || !std::isfinite(min) || !std::isfinite(max))
                return failed("a range whose minimum is at most its maximum", range);
            if (range_flags & READONLY) {
                // The attempt has to use a value other than the present one, or a write that took
                // effect could not be told from a refused one. In a range of 0 to 100, a value of
                // 100 is tried with 0 and any other value with 100.
                server->SetProperty(run.handle(), property, before == max ? min : max,
                                    static_cast<TOLVEX_PROP_FLAG>(flags), &ok);
                // The error is fetched before GetProperty is called, so that it belongs to the
                // SetProperty above. A code of 0 stands for a write that was accepted.
                const long code = ok ? 0 : server.last_error(run.handle());
                server->GetProperty(run.handle(), property, &value, &after_flags, &ok);
                if (code != tolvexsim::ERR_READ_ONLY)
                    return failed("a read-only property's SetProperty refused with ERR_READ_ONLY",
                                  code ? describe_sdk_error(code) : "success");
                if (value != before) return failed(text("the value kept, %g", before), text("%g", value));
                return passed("read-only, " + range);
            }
            // A value inside the range: the default, else an end of it.
            const float inside = fallback != before ? fallback : before != max ? max : min;
            // In place before the first write, so that every way out below puts the old value
            // back, including the case where the camera accepts the value outside its range. The
            // value chosen above differs from the old one where the range allows: with 0 to 100
            // and a default of 50, a value of 50 moves to 100 and a value of 20 moves to 50.
            const Undo restore([&] {
                VARIANT_BOOL done = 0;
                server->SetProperty(run.handle(), property, before, static_cast<TOLVEX_PROP_FLAG>(flags), &done);
            });
            server->SetProperty(run.handle(), property, inside, static_cast<TOLVEX_PROP_FLAG>(flags), &ok);
            run.sdk(ok, text("SetProperty %g", inside));
            server->GetProperty(run.handle(), property, &value, &after_flags, &ok);
            run.sdk(ok, "GetProperty");
            // A camera may round to its own steps, so the value read back may differ a little. For
            // 50 in a range of 0 to 100 the first term gives 0.005 and wins over 0.0001; for 0 the
            // first term vanishes and the second leaves 0.0001.
            const float tolerance = std::max(1e-4f * std::fabs(inside), 1e-6f * (max - min));
            if (std::fabs(value - inside) > tolerance) return failed(text("%g read back", inside), text("%g", value));
            // With this flag max is no real limit, so a value above it need not be refused and the
            // rest of the item does not apply.
            if (range_flags & UNKNOWN_MAXIMUM) return passed(range + "; no maximum to pass");
            // One outside it: refused, the value kept.
            const float outside = max + std::max(1.0f, (max - min));
            // The value lies above the maximum by the width of the range and by no less than 1: 0
            // to 100 tries 200, while 0 to 0.5 tries 1.5.
            server->SetProperty(run.handle(), property, outside, static_cast<TOLVEX_PROP_FLAG>(flags), &ok);
            const long code = ok ? 0 : server.last_error(run.handle());
            float kept = 0;
            server->GetProperty(run.handle(), property, &kept, &after_flags, &ok);
            if (code != tolvexsim::ERR_OUT_OF_RANGE)
                return failed(text("SetProperty %g refused with ERR_OUT_OF_RANGE", outside),
                              code ? describe_sdk_error(code) : "success");
            // Compared exactly, and with the value read back earlier rather than the one
            // requested, because a refused write should leave even the camera's rounding
            // untouched.
            if (kept != value) return failed(text("the value kept, %g", value), text("%g", kept));
            return passed(range);
        });
    // The unsupported numbers get no items of their own; their count from the probing above is
    // reported once here.
    run.item("properties", "the rest of the list", {{"open"}}, [&] {
        return passed(
            text("%zu of the type library's property numbers answered ERR_UNSUPPORTED_PROPERTY", unsupported));
    });
}

namespace {

// Takes one video frame of the camera's current format: its length.
long video_frame_length(Run& run, long capacity) {
    std::vector<unsigned char> buffer(static_cast<size_t>(capacity));
    // length goes in as the room in the buffer and comes back as the length of the frame, which is
    // what the caller compares.
    long length = capacity;
    VARIANT_BOOL ok = 0;
    // The timeout grows with the exposure: an exposure of 10 ms gives 2040, one of 500 ms gives
    // 4000.
    run.server()->TakeVideoEx(run.handle(), buffer.data(), &length, 2000 + 4 * static_cast<long>(run.exposure_ms()),
                              &ok);
    run.sdk(ok, "TakeVideoEx");
    return length;
}

}  // namespace

void check_formats(Run& run) {
    struct Case {
        const char* name;
        // Sixteenths keep the table in whole numbers: 16 is the full side and 8 is half of it.
        long width_share, height_share;  // of the sensor, in sixteenths, before the factor
        // Applied to both axes, and 1 means neither binning nor subsampling. The window's width
        // and height are counted after this reduction.
        unsigned short factor;
        // Tells the two reductions apart where the factor is above 1: true sets the format's flags
        // to 1 for binning, false leaves them 0 for subsampling.
        bool binning;
        TOLVEX_PIXEL_FORMAT pixel_format;
    };
    static constexpr Case kCases[] = {
        {"the whole sensor, 8 bits", 16, 16, 1, false, PF_8},
        {"the whole sensor, 16 bits", 16, 16, 1, false, PF_16},
        {"a centred window of half the sensor", 8, 8, 1, false, PF_8},
        {"binning 2 x 2", 16, 16, 2, true, PF_8},
        {"binning 4 x 4", 16, 16, 4, true, PF_8},
        {"subsampling 2 x 2", 16, 16, 2, false, PF_8},
    };
    for (const Case& c : kCases)
        run.item("formats", c.name, {{"open", "sensor"}}, [&] {
            // Taken before set_format, so that the format it holds is the one from before this
            // case and not the test's own.
            const FormatKept kept(run);
            TOLVEX_FRAME_FORMAT_COM format{};
            // Colour sensors keep their Bayer phase: even sizes and offsets.
            const long even = run.colour_filter == CF_MONO ? ~0L : ~1L;
            // The size is divided by the factor first and then rounded down to even on a colour
            // sensor. A height of 1030 with a share of 8 gives 515, kept on a monochrome sensor
            // and made 514 on a colour one.
            format.width = (run.sensor_width * c.width_share / 16 / c.factor) & even;
            format.height = (run.sensor_height * c.height_share / 16 / c.factor) & even;
            // The window is centred in sensor samples, so the size is multiplied by the factor
            // again. For a colour sensor 1030 high and a factor of 4, the height is 256, which
            // covers 1024 samples, and the offset of 3 is rounded down to 2.
            format.xOffset = ((run.sensor_width - format.width * c.factor) / 2) & even;
            format.yOffset = ((run.sensor_height - format.height * c.factor) / 2) & even;
            format.pixelFormat = c.pixel_format;
            format.subSample_binning_X = format.subSample_binning_Y = c.factor;
            format.flagsX = format.flagsY = c.binning ? 1 : 0;
            const TOLVEX_IMAGE_FORMAT_COM image = run.set_format(format, 0);
            // Two bytes a sample for PF_16 and one otherwise, with no padding at the ends of rows:
            // 640 x 512 makes 327680 bytes, or 655360 in 16 bits.
            const long bytes = format.width * format.height * (c.pixel_format == PF_16 ? 2 : 1);
            // The camera has to take the format exactly as asked; a size adjusted to something
            // nearby counts as a failure.
            if (image.width != format.width || image.height != format.height || image.ImageSize != bytes)
                return failed(text("%s, %ld bytes", size_text(format.width, format.height).c_str(), bytes),
                              text("%s, %ld bytes", size_text(image.width, image.height).c_str(), image.ImageSize));
            // The spare 4096 bytes leave room for a frame somewhat longer than expected, so that
            // it can show up as a wrong length.
            const long length = video_frame_length(run, bytes + 4096);
            if (length != bytes) return failed(text("a frame of %ld bytes", bytes), text("%ld bytes", length));
            return passed(text("%s frames of %ld bytes", size_text(format.width, format.height).c_str(), bytes));
        });
    run.item("formats", "an impossible format refused", {{"open", "sensor"}}, [&] {
        // Needed although a refusal is expected: if the camera accepts the format after all, the
        // old one still has to come back.
        const FormatKept kept(run);
        TOLVEX_FRAME_FORMAT_COM format = run.working_format(PF_8);
        format.width = run.sensor_width + 2;  // wider than the sensor
        // The factor is set to 1 so that the width alone decides: a sensor 1280 wide is asked for
        // 1282 samples, which no offset can fit.
        format.subSample_binning_X = format.subSample_binning_Y = 1;
        format.flagsX = format.flagsY = 0;
        VARIANT_BOOL ok = 0;
        run.server()->SetFormat(run.handle(), &format, 0, &ok);
        const long code = ok ? 0 : run.server().last_error(run.handle());
        if (code != tolvexsim::ERR_IMPOSSIBLE_FORMAT)
            return failed(text("a window %ld samples wide refused with ERR_IMPOSSIBLE_FORMAT", format.width),
                          code ? describe_sdk_error(code) : "success");
        return passed(describe_sdk_error(code));
    });
}

namespace {

// Judges a frame from the outside in: first its size and byte count, then whether it shows a
// picture, and last, for 16-bit samples, whether they stay within the sensor's depth. The
// statistics are taken over the expected byte count, so they follow the size test.
Outcome check_frame(const Frame& frame, long expected_width, long expected_height, long bits) {
    const long bytes = expected_width * expected_height * frame.bytes_per_sample();
    if (frame.image.width != expected_width || frame.image.height != expected_height || frame.image.ImageSize != bytes)
        return failed(
            text("%s, %ld bytes", size_text(expected_width, expected_height).c_str(), bytes),
            text("%s, %ld bytes", size_text(frame.image.width, frame.image.height).c_str(), frame.image.ImageSize));
    const PixelStats stats = pixel_stats(frame.data.data(), bytes, frame.bytes_per_sample());
    if (looks_blank(stats, frame.bytes_per_sample()))
        return failed("a picture", text("a blank frame (mean %.1f, spread %.2f)", stats.mean, stats.spread));
    if (frame.bytes_per_sample() == 2) {
        // Aligned low: nothing above the significant bits.
        const auto* words = reinterpret_cast<const uint16_t*>(frame.data.data());
        uint16_t high = 0;
        // A bit set in any sample stays set in high, so one test after the loop covers the whole
        // frame.
        for (long i = 0; i < bytes / 2; ++i) high |= words[i];
        // With 10 significant bits, a largest sample of 0x03FF shifts to 0 and passes, while a
        // single 0x0400 leaves 1 and fails. At 16 bits there is nothing above the depth to test.
        if (bits < 16 && (high >> bits))
            return failed(text("samples below 2^%ld", bits), text("bits 0x%04X set", high));
    }
    return passed(text("%s, mean %.1f, spread %.1f", size_text(frame.image.width, frame.image.height).c_str(),
                       stats.mean, stats.spread));
}

}  // namespace

// Takes frames in each way the camera offers: single snapshots, video, fast frames and two cameras
// at once. The 8-bit snapshot comes first because several later items list the "snapshot" it
// gives. Both single snapshots stay in the run as sample8 and sample16.
void check_snapshots(Run& run) {
    const Server& server = run.server();
    for (const TOLVEX_PIXEL_FORMAT pf : {PF_8, PF_16})
        run.item("snapshots", pf == PF_8 ? "an 8-bit snapshot" : "a 16-bit snapshot",
                 {{"open", "sensor", pf == PF_8 ? "" : "snapshot"}, pf == PF_8 ? "snapshot" : ""}, [&] {
                     const FormatKept kept(run);
                     const TOLVEX_FRAME_FORMAT_COM format = run.working_format(pf);
                     auto frame = std::make_unique<Frame>(run.snapshot(format, run.exposure_ms()));
                     // Judged before the move below, which leaves the local pointer empty. The
                     // frame is handed to the run whatever the outcome.
                     const Outcome outcome = check_frame(*frame, format.width, format.height, run.bits);
                     (pf == PF_8 ? run.sample8 : run.sample16) = std::move(frame);
                     return outcome;
                 });
    run.item("snapshots", "a snapshot follows the exposure", {{"open", "snapshot"}}, [&] {
        const FormatKept kept(run);
        const TOLVEX_FRAME_FORMAT_COM format = run.working_format(PF_8);
        // Shorter, so that nothing clips.
        const float longer = run.exposure_ms(), shorter = longer / 2;
        const Frame a = run.snapshot(format, shorter), b = run.snapshot(format, longer);
        const double mean_a = pixel_stats(a.data.data(), a.data.size(), 1).mean;
        const double mean_b = pixel_stats(b.data.data(), b.data.size(), 1).mean;
        // The longer exposure is twice the shorter, but a constant dark level keeps the mean from
        // doubling, so a fifth more is enough. A mean of 40 needs more than 49 at the longer
        // exposure. The added 1 makes two black frames fail.
        if (!(mean_b > mean_a * 1.2 + 1))
            return failed(text("a brighter frame at %g ms than at %g ms", longer, shorter),
                          text("means %.1f and %.1f", mean_b, mean_a));
        return passed(text("mean %.1f at %g ms, %.1f at %g ms", mean_a, shorter, mean_b, longer));
    });
    run.item("snapshots", "video frames", {{"open", "sensor"}}, [&] {
        const FormatKept kept(run);
        const TOLVEX_IMAGE_FORMAT_COM image = run.set_format(run.working_format(PF_8), 0);
        // Room for two frames one directly after the other; the second starts at ImageSize.
        LowBuffer frames(static_cast<size_t>(image.ImageSize) * 2);
        VARIANT_BOOL ok = 0;
        server->TakeVideo(run.handle(), 2, frames.address(), &ok);
        run.sdk(ok, "TakeVideo");
        for (int i = 0; i < 2; ++i)
            if (looks_blank(pixel_stats(frames.data() + i * image.ImageSize, image.ImageSize, 1), 1))
                return failed("two pictures", text("frame %d blank", i + 1));
        return passed(text("2 frames of %s", size_text(image.width, image.height).c_str()));
    });
    run.item("snapshots", "fast frames", {{"open", "snapshot"}, "", true}, [&] {
        const FormatKept kept(run);
        const TOLVEX_FRAME_FORMAT_COM format = run.working_format(PF_8);
        const TOLVEX_IMAGE_FORMAT_COM image = run.set_format(format, 0);
        TOLVEX_SNAPSHOT_COM settings{};
        settings.exposure = run.exposure_ms();
        // All gains are set to 1, since the zeroed structure would otherwise ask for gains of 0.
        settings.globalGain = settings.gainRed_Mag = settings.gainBlue_Cyan = settings.gainGrn1_Yel1 =
            settings.gainGrn2_Yel2 = 1;
        settings.timeout = 1000 + 4 * settings.exposure;
        settings.format = format;
        VARIANT_BOOL ok = 0;
        server->EnableFastFrames(run.handle(), &settings, &ok);
        run.sdk(ok, "EnableFastFrames");
        // Set up only once fast frames are on. It is declared after kept and so runs before it,
        // which ends the fast-frame mode before the format is dealt with.
        const Undo disable([&] {
            VARIANT_BOOL done = 0;
            server->DisableFastFrames(run.handle(), &done);
        });
        LowBuffer frame(static_cast<size_t>(image.ImageSize));
        // Both ways of taking a fast frame use the same buffer, so the first picture has to be
        // examined before the second call overwrites it.
        server->TakeFastFrameNoTrigger(run.handle(), frame.address(), &ok);
        run.sdk(ok, "TakeFastFrameNoTrigger");
        if (looks_blank(pixel_stats(frame.data(), frame.size(), 1), 1)) return failed("a picture", "a blank frame");
        server->ForceTakeFastFrame(run.handle(), frame.address(), &ok);
        run.sdk(ok, "ForceTakeFastFrame");
        return passed(text("2 fast frames of %s", size_text(image.width, image.height).c_str()));
    });
    run.item("snapshots", "synchronous snapshots", {{"open", "snapshot"}, "", true}, [&] {
        if (run.camera_count < 2) return skipped("one camera: synchronous snapshots need two");
        // Camera 0 is paired with camera 1 and any other camera with camera 0, so the two numbers
        // always differ.
        const long other_number = run.options().camera == 0 ? 1 : 0;
        long other = 0;
        server->CameraOpen(other_number, &other);
        if (!other)
            return skipped(text("camera %ld does not open: ", other_number) + describe_sdk_error(server.last_error(0)));
        // Declared before the other guards and so run last: the synchronous group is dissolved
        // while the second camera's handle is still open.
        const Undo close([&] {
            VARIANT_BOOL done = 0;
            server->CameraClose(other, &done);
        });
        const FormatKept kept(run);
        long handles[2] = {run.handle(), other};
        TOLVEX_SNAPSHOT_COM settings[2] = {};
        TOLVEX_IMAGE_FORMAT_COM images[2] = {};
        VARIANT_BOOL ok = 0;
        for (int i = 0; i < 2; ++i) {
            TOLVEX_FRAME_FORMAT_COM format{};
            float rate = 0;
            // Each camera is used in the format it already has; only exposure, gains and timeout
            // are chosen here.
            server->GetFormat(handles[i], &format, &rate, &ok);
            run.sdk(ok, "GetFormat");
            settings[i].exposure = 5;
            settings[i].globalGain = settings[i].gainRed_Mag = settings[i].gainBlue_Cyan = settings[i].gainGrn1_Yel1 =
                settings[i].gainGrn2_Yel2 = 1;
            settings[i].timeout = 2000;
            settings[i].format = format;
            // The structure has to carry its own size when it goes into the call.
            images[i].Size = sizeof images[i];
            server->GetStillImageFormat(handles[i], &images[i], &ok);
            run.sdk(ok, "GetStillImageFormat");
            // The size decides how much is allocated below, so zero, negative values and anything
            // above 256 MiB (268435456 bytes) stop the item first.
            if (images[i].ImageSize <= 0 || images[i].ImageSize > (256L << 20))
                return failed("a still image size", text("%ld bytes", images[i].ImageSize));
        }
        long group = 0;
        server->EnableSynchronousSnapshots(2, handles, settings, &group);
        if (!group) run.sdk(0, "EnableSynchronousSnapshots");
        const Undo disable([&] {
            VARIANT_BOOL done = 0;
            server->DisableSynchronousSnapshots(group, &done);
        });
        LowBuffer a(static_cast<size_t>(images[0].ImageSize)), b(static_cast<size_t>(images[1].ImageSize));
        // The call takes the addresses as an array of long, which has 32 bits on Windows even in a
        // 64-bit process; that is why the frames lie in LowBuffer objects and not in vectors. The
        // order matches handles.
        long buffers[2] = {a.address(), b.address()};
        server->TakeSynchronousSnapshots(group, buffers, &ok);
        run.sdk(ok, "TakeSynchronousSnapshots");
        if (looks_blank(pixel_stats(a.data(), a.size(), 1), 1) || looks_blank(pixel_stats(b.data(), b.size(), 1), 1))
            return failed("a picture from each camera", "a blank frame");
        return passed(text("cameras %ld and %ld", run.options().camera, other_number));
    });
}

}  // namespace tolvexcap::check
