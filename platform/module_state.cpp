/*
 * Creates an activation context from a manifest resource of the module and makes it current for a
 * scope; while INVALID_HANDLE_VALUE stands for no context, a ModuleStateScope does nothing.
 */
#include "platform/module_state.h"

namespace platform {

ModuleState g_module_state;

void ModuleState::attach(HINSTANCE module, WORD resource_id) {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // A return equal to the buffer size means the path was cut short, so no context is built from
    // it.
    if (length == 0 || length == MAX_PATH) return;

    ACTCTXW context{};
    context.cbSize = sizeof(context);
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    context.lpSource = path;
    context.lpResourceName = MAKEINTRESOURCEW(resource_id);
    context.hModule = module;
    activation_context_ = CreateActCtxW(&context);
}

void ModuleState::detach() {
    if (activation_context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(activation_context_);
    activation_context_ = INVALID_HANDLE_VALUE;
}

ModuleStateScope::ModuleStateScope() {
    HANDLE context = g_module_state.activation_context();
    if (context != INVALID_HANDLE_VALUE) activated_ = ActivateActCtx(context, &cookie_) != FALSE;
}

ModuleStateScope::~ModuleStateScope() {
    // The cookie has a meaning only after a successful activation.
    if (activated_) DeactivateActCtx(0, cookie_);
}

}  // namespace platform
