// Cameras whose frames come from a source: the configuration's Source=
// opened and checked, and the camera's description completed from it.
//
//   name.avi   an AVI file: a raw recording (its colour filter and bits), or
//              a standard 8-bit grey or palettised, 24- or 32-bit file
//   a folder   its images (PNG, TIFF, BMP, JPEG), in the order of their
//              names, all of one size and kind
//   otherwise  one image
//
// The sensor takes the source's size. Grey makes a monochrome sensor (8
// bits, or 16 unless Bits= says fewer); colour a Bayer sensor of the
// section's ColourFilter (RGGB unless it says), mosaiced from the pixels.
// The frame rate is the AVI file's, else the first of FrameRates (30 when
// not given). A key of the section that disagrees with the source is
// refused, and so is a source that cannot be read or that is beyond the
// SDK's sizes: the configuration is then malformed.
#pragma once

#include <memory>

#include "simulator/model/configuration.h"
#include "simulator/source/source_files.h"

namespace tolvexsim::source {

// Completes every camera with a source, or makes the configuration
// malformed (ok false, no cameras) with the reason in its error.
void open_sources(model::Configuration& configuration, const std::shared_ptr<SourceFiles>& files);

}  // namespace tolvexsim::source
