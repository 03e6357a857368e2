// libFuzzer entry over the AVI reader: every input is opened as a file, and
// every frame of one that opens (up to a bound) is read and converted for
// painting. Seeds: fuzz/seeds/avi/.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/avi/avi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tolvexsim::avi;
    std::unique_ptr<AviReader> reader;
    if (AviReader::open(std::make_unique<MemorySource>(data, size), reader) != 0) return 0;
    const VideoFormat& f = reader->format();
    std::vector<uint8_t> stored(reader->layout().bytes), bgr(size_t(f.width) * size_t(f.height) * 3);
    for (int64_t i = 0; i < reader->frame_count() && i < 64; ++i)
        if (reader->read_frame(i, stored.data()) == 0) stored_frame_to_bgr(*reader, stored.data(), bgr.data());
    return 0;
}
