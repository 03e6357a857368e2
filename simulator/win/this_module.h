// The simulated SDK's own module handle, for its window classes and dialogs.
#pragma once

#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace tolvexsim {

inline HINSTANCE this_module() noexcept { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

}  // namespace tolvexsim
