/*
 * Tells whether the calling thread lives in a single-threaded apartment, and blocks on a handle
 * while still dispatching that apartment's work.
 */
#include "callbacks/pumping_call.h"

namespace tolvex {

bool in_single_threaded_apartment() noexcept {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && (type == APTTYPE_STA || type == APTTYPE_MAINSTA);
}

void wait_pumping(HANDLE handle) noexcept {
    DWORD index = 0;
    // Only this zero-timeout test ends the loop; CoWaitForMultipleHandles returning merely prompts
    // another look.
    while (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0) {
        const HRESULT hr = CoWaitForMultipleHandles(0, INFINITE, 1, &handle, &index);
        if (FAILED(hr) && hr != RPC_S_CALLPENDING) {
            WaitForSingleObject(handle, INFINITE);  // no apartment to serve after all
            return;
        }
    }
}

}  // namespace tolvex
