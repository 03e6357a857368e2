#pragma once
// The application object of the library: one instance, constructed at load,
// whose InitInstance and ExitInstance run from the library's entry point.

#include <windows.h>

namespace platform {

class WinApp {
public:
    WinApp();
    virtual ~WinApp();
    WinApp(const WinApp&) = delete;
    WinApp& operator=(const WinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }

    HINSTANCE instance() const { return instance_; }

    // The library's entry point: readies the module state, then the application.
    static BOOL dll_main(HINSTANCE instance, DWORD reason);

private:
    HINSTANCE instance_ = nullptr;
};

}  // namespace platform
