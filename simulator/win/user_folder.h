// The simulator's own folder in the user's local application data,
// %LOCALAPPDATA%\Tolvex\Simulator, where it keeps what outlives a process.
#pragma once

#include <string>

namespace tolvexsim {

// The folder, or a folder below it when `below` is not empty, created when
// missing; empty when there is none.
std::wstring simulator_folder(const std::wstring& below = {});

}  // namespace tolvexsim
