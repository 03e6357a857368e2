/*
 * Applies a registry script to the registry, or takes its keys and values away again. The text is
 * converted and parsed into a tree before the registry is touched; each root block is then walked
 * recursively by a pair of functions, one for a key and one for what lies below it, in a writing
 * and a removing form. Writing stops at its first failure and undoes the current root block, while
 * removal carries on and remembers its first failure. Running out of memory becomes a result code
 * at the outermost call.
 */
#include "platform/registrar.h"

#include <climits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr HRESULT kSyntaxError = DISP_E_EXCEPTION;

// In the order of ScriptRoot.
const HKEY kRootKeys[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};

// The enumerator is the index: LocalMachine is 2 and picks HKEY_LOCAL_MACHINE, so a new root must
// go into both lists at the same place.
HKEY handle_of(ScriptRoot root) { return kRootKeys[static_cast<size_t>(root)]; }

// ---- The registry -----------------------------------------------------------

class UniqueKey {
public:
    UniqueKey() = default;
    UniqueKey(const UniqueKey&) = delete;
    UniqueKey& operator=(const UniqueKey&) = delete;
    ~UniqueKey() {
        if (key_) RegCloseKey(key_);
    }
    HKEY get() const { return key_; }
    // Overwrites the handle without closing one already held, so use it for one open or create
    // call per object.
    HKEY* put() { return &key_; }

private:
    HKEY key_ = nullptr;
};

LSTATUS missing_is_fine(LSTATUS status) { return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status; }

// A string's size is given in bytes and counts the terminator: with the two-byte wchar_t of
// Windows, "abc" is stored as 8 bytes. An empty name addresses the key's default value.
LSTATUS set_value(HKEY key, const ScriptValue& value) {
    if (value.type == ScriptValueType::Dword)
        return RegSetValueExW(key, value.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                              sizeof value.number);
    return RegSetValueExW(key, value.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                          static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
}

LSTATUS write_key(HKEY parent, const ScriptKey& node);

LSTATUS write_contents(HKEY key, const ScriptKey& node) {
    if (node.default_value)
        if (LSTATUS status = set_value(key, *node.default_value)) return status;
    for (const ScriptValue& value : node.values)
        if (LSTATUS status = set_value(key, value)) return status;
    for (const ScriptKey& child : node.children)
        if (LSTATUS status = write_key(key, child)) return status;
    return ERROR_SUCCESS;
}

LSTATUS write_key(HKEY parent, const ScriptKey& node) {
    if (node.removal == ScriptRemoval::ForceRemove)
        if (LSTATUS status = missing_is_fine(RegDeleteTreeW(parent, node.name.c_str()))) return status;
    UniqueKey key;
    if (LSTATUS status = RegCreateKeyExW(parent, node.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_READ | KEY_WRITE, nullptr, key.put(), nullptr))
        return status;
    // The key stays open until its whole subtree is written, since the children are created
    // relative to its handle.
    return write_contents(key.get(), node);
}

LSTATUS remove_key(HKEY parent, const ScriptKey& node);

// Removal goes on past a failure, so that an undo takes away all it can, and
// reports the first one.
LSTATUS remove_contents(HKEY key, const ScriptKey& node) {
    LSTATUS first = ERROR_SUCCESS;
    auto note = [&first](LSTATUS status) {
        // A missing item counts as success and leaves the slot free: after ERROR_FILE_NOT_FOUND,
        // ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION, the second is reported.
        if (first == ERROR_SUCCESS) first = missing_is_fine(status);
    };
    for (const ScriptKey& child : node.children) note(remove_key(key, child));
    for (const ScriptValue& value : node.values) note(RegDeleteValueW(key, value.name.c_str()));
    return first;
}

LSTATUS remove_key(HKEY parent, const ScriptKey& node) {
    if (node.removal != ScriptRemoval::NoRemove) return missing_is_fine(RegDeleteTreeW(parent, node.name.c_str()));
    UniqueKey key;
    // A NoRemove key that is absent has nothing below it to delete, so this branch ends in
    // success.
    if (LSTATUS status = RegOpenKeyExW(parent, node.name.c_str(), 0, KEY_READ | KEY_WRITE, key.put()))
        return missing_is_fine(status);
    return remove_contents(key.get(), node);
}

HRESULT run(std::string_view script, std::span<const ScriptReplacement> replacements, ScriptMode mode) {
    std::vector<ScriptRootBlock> roots;
    if (HRESULT hr = read_registry_script(script, replacements, roots); FAILED(hr)) return hr;

    LSTATUS first = ERROR_SUCCESS;
    for (const ScriptRootBlock& root : roots) {
        const HKEY handle = handle_of(root.root);
        if (mode == ScriptMode::Unregister) {
            LSTATUS status = remove_contents(handle, root.body);
            if (first == ERROR_SUCCESS) first = status;
        } else if (LSTATUS status = write_contents(handle, root.body)) {
            // The undo's own status is dropped, so that the caller gets the error that stopped the
            // writing.
            remove_contents(handle, root.body);
            return HRESULT_FROM_WIN32(status);
        }
    }
    return HRESULT_FROM_WIN32(first);
}

}  // namespace

HRESULT read_registry_script(std::string_view script, std::span<const ScriptReplacement> replacements,
                             std::vector<ScriptRootBlock>& roots) {
    script = script.substr(0, script.find('\0'));
    if (script.size() > INT_MAX) return E_INVALIDARG;
    std::wstring wide;
    // MultiByteToWideChar fails on a length of 0, so an empty script skips the conversion and is
    // parsed as empty text.
    if (!script.empty()) {
        const int size = static_cast<int>(script.size());
        // This call only measures. As the size is explicit and excludes any NUL, neither call adds
        // a terminator.
        const int length = MultiByteToWideChar(CP_ACP, 0, script.data(), size, nullptr, 0);
        if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
        wide.resize(length);
        MultiByteToWideChar(CP_ACP, 0, script.data(), size, wide.data(), length);
    }
    std::optional<std::vector<ScriptRootBlock>> parsed = parse_registry_script(wide, replacements);
    if (!parsed) return kSyntaxError;
    roots = std::move(*parsed);
    return S_OK;
}

HRESULT run_registry_script(std::string_view script, std::span<const ScriptReplacement> replacements,
                            ScriptMode mode) noexcept {
    try {
        return run(script, replacements, mode);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;  // text too long to hold
    }
}

}  // namespace platform
