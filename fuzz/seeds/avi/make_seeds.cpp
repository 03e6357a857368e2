// Writes the AVI fuzzer's seeds with the SDK's own writer. From the
// repository's root:
//
//   clang++ -std=c++20 -I. fuzz/seeds/avi/make_seeds.cpp simulator/avi/*.cpp \
//       simulator/pixels/frame_geometry.cpp -o /tmp/make_seeds && /tmp/make_seeds fuzz/seeds/avi
//
// The seeds from other tools are made with ffmpeg:
//
//   ffmpeg -f lavfi -i testsrc=size=8x4:rate=5:duration=0.6 -vf format=gray,format=pal8 -c:v rawvideo pal8.avi
//   ffmpeg -f lavfi -i testsrc=size=4x4:rate=5:duration=0.6 -vf format=bgra -c:v rawvideo bgra.avi
#include <fstream>
#include <string>

#include "simulator/avi/avi_writer.h"

using namespace tolvexsim::avi;

static void seed(const std::string& path, AviKind kind, int width, int height, int frames, WriterLimits limits = {},
                 int bytes_per_sample = 1, int bits = 8) {
    VideoFormat f;
    f.kind = kind;
    f.width = width;
    f.height = height;
    f.rate = 25;
    f.scale = 2;
    f.bytes_per_sample = bytes_per_sample;
    f.significant_bits = bits;
    if (kind == AviKind::Raw) f.filter = tolvexsim::pixels::ColourFilter::GRBG;
    auto sink = std::make_unique<MemorySink>();
    MemorySink* bytes = sink.get();
    std::unique_ptr<AviWriter> writer;
    AviWriter::create(std::move(sink), f, writer, limits);
    std::string frame(size_t(width) * height * (f.bits_per_pixel() / 8), '\x5a');
    for (int i = 0; i < frames; ++i) writer->add_frame(reinterpret_cast<const uint8_t*>(frame.data()));
    writer->finish();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->bytes.data()), bytes->bytes.size());
}

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    seed(dir + "/bgr24.avi", AviKind::Bgr24, 3, 2, 2, WriterLimits{1 << 30, 4});
    seed(dir + "/grey8.avi", AviKind::Grey8, 4, 2, 2, WriterLimits{1 << 30, 4});
    seed(dir + "/raw16.avi", AviKind::Raw, 3, 3, 2, WriterLimits{1 << 30, 4}, 2, 12);
    seed(dir + "/opendml.avi", AviKind::Raw, 4, 4, 12, WriterLimits{1024, 8});
    return 0;
}
