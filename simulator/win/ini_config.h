// The cameras the SDK offers: those of the configuration file named by the
// environment variable TOLVEX_SIM_CONFIG (an INI file, read with the
// profile functions; a relative name is taken from the current folder), or
// the two default cameras when the variable is not set or empty. A file
// that is missing or malformed gives no cameras and ERR_CONFIGURATION; so
// does a camera's Source= that cannot be played (simulator/source/). The
// reason is written to standard error and the debugger's output.
#pragma once

#include "simulator/model/configuration.h"

namespace tolvexsim {

model::Catalog load_catalog();

}  // namespace tolvexsim
