// The files a camera's source is read from, as the platform gives them to
// the sources: a folder's images, a file's bytes, an image decoded (win/
// implements them with the file functions and the imaging component;
// tests, with files in memory).
//
// Paths are UTF-8, as the configuration gives them; the platform resolves
// a relative one (against the configuration file's folder).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/avi/byte_io.h"
#include "simulator/pixels/image_layout.h"

namespace tolvexsim::source {

struct ImageInfo {
    int32_t width = 0, height = 0;
    pixels::Layout layout{1, 8};  // grey 8 or 16, BGR 8 or RGB 16 (a fourth byte ignored)
    bool same_kind(const ImageInfo& o) const {
        return width == o.width && height == o.height && layout.channels == o.layout.channels &&
               layout.bits == o.layout.bits && layout.rgb == o.layout.rgb;
    }
};

class SourceFiles {
public:
    virtual ~SourceFiles() = default;
    enum class Kind { Missing, File, Folder };
    virtual Kind kind_of(const std::string& path) = 0;
    // The image files of a folder (by their extensions: PNG, TIFF, BMP,
    // JPEG), as paths that the other functions take, in any order.
    virtual std::vector<std::string> images_in(const std::string& folder) = 0;
    // ERR_NONE with `bytes` set, or ERR_FILE_NOT_FOUND.
    virtual int32_t open_bytes(const std::string& path, std::unique_ptr<avi::ByteSource>& bytes) = 0;
    // The image's size and layout, and with `pixels` non-null its pixels in
    // that layout, rows packed, top row first: ERR_NONE, ERR_FILE_NOT_FOUND,
    // ERR_FILE_FORMAT (it does not decode), ERR_OUT_OF_MEMORY. Pixels are
    // decoded only for the size that `expected` (when non-null) says.
    virtual int32_t read_image(const std::string& path, ImageInfo& info, const ImageInfo* expected,
                               std::vector<uint8_t>* pixels) = 0;
};

}  // namespace tolvexsim::source
