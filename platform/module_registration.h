#pragma once
// A module's self-registration, the same for every module of ours: each
// class's keys from a registry script in the module's resources (%MODULE%
// the module's path), then the type library the module carries, registered
// with the module's path and folder as they are written to the registry.

#include <windows.h>

namespace platform {

// Runs the REGISTRY resource `script_id` of the module in one direction.
// Results: those of run_registry_script, the resource's lookup error, or
// E_OUTOFMEMORY. Throws nothing.
HRESULT update_class_registry(UINT script_id, bool do_register) noexcept;

// The object map's registry updates in order, then the type library (from
// the module's file, else from a .tlb beside it); the first failure ends it.
// Throws nothing.
HRESULT update_module_registration(bool do_register) noexcept;

}  // namespace platform
