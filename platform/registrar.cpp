#include "platform/registrar.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr HRESULT kSyntaxError = DISP_E_EXCEPTION;

bool same_text(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

struct RootName {
    std::wstring_view name;
    HKEY handle;
};

const RootName kRoots[] = {
    {L"HKCR", HKEY_CLASSES_ROOT},  {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKCU", HKEY_CURRENT_USER},  {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKLM", HKEY_LOCAL_MACHINE}, {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKU", HKEY_USERS},          {L"HKEY_USERS", HKEY_USERS},
};

struct ValueType {
    std::wstring_view name;
    DWORD type;
};

const ValueType kValueTypes[] = {{L"s", REG_SZ}, {L"d", REG_DWORD}};

// A bare word in one of these places is a keyword; as a name it must be quoted.
const std::wstring_view kKeywords[] = {L"val", L"NoRemove", L"ForceRemove"};

// ---- The tree ---------------------------------------------------------------

struct Value {
    std::wstring name;  // empty: the key's default value
    DWORD type = REG_SZ;
    std::wstring text;
    DWORD number = 0;  // REG_DWORD only
};

enum class Removal { Normal, NoRemove, ForceRemove };

struct Key {
    std::wstring name;
    Removal removal = Removal::Normal;
    std::optional<Value> default_value;
    std::vector<Value> values;  // the val entries
    std::vector<Key> children;
};

struct Root {
    HKEY handle;
    Key body;  // only its values and children are used
};

// ---- Text -------------------------------------------------------------------

// One pass: a replaced value is not scanned again, so a % in it stays a %.
bool substitute(std::wstring_view text, std::span<const ScriptReplacement> replacements, std::wstring& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') {
            out += text[i];
            continue;
        }
        const size_t close = text.find(L'%', i + 1);
        if (close == std::wstring_view::npos) return false;
        const std::wstring_view name = text.substr(i + 1, close - i - 1);
        if (name.empty()) {
            out += L'%';
        } else {
            auto found = std::find_if(replacements.begin(), replacements.end(),
                                      [&](const ScriptReplacement& r) { return same_text(r.name, name); });
            if (found == replacements.end()) return false;
            out += found->value;
        }
        i = close;
    }
    return true;
}

bool parse_dword(std::wstring_view text, DWORD& out) {
    unsigned base = 10;
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    unsigned long long number = 0;
    for (wchar_t c : text) {
        const unsigned digit = c >= L'0' && c <= L'9'   ? c - L'0'
                               : c >= L'a' && c <= L'f' ? c - L'a' + 10
                               : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                                        : 99;
        if (digit >= base) return false;
        number = number * base + digit;
        if (number > 0xFFFFFFFFull) return false;
    }
    out = static_cast<DWORD>(number);
    return true;
}

enum class Tok { End, Open, Close, Equals, Bare, Quoted, Bad };

struct Token {
    Tok kind = Tok::End;
    std::wstring text;
};

class Lexer {
public:
    explicit Lexer(std::wstring_view text) : text_{text} {}

    Token next() {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        if (pos_ == text_.size()) return {Tok::End, {}};
        switch (text_[pos_]) {
            case L'\'':
                return quoted();
            case L'=':
                ++pos_;
                return {Tok::Equals, {}};
            case L'}':
                ++pos_;
                return {Tok::Close, {}};
            case L'{':
                // "{" with a name right behind it is a braced name such as a GUID.
                if (pos_ + 1 < text_.size() && !ends_bare(text_[pos_ + 1])) return braced();
                ++pos_;
                return {Tok::Open, {}};
            default:
                return bare(pos_);
        }
    }

private:
    static bool is_space(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
    static bool ends_bare(wchar_t c) { return is_space(c) || c == L'{' || c == L'}' || c == L'=' || c == L'\''; }

    Token bare(size_t start) {
        while (pos_ < text_.size() && !ends_bare(text_[pos_])) ++pos_;
        return {Tok::Bare, std::wstring{text_.substr(start, pos_ - start)}};
    }

    Token braced() {
        const size_t start = pos_++;
        Token token = bare(start + 1);
        if (pos_ == text_.size() || text_[pos_] != L'}') return {Tok::Bad, {}};
        ++pos_;
        token.text = text_.substr(start, pos_ - start);
        return token;
    }

    Token quoted() {
        Token token{Tok::Quoted, {}};
        for (++pos_; pos_ < text_.size(); ++pos_) {
            if (text_[pos_] == L'\'') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == L'\'') {
                    ++pos_;  // '' is one apostrophe
                } else {
                    ++pos_;
                    return token;
                }
            }
            token.text += text_[pos_];
        }
        return {Tok::Bad, {}};
    }

    std::wstring_view text_;
    size_t pos_ = 0;
};

// Recursive descent over the grammar in the header; every function returns
// false at the first thing that does not fit.
class Parser {
public:
    explicit Parser(std::wstring_view text) : lexer_{text} { advance(); }

    bool script(std::vector<Root>& roots) {
        while (token_.kind != Tok::End) {
            if (token_.kind != Tok::Bare) return false;
            auto found = std::find_if(std::begin(kRoots), std::end(kRoots),
                                      [&](const RootName& r) { return same_text(r.name, token_.text); });
            if (found == std::end(kRoots)) return false;
            Root& root = roots.emplace_back(Root{found->handle, {}});
            advance();
            if (!block(root.body)) return false;
        }
        return true;
    }

private:
    bool block(Key& key) {
        if (!accept(Tok::Open)) return false;
        while (!accept(Tok::Close)) {
            if (!entry(key)) return false;
        }
        return true;
    }

