#pragma once

// A registry script read into the tree of keys and values it names, without
// touching the registry (platform/registrar.h applies the tree). Free of
// Windows calls, so that it is also built and fuzzed natively.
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
// Keywords, root names and replacement names are matched without regard to
// the case of their ASCII letters. In a quoted string '' stands for one
// apostrophe. %NAME% is replaced by its value before the text is parsed (one
// pass, so a value is never rescanned); %% is one %. A value is inserted as
// it is: a value meant for a quoted string must have its apostrophes doubled
// already.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ScriptReplacement {
    std::wstring_view name;  // without the percent signs
    std::wstring_view value;
};

enum class ScriptRoot { ClassesRoot, CurrentUser, LocalMachine, Users };
enum class ScriptValueType { String, Dword };

struct ScriptValue {
    std::wstring name;  // empty: the key's default value
    ScriptValueType type = ScriptValueType::String;
    std::wstring text;
    std::uint32_t number = 0;  // Dword only
};

enum class ScriptRemoval { Normal, NoRemove, ForceRemove };

struct ScriptKey {
    std::wstring name;
    ScriptRemoval removal = ScriptRemoval::Normal;
    std::optional<ScriptValue> default_value;
    std::vector<ScriptValue> values;  // the val entries
    std::vector<ScriptKey> children;
};

struct ScriptRootBlock {
    ScriptRoot root;
    ScriptKey body;  // only its values and children are used
};

// The script's root blocks in their order, or nothing when the text is
// malformed or names a replacement that `replacements` lacks. Throws only
// std::bad_alloc and std::length_error. Nesting is limited to kMaxScriptDepth
// blocks, so that a hostile script cannot exhaust the stack.
inline constexpr int kMaxScriptDepth = 64;
std::optional<std::vector<ScriptRootBlock>> parse_registry_script(std::wstring_view text,
                                                                  std::span<const ScriptReplacement> replacements);

}  // namespace platform
