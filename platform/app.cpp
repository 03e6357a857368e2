/*
 * Passes the library's load and unload on to the application object, which registers itself in
 * g_app when constructed.
 */
#include "platform/app.h"

#include "platform/module_state.h"

namespace platform {
namespace {

WinApp* g_app = nullptr;

// The manifest resource from which the module's activation context is made.
constexpr WORD kManifestResourceId = 2;

}  // namespace

WinApp::WinApp() { g_app = this; }

WinApp::~WinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL WinApp::dll_main(HINSTANCE instance, DWORD reason) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            g_module_state.attach(instance, kManifestResourceId);
            if (!g_app) return TRUE;
            g_app->instance_ = instance;
            if (!g_app->InitInstance()) {
                // When LoadLibrary gets FALSE, Windows follows with DLL_PROCESS_DETACH, so
                // ExitInstance() and a second detach() run after a failed start too.
                g_module_state.detach();
                return FALSE;
            }
            return TRUE;
        case DLL_PROCESS_DETACH:
            if (g_app) g_app->ExitInstance();
            g_module_state.detach();
            return TRUE;
        default:
            return TRUE;
    }
}

}  // namespace platform
