// The configuration file's content, parsed: a pure function of the file's
// sections, so that it is tested and fuzzed without the file system (the
// DLL reads the file with the profile functions: win/ini_config.cpp).
//
//   [Camera0]                 one section per camera, numbered from 0 up
//   Model=TSC-2048C           without gaps; keys are case-insensitive
//   Width=2048                required, 16 to 16384 (even for colour)
//   Height=1536               required, 16 to 16384 (even for colour)
//   ColourFilter=RGGB         MONO (default), RGGB, GRBG, GBRG or BGGR
//   Bits=12                   required, 8 to 16
//   Serial=20480001           required, nonzero, distinct between cameras
//   FrameRates=60,30,15,7.5   required, each above 0 and at most 1000
//   Firmware=0x30002          optional version words, identifier,
//   Fpga= Api= Driver=        interface and noise seed (decimal or 0x hex;
//   Id= Interface= Seed=      by default those of the default cameras, id 0
//                             and the serial number as the seed)
//   FailOpen= DropRate= ...   optional injected faults (faults.h)
//   Source=rec.avi            optional: frames of a recording, an image or a
//   Loop=1 Noise=0            folder of images (simulator/source/); then
//                             Width, Height, Bits and FrameRates are optional
//
// A ';' or '#' that begins a line, or follows a blank inside it, starts a
// comment. Anything else (another section or key, a value that does not
// parse, a missing required key, no camera at all) makes the whole file
// malformed: the SDK then has no cameras and reports ERR_CONFIGURATION, with
// the line, key and value at fault and what was expected in `error`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "simulator/model/camera_description.h"

namespace tolvexsim::model {

struct IniEntry {
    std::string key, value;
    int line = 0;  // in the file, from 1; 0 when not known
};
struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;
    int line = 0;
};

// The file's text (UTF-8) split into sections, comments and blanks dropped.
// Entries before the first section come in a section with an empty name.
std::vector<IniSection> read_ini(std::string_view text);

struct Configuration {
    bool ok = false;
    // What is wrong, for the user: "line 7: [Camera1] Bits=17: expected a number from 8 to 16".
    std::string error;
    std::vector<CameraDescription> cameras;
};

// A section with Source= leaves the keys that the source fixes as the file
// gives them (in source->asked too), and the model name empty when it has
// none: the layer that opens the sources completes the description.
Configuration parse_configuration(const std::vector<IniSection>& sections);

// The model name of a camera whose section has none: "TS-640C".
std::string default_model_name(const CameraDescription& camera);

// The cameras the SDK offers: the defaults, or those of a configuration.
struct Catalog {
    int32_t error = 0;  // ERR_NONE, or ERR_CONFIGURATION with no cameras
    std::string message;
    std::vector<CameraDescription> cameras;
};

}  // namespace tolvexsim::model
