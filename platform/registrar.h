#pragma once

// Runs a registry script: the text that says which keys and values the
// module writes when it registers itself and removes when it unregisters.
//
//   script  := { root '{' entry* '}' }
//   root    := HKCR | HKCU | HKLM | HKU, or the long HKEY_... names
//   entry   := [NoRemove | ForceRemove] name ['=' value] ['{' entry* '}']
//            | val name '=' value
//   name    := bare token (e.g. {7743DA0A-...}, A.B.1) | 'quoted'
//   value   := s 'text' (REG_SZ) | d 'number' (REG_DWORD, decimal or 0x hex)
//
// A '{' with a name character right behind it begins a braced name such as a
// GUID, so the brace that opens a block wants a space or line break after it.
// Keywords and root names are matched without regard to case. In a quoted
// string '' stands for one apostrophe. %NAME% is replaced by its value before
// the text is parsed (one pass, so a value is never rescanned); %% is one %.
// A value is inserted as it is: a value meant for a quoted string must have
// its apostrophes doubled already.
//
// Registration creates or opens each key and sets its values; a ForceRemove
// key is deleted with everything below it first. Unregistration deletes every
// key the script names with everything below it, except a NoRemove key, of
// which only what the script names below it goes (its child keys by the same
// rule, its val values; its default value stays). Missing keys are fine.

#include <windows.h>

#include <span>
#include <string_view>

namespace platform {

enum class ScriptMode { Register, Unregister };

struct ScriptReplacement {
    std::wstring_view name;  // without the percent signs
    std::wstring_view value;
};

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

}  // namespace platform
