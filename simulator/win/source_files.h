// The files of the cameras' sources on the platform: paths relative to the
// configuration file's folder, folders listed with the file functions,
// images decoded by the imaging component.
#pragma once

#include <memory>
#include <string>

#include "simulator/source/source_files.h"

namespace tolvexsim::win {

std::shared_ptr<source::SourceFiles> platform_source_files(std::wstring base_folder);

}  // namespace tolvexsim::win
