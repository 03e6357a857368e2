/*
 * Turns a camera's source path into a finished sensor description and a factory for its frames.
 * open_sources runs complete on each camera that has a source; complete inspects the file or
 * folder, gathers the facts into a Found, compares them with the keys the section asked for, and
 * only then writes the description. A disagreement travels up as a thrown Problem and becomes the
 * configuration's error text. The factory left in source.open later builds an AviSource or an
 * ImageSource, whose read fetches one stored picture and hands it to sensor_samples_of with the
 * filter and bits settled here.
 */
#include "simulator/source/sources.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "simulator/avi/avi_reader.h"
#include "simulator/failure.h"
#include "simulator/pixels/replay.h"

namespace tolvexsim::source {

namespace {

using pixels::ColourFilter;

// Carries the text of a refusal out of complete to open_sources; kept apart from Failure, which
// carries an error code.
struct Problem {
    std::string text;
};

// What a source holds, as far as the sensor it makes is concerned.
enum class Pixels { Raw, Grey, Colour };
// Filled by either branch of complete, AVI or images, so that the checks against the section's
// keys are written once for both.
struct Found {
    int32_t width = 0, height = 0;
    Pixels pixels = Pixels::Grey;
    ColourFilter filter = ColourFilter::Mono;  // a raw recording's
    int32_t bits = 8;                          // a raw recording's significant bits, else those of a channel
    // Stays 0 for images, which is how complete tells that the rate has to come from the section.
    double rate = 0;                           // an AVI file's
    int64_t frames = 0;
};

// The last four characters are compared without regard to case, so "CLIP.AVI" counts. The length
// test comes first because size() - 4 would wrap round for a shorter path.
bool is_avi_name(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext == ".avi";
}

// An entry is grey when its three low bytes are equal: 0x808080 passes, 0x808081 does not. The top
// byte is ignored. All 256 entries are tested, so one coloured entry makes the palette a colour
// one even if no pixel uses it.
bool grey_palette(const std::array<uint32_t, 256>& palette) {
    return std::all_of(palette.begin(), palette.end(), [](uint32_t q) {
        return (q & 0xFF) == ((q >> 8) & 0xFF) && (q & 0xFF) == ((q >> 16) & 0xFF);
    });
}

class AviSource final : public model::FrameSource {
public:
    // grey_ is computed from reader_ after the parameter has been moved into it, so reader_ must
    // stay declared before grey_: members are initialised in the order of their declaration.
    AviSource(std::unique_ptr<avi::AviReader> reader, ColourFilter filter, int32_t bits)
        : reader_(std::move(reader)), filter_(filter), bits_(bits), grey_(grey_palette(reader_->palette())) {}

    int64_t frame_count() const override { return reader_->frame_count(); }

    // Reads the stored frame into stored_, describes it as a SourcePicture and has that turned
    // into samples. Only a palettised frame takes a detour through picture_; the other kinds are
    // used where they lie, with their own stride and row order.
    void read(int64_t index, uint16_t* samples) override {
        const avi::VideoFormat& f = reader_->format();
        const avi::FrameLayout& layout = reader_->layout();
        const size_t width = static_cast<size_t>(f.width), height = static_cast<size_t>(f.height);
        try {
            // The buffer keeps its memory from frame to frame, so normally only the first read
            // allocates. A failed allocation is reported as an SDK error code through fail.
            stored_.resize(layout.bytes);
        } catch (const std::bad_alloc&) {
            fail(ERR_OUT_OF_MEMORY);
        }
        check(reader_->read_frame(index, stored_.data()));
        pixels::SourcePicture p{stored_.data(), layout.stride, f.width, f.height, {1, 8}, layout.bottom_up};
        switch (f.kind) {
            case avi::AviKind::Raw:
                // One byte a sample gives 8 bits, two give 16: this is the width in storage, while
                // the significant bits go separately as bits_.
                p.layout = {1, 8 * f.bytes_per_sample};
                break;
            case avi::AviKind::Bgr24:
                p.layout = {3, 8};
                break;
            case avi::AviKind::Bgra32:
                p.layout = {4, 8};
                break;
            case avi::AviKind::Grey8:
                // Through the palette: its grey values, or its colours.
                picture_.resize(width * height * (grey_ ? 1 : 3));
                if (grey_) {
                    for (size_t y = 0; y < height; ++y) {
                        // Rows are turned over while copying: in a bottom-up file of height 4,
                        // output row 0 comes from stored row 3. The cast in the loop below keeps
                        // the palette entry's low byte, enough because the three colour bytes are
                        // equal here.
                        const uint8_t* in = stored_.data() + (layout.bottom_up ? height - 1 - y : y) * layout.stride;
                        for (size_t x = 0; x < width; ++x)
                            picture_[y * width + x] = static_cast<uint8_t>(reader_->palette()[in[x]]);
                    }
                } else {
                    avi::stored_frame_to_bgr(*reader_, stored_.data(), picture_.data());
                }
                // picture_ is packed and top row first by now, so the stride is the bare row
                // length and bottom_up is false whatever the file's order.
                p = {picture_.data(), width * (grey_ ? 1 : 3), f.width, f.height, {grey_ ? 1 : 3, 8}, false};
                break;
        }
        pixels::sensor_samples_of(p, filter_, bits_, samples);
    }

