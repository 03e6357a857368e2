// The SDK keeps threads of its own (streams, recordings, playback, windows,
// focus runs) that a client may leave running when it lets go of the server:
// COM then unloads the server and with it this library, and those threads
// would run on in unmapped code. The library therefore pins itself when it
// loads, and stays until the process ends.
#include <windows.h>

#include "simulator/win/this_module.h"

namespace {

struct PinThisModule {
    PinThisModule() {
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(tolvexsim::this_module()), &self);
    }
};

const PinThisModule pin_this_module;

}  // namespace