    bool entry(Key& parent) {
        if (is_word(L"val")) {
            advance();
            Value& value = parent.values.emplace_back();
            return name(value.name) && accept(Tok::Equals) && typed_value(value);
        }
        Key& key = parent.children.emplace_back();
        if (is_word(L"NoRemove")) {
            key.removal = Removal::NoRemove;
            advance();
        } else if (is_word(L"ForceRemove")) {
            key.removal = Removal::ForceRemove;
            advance();
        }
        if (!name(key.name)) return false;
        if (accept(Tok::Equals) && !typed_value(key.default_value.emplace())) return false;
        return token_.kind == Tok::Open ? block(key) : true;
    }

    // An empty name is refused: as a key it would stand for the parent itself.
    bool name(std::wstring& out) {
        if (token_.kind == Tok::Bare) {
            for (std::wstring_view keyword : kKeywords)
                if (same_text(keyword, token_.text)) return false;
        } else if (token_.kind != Tok::Quoted) {
            return false;
        }
        if (token_.text.empty()) return false;
        out = std::move(token_.text);
        advance();
        return true;
    }

    bool typed_value(Value& value) {
        if (token_.kind != Tok::Bare) return false;
        auto found = std::find_if(std::begin(kValueTypes), std::end(kValueTypes),
                                  [&](const ValueType& t) { return same_text(t.name, token_.text); });
        if (found == std::end(kValueTypes)) return false;
        value.type = found->type;
        advance();
        if (token_.kind != Tok::Quoted) return false;
        if (value.type == REG_DWORD && !parse_dword(token_.text, value.number)) return false;
        value.text = std::move(token_.text);
        advance();
        return true;
    }

    bool is_word(std::wstring_view word) const { return token_.kind == Tok::Bare && same_text(token_.text, word); }
    bool accept(Tok kind) {
        if (token_.kind != kind) return false;
        advance();
        return true;
    }
    void advance() { token_ = lexer_.next(); }

    Lexer lexer_;
    Token token_;
};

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
    HKEY* put() { return &key_; }

private:
    HKEY key_ = nullptr;
};

LSTATUS missing_is_fine(LSTATUS status) { return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status; }

LSTATUS set_value(HKEY key, const Value& value) {
    if (value.type == REG_DWORD)
        return RegSetValueExW(key, value.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                              sizeof value.number);
    return RegSetValueExW(key, value.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                          static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
}

LSTATUS write_key(HKEY parent, const Key& node);

LSTATUS write_contents(HKEY key, const Key& node) {
    if (node.default_value)
        if (LSTATUS status = set_value(key, *node.default_value)) return status;
    for (const Value& value : node.values)
        if (LSTATUS status = set_value(key, value)) return status;
    for (const Key& child : node.children)
        if (LSTATUS status = write_key(key, child)) return status;
    return ERROR_SUCCESS;
}

LSTATUS write_key(HKEY parent, const Key& node) {
    if (node.removal == Removal::ForceRemove)
        if (LSTATUS status = missing_is_fine(RegDeleteTreeW(parent, node.name.c_str()))) return status;
    UniqueKey key;
    if (LSTATUS status = RegCreateKeyExW(parent, node.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_READ | KEY_WRITE, nullptr, key.put(), nullptr))
        return status;
    return write_contents(key.get(), node);
}

LSTATUS remove_key(HKEY parent, const Key& node);

// Removal goes on past a failure, so that an undo takes away all it can, and
// reports the first one.
LSTATUS remove_contents(HKEY key, const Key& node) {
    LSTATUS first = ERROR_SUCCESS;
    auto note = [&first](LSTATUS status) {
        if (first == ERROR_SUCCESS) first = missing_is_fine(status);
    };
    for (const Key& child : node.children) note(remove_key(key, child));
    for (const Value& value : node.values) note(RegDeleteValueW(key, value.name.c_str()));
    return first;
}

LSTATUS remove_key(HKEY parent, const Key& node) {
    if (node.removal != Removal::NoRemove) return missing_is_fine(RegDeleteTreeW(parent, node.name.c_str()));
    UniqueKey key;
    if (LSTATUS status = RegOpenKeyExW(parent, node.name.c_str(), 0, KEY_READ | KEY_WRITE, key.put()))
        return missing_is_fine(status);
    return remove_contents(key.get(), node);
}

HRESULT run(std::string_view script, std::span<const ScriptReplacement> replacements, ScriptMode mode) {
    script = script.substr(0, script.find('\0'));
    if (script.size() > INT_MAX) return E_INVALIDARG;
    std::wstring wide;
    if (!script.empty()) {
        const int size = static_cast<int>(script.size());
        const int length = MultiByteToWideChar(CP_ACP, 0, script.data(), size, nullptr, 0);
        if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
        wide.resize(length);
        MultiByteToWideChar(CP_ACP, 0, script.data(), size, wide.data(), length);
    }

    std::wstring text;
    if (!substitute(wide, replacements, text)) return kSyntaxError;
    std::vector<Root> roots;
    if (!Parser{text}.script(roots)) return kSyntaxError;

    LSTATUS first = ERROR_SUCCESS;
    for (const Root& root : roots) {
        if (mode == ScriptMode::Unregister) {
            LSTATUS status = remove_contents(root.handle, root.body);
            if (first == ERROR_SUCCESS) first = status;
        } else if (LSTATUS status = write_contents(root.handle, root.body)) {
            remove_contents(root.handle, root.body);
            return HRESULT_FROM_WIN32(status);
        }
    }
    return HRESULT_FROM_WIN32(first);
}

}  // namespace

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
