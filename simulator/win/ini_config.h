// The cameras the SDK offers: those of the configuration file named by the
// environment variable TOLVEX_SIM_CONFIG (an INI file in UTF-8 or UTF-16; a
// relative name is taken from the current folder), or the two default
// cameras when the variable is not set or empty. A file that is missing or
// malformed gives no cameras and ERR_CONFIGURATION; so does a camera's
// Source= that cannot be played (simulator/source/). The reason (the file,
// and the line, key and value at fault with what was expected) is written to
// %LOCALAPPDATA%\Tolvex\Simulator\configuration-error.txt, which a
// successful load removes, to standard error and to the debugger's output.
#pragma once

#include "simulator/model/configuration.h"

namespace tolvexsim {

model::Catalog load_catalog();

}  // namespace tolvexsim
