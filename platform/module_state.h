#pragma once
// The module's activation context, created once from the module's own
// manifest resource, and the scope that makes it current for a call.

#include <windows.h>

namespace platform {

class ModuleState {
public:
    // Creates the activation context from manifest resource `resource_id` of `module`.
    void attach(HINSTANCE module, WORD resource_id);
    void detach();

    HANDLE activation_context() const { return activation_context_; }

private:
    HANDLE activation_context_ = INVALID_HANDLE_VALUE;
};

extern ModuleState g_module_state;

// Activates the module's context for its lifetime, when there is one;
// deactivates it on every exit path.
class ModuleStateScope {
public:
    ModuleStateScope();
    ~ModuleStateScope();
    ModuleStateScope(const ModuleStateScope&) = delete;
    ModuleStateScope& operator=(const ModuleStateScope&) = delete;

private:
    ULONG_PTR cookie_ = 0;
    bool activated_ = false;
};

}  // namespace platform