    // Classifies with the same palette test as grey_, so the sensor chosen in complete and the
    // pictures that read delivers agree on grey or colour.
    static Pixels pixels_of(const avi::AviReader& reader) {
        const avi::AviKind kind = reader.format().kind;
        if (kind == avi::AviKind::Raw) return Pixels::Raw;
        return kind == avi::AviKind::Grey8 && grey_palette(reader.palette()) ? Pixels::Grey : Pixels::Colour;
    }

private:
    std::unique_ptr<avi::AviReader> reader_;
    const ColourFilter filter_;
    const int32_t bits_;
    const bool grey_;  // an 8-bit file whose palette is grey
    std::vector<uint8_t> stored_, picture_;  // used by the reading thread only
};

class ImageSource final : public model::FrameSource {
public:
    ImageSource(std::shared_ptr<SourceFiles> files, std::vector<std::string> paths, ImageInfo info,
                ColourFilter filter, int32_t bits)
        : files_(std::move(files)), paths_(std::move(paths)), info_(info), filter_(filter), bits_(bits) {}

    int64_t frame_count() const override { return static_cast<int64_t>(paths_.size()); }

    void read(int64_t index, uint16_t* samples) override {
        ImageInfo got;
        // at() throws for an index beyond the list. info_ goes along as the expected size, so a
        // file of another size is not decoded, and pixels_ may be used only after the comparison
        // that follows.
        check(files_->read_image(paths_.at(static_cast<size_t>(index)), got, &info_, &pixels_));
        if (!got.same_kind(info_)) fail(ERR_FILE_FORMAT);  // changed since the configuration was read
        const pixels::SourcePicture p{pixels_.data(),
                                      static_cast<size_t>(info_.width) * info_.layout.bytes_per_pixel(),
                                      info_.width,
                                      info_.height,
                                      info_.layout,
                                      false};
        pixels::sensor_samples_of(p, filter_, bits_, samples);
    }

private:
    std::shared_ptr<SourceFiles> files_;
    const std::vector<std::string> paths_;
    const ImageInfo info_;
    const ColourFilter filter_;
    const int32_t bits_;
    std::vector<uint8_t> pixels_;  // used by the reading thread only
};

std::string name_of(int32_t width, int32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// In the order of the enum's values: a Bayer filter's index is its value less 7, so value 8 is the
// second name. A change to the enum's numbering must be followed here.
constexpr const char* kFilterNames[] = {"MONO", "RGGB", "GRBG", "GBRG", "BGGR"};
const char* filter_name(ColourFilter f) {
    return f == ColourFilter::Mono ? kFilterNames[0] : kFilterNames[static_cast<int>(f) - 7];
}

// Throws Problem at the first disagreement. Every check stands before the first write to the
// description's fields, so a refused camera is never left half completed.
void complete(model::CameraDescription& c, size_t number, const std::shared_ptr<SourceFiles>& files) {
    model::CameraSource& source = *c.source;
    const std::string& path = source.path;
    auto bad = [&](const std::string& key, const std::string& why) {
        throw Problem{"[Camera" + std::to_string(number) + "] " + key + ": " + why};
    };
    // Captures files and path by value, because source.open keeps a copy of this lambda that is
    // called long after complete has returned.
    auto open_avi = [files, path]() {
        std::unique_ptr<avi::ByteSource> bytes;
        std::unique_ptr<avi::AviReader> reader;
        check(files->open_bytes(path, bytes));
        check(avi::AviReader::open(std::move(bytes), reader));
        return reader;
    };
    auto in_limits = [&](int32_t width, int32_t height) {
        if (width < 16 || height < 16 || width > 16384 || height > 16384)
            bad("Source", "'" + path + "' is " + name_of(width, height) + ", beyond the sensors of the SDK (16 to 16384 a side)");
    };

    Found found;
    std::vector<std::string> images;
    ImageInfo image;
    switch (files->kind_of(path)) {
        case SourceFiles::Kind::Missing:
            bad("Source", "'" + path + "' does not exist");
            break;
        case SourceFiles::Kind::Folder: {
            images = files->images_in(path);
            // The platform may list the files in any order, so sorting is what fixes the frame
            // numbers. It compares characters, not numbers: "img10.png" comes before "img2.png",
            // and names need leading zeros to play in sequence.
            std::sort(images.begin(), images.end());
            if (images.empty()) bad("Source", "the folder '" + path + "' holds no images (PNG, TIFF, BMP or JPEG)");
            break;
        }
        case SourceFiles::Kind::File:
            if (!is_avi_name(path)) images = {path};
            break;
    }
    // An empty list now means an AVI file and nothing else: a missing path and an empty folder
    // were refused above, and a single image was put in the list.
    if (images.empty()) {
        std::unique_ptr<avi::AviReader> reader;
        try {
            reader = open_avi();
        } catch (const Failure& f) {
            bad("Source", "'" + path + "' is not an AVI file the SDK reads: " + find_error(f.code)->meaning);
        }
        const avi::VideoFormat& f = reader->format();
        in_limits(f.width, f.height);
        // Only a raw recording states its significant bits; the other kinds hold 8 a channel.
        found = {f.width, f.height, AviSource::pixels_of(*reader), f.filter,
                 f.kind == avi::AviKind::Raw ? f.significant_bits : 8, f.frames_per_second(), reader->frame_count()};
        if (found.frames <= 0) bad("Source", "'" + path + "' holds no frames");
        if (found.pixels == Pixels::Raw && found.bits < 8)
            bad("Source", "'" + path + "' holds samples of " + std::to_string(found.bits) +
                              " bits; the sensors of the SDK have 8 to 16");
        // Written as a negated range so that a rate that is not a number is refused too, since its
        // comparisons are false.
        if (!(found.rate > 0 && found.rate <= 1000))
            bad("Source", "'" + path + "' has a frame rate that is not above 0 and at most 1000");
    } else {
        // Every image's size and kind is checked before any is decoded; the
        // first is decoded whole, so that a picture that is not one is found now.
        for (const std::string& name : images) {
            ImageInfo info;
            const int32_t code = files->read_image(name, info, nullptr, nullptr);
            if (code) bad("Source", "'" + name + "' does not decode: " + find_error(code)->meaning);
            // Compares addresses, not names, to recognise the first element, whose size and kind
            // become the measure for the rest.
            if (&name == &images.front()) {
                image = info;
                in_limits(info.width, info.height);
            } else if (!info.same_kind(image)) {
                bad("Source", "'" + name + "' is not of the size and kind of '" + images.front() + "'");
            }
        }
        std::vector<uint8_t> pixels;
        ImageInfo decoded;
        if (const int32_t code = files->read_image(images.front(), decoded, &image, &pixels))
            bad("Source", "'" + images.front() + "' does not decode: " + find_error(code)->meaning);
        found = {image.width, image.height, image.layout.channels == 1 ? Pixels::Grey : Pixels::Colour,
                 ColourFilter::Mono, image.layout.bits, 0, static_cast<int64_t>(images.size())};
    }

    // The sensor the source makes, and the keys of the section it fixes.
    const model::CameraSource::Asked& asked = source.asked;
    // A width of 0 means the key was not given, and the source's width is taken without a check;
    // height and bits work the same way.
    if (asked.width && asked.width != found.width)
        bad("Width", std::to_string(asked.width) + " disagrees with the source's " + std::to_string(found.width));
    if (asked.height && asked.height != found.height)
        bad("Height", std::to_string(asked.height) + " disagrees with the source's " + std::to_string(found.height));
    ColourFilter filter = found.filter;
    int32_t bits = found.bits;
    if (found.pixels == Pixels::Raw) {
        if (asked.filter && *asked.filter != filter)
            bad("ColourFilter", std::string(filter_name(*asked.filter)) + " disagrees with the recording's " +
                                    filter_name(filter));
    } else if (found.pixels == Pixels::Grey) {
        if (asked.filter && *asked.filter != ColourFilter::Mono)
            bad("ColourFilter", "a grey source makes a monochrome sensor");
    } else {
        // The pixels do not dictate a filter, so the section chooses freely among the Bayer ones.
        // The even size below keeps the 2 x 2 tiles whole.
        filter = asked.filter.value_or(ColourFilter::RGGB);
        if (filter == ColourFilter::Mono) bad("ColourFilter", "a colour source makes a Bayer sensor: RGGB, GRBG, GBRG or BGGR");
        if (found.width % 2 || found.height % 2)
            bad("Source", "'" + path + "' is " + name_of(found.width, found.height) +
                              ": a colour sensor's width and height are even");
    }
    // With a 16-bit picture, Bits=12 makes a 12-bit sensor. With an 8-bit picture or a raw
    // recording, a value other than the source's own falls to the next branch and is refused.
    if (found.pixels != Pixels::Raw && bits == 16 && asked.bits) {
        bits = asked.bits;  // a 16-bit source's significant bits
    } else if (asked.bits && asked.bits != bits) {
        bad("Bits", std::to_string(asked.bits) + " disagrees with the source's " + std::to_string(bits));
    }
    if (found.rate > 0) {
        // The tolerance absorbs rounding in the written rate: 29.97 is accepted for a file of
        // 30000/1001 (29.97003), while 30 is refused. Only the first of the asked rates is
        // compared.
        if (asked.frame_rates && std::fabs(c.frame_rates.front() - found.rate) > 0.01)
            bad("FrameRates", "disagrees with the file's rate of " + std::to_string(found.rate));
        c.frame_rates = {static_cast<float>(found.rate)};
    } else {
        // Leaves a single rate in the list, so further entries of FrameRates are dropped.
        c.frame_rates = {asked.frame_rates ? c.frame_rates.front() : 30.0f};
    }
    c.width = found.width, c.height = found.height, c.filter = filter, c.bits = bits;
    // Comes after the size, filter, bits and rates are set, because the name is made from the
    // description as it then stands.
    if (c.model.empty()) c.model = model::default_model_name(c);
    source.frames = found.frames;
    if (images.empty()) {
        // Each call opens the file anew, so every source has a reader and buffers of its own. The
        // reader used for the checks above is already closed, and an opening that fails at this
        // later time throws a Failure, not a Problem.
        source.open = [open_avi, filter, bits]() -> std::unique_ptr<model::FrameSource> {
            return std::make_unique<AviSource>(open_avi(), filter, bits);
        };
    } else {
        source.open = [files, images, image, filter, bits]() -> std::unique_ptr<model::FrameSource> {
            return std::make_unique<ImageSource>(files, images, image, filter, bits);
        };
    }
}

}  // namespace

// Does nothing to a configuration that is already malformed, so its first error text stays. One
// refused camera empties the whole list, including those completed before it.
void open_sources(model::Configuration& configuration, const std::shared_ptr<SourceFiles>& files) {
    if (!configuration.ok) return;
    try {
        for (size_t i = 0; i < configuration.cameras.size(); ++i)
            if (configuration.cameras[i].source) complete(configuration.cameras[i], i, files);
    } catch (const Problem& p) {
        configuration.ok = false;
        configuration.cameras.clear();
        configuration.error = p.text;
    }
}

}  // namespace tolvexsim::source
