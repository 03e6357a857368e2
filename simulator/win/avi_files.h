// AVI files on disk for the reader and the writer: the platform's file
// functions behind the byte source and sink of simulator/avi/.
#pragma once

#include <cstdint>
#include <memory>

#include "simulator/avi/byte_io.h"

namespace tolvexsim {

// ERR_NONE with `source` set, ERR_FILE_NOT_FOUND when the file cannot be
// opened for reading.
int32_t open_avi_source(const wchar_t* name, std::unique_ptr<avi::ByteSource>& source) noexcept;
// A new file (an old one of the name is replaced): ERR_NONE with `sink`
// set, ERR_FILE_NOT_FOUND when its folder does not exist, ERR_FILE_WRITE
// when it cannot be created.
int32_t create_avi_sink(const wchar_t* name, std::unique_ptr<avi::ByteSink>& sink) noexcept;

}  // namespace tolvexsim
