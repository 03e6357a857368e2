#pragma once

// Runs a registry script (its grammar: platform/registry_script.h): the text
// that says which keys and values the module writes when it registers itself
// and removes when it unregisters.
//
// Registration creates or opens each key and sets its values; a ForceRemove
// key is deleted with everything below it first. Unregistration deletes every
// key the script names with everything below it, except a NoRemove key, of
// which only what the script names below it goes (its child keys by the same
// rule, its val values; its default value stays). Missing keys are fine.

#include <windows.h>

#include <span>
#include <string_view>
#include <vector>

#include "platform/registry_script.h"

namespace platform {

enum class ScriptMode { Register, Unregister };

// script is narrow text in the ANSI code page; it ends at its first NUL, if
// it has one, so a resource carrying a terminator can be passed whole.
//
// Results:
//   S_OK
//   DISP_E_EXCEPTION        the script is malformed or names an unknown
//                           replacement; nothing has been written or deleted
//   HRESULT_FROM_WIN32(e)   the first registry call that failed; in
//                           registration mode the part of the script under
//                           the failing root key has been run in
//                           unregistration mode first, to undo it (roots
//                           before it stay written). Unregistration goes on
//                           past a failure and reports the first. Also a
//                           failed conversion of the text.
//   E_INVALIDARG            the script is longer than INT_MAX bytes
//   E_OUTOFMEMORY
// Throws nothing.
HRESULT run_registry_script(std::string_view script, std::span<const ScriptReplacement> replacements,
                            ScriptMode mode) noexcept;

// The script's tree as the registrar reads it (the same text conversion and
// replacements), for a program that writes the same keys another way.
// Results: S_OK, DISP_E_EXCEPTION (malformed), E_INVALIDARG,
// HRESULT_FROM_WIN32(e) (conversion). Throws std::bad_alloc.
HRESULT read_registry_script(std::string_view script, std::span<const ScriptReplacement> replacements,
                             std::vector<ScriptRootBlock>& roots);

}  // namespace platform
