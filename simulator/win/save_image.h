// Writing a frame in memory to an image file, its kind chosen by the
// name's extension: .bmp, .tif/.tiff, .png, .jpg/.jpeg through the
// platform's imaging component, .raw as the bare bytes.
#pragma once

#include <cstdint>

namespace tolvexsim::win {

// ERR_NONE, or the error code of the failure. The file is written beside
// its name and moved over it only when complete: a failure leaves no file,
// and an older file of that name as it was.
int32_t save_image(const wchar_t* file_name, int32_t width, int32_t height, int32_t pixel_format, const void* pixels);

}  // namespace tolvexsim::win
