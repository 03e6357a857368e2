/*
 * Turns script text into a tree of root blocks, keys and values. substitute() first expands the
 * %NAME% parts into a new string, the Lexer cuts that string into tokens on request, and the
 * Parser holds one token of lookahead and builds the tree as it descends. The Lexer reads through
 * a view, so the expanded string has to outlive the Parser. Any failure travels up as false, and
 * parse_registry_script() then discards the partly built tree.
 */
#include "platform/registry_script.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform {
namespace {

wchar_t ascii_upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Folds ASCII letters only, so the result does not depend on the locale; other characters must
// match exactly.
bool same_text(std::wstring_view a, std::wstring_view b) {
    return std::ranges::equal(a, b, [](wchar_t x, wchar_t y) { return ascii_upper(x) == ascii_upper(y); });
}

// The entry of `table` whose name is `name`, or the table's end.
template <class Table>
auto find_named(const Table& table, std::wstring_view name) {
    // Returns the first match, so of two replacements with the same name the earlier one counts.
    return std::ranges::find_if(table, [&](const auto& entry) { return same_text(entry.name, name); });
}

struct RootName {
    std::wstring_view name;
    ScriptRoot root;
};

const RootName kRoots[] = {
    {L"HKCR", ScriptRoot::ClassesRoot},  {L"HKEY_CLASSES_ROOT", ScriptRoot::ClassesRoot},
    {L"HKCU", ScriptRoot::CurrentUser},  {L"HKEY_CURRENT_USER", ScriptRoot::CurrentUser},
    {L"HKLM", ScriptRoot::LocalMachine}, {L"HKEY_LOCAL_MACHINE", ScriptRoot::LocalMachine},
    {L"HKU", ScriptRoot::Users},         {L"HKEY_USERS", ScriptRoot::Users},
};

struct ValueTypeName {
    std::wstring_view name;
    ScriptValueType type;
};

const ValueTypeName kValueTypes[] = {{L"s", ScriptValueType::String}, {L"d", ScriptValueType::Dword}};

// A bare word in one of these places is a keyword; as a name it must be quoted.
const std::wstring_view kKeywords[] = {L"val", L"NoRemove", L"ForceRemove"};

// One pass: a replaced value is not scanned again, so a % in it stays a %.
bool substitute(std::wstring_view text, std::span<const ScriptReplacement> replacements, std::wstring& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') {
            out += text[i];
            continue;
        }
        const size_t close = text.find(L'%', i + 1);
        // A lone % has no partner to end the name, so the text is refused; a literal one is
        // written %%.
        if (close == std::wstring_view::npos) return false;
        const std::wstring_view name = text.substr(i + 1, close - i - 1);
        if (name.empty()) {
            out += L'%';
        } else {
            const auto found = find_named(replacements, name);
            if (found == replacements.end()) return false;
            out += found->value;
        }
        // Moves to the closing %, which the loop's ++i then steps over. In "a%X%b" i is 1 and
        // close is 3, the name is "X", and scanning resumes at "b" with i = 4.
        i = close;
    }
    return true;
}

// Reads unsigned decimal or 0x hex and leaves `out` unchanged on failure. "0x1F" gives 1 * 16 + 15
// = 31. Signs and spaces are refused, since they fall to the digit value 99.
bool parse_dword(std::wstring_view text, std::uint32_t& out) {
    unsigned base = 10;
    // "0x" alone is too short to count as a prefix, so it is read as decimal and fails at the x.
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
        // Checked after each digit, so the 64-bit sum cannot wrap however long the text is: at
        // most 0xFFFFFFFF * 16 + 15 is reached before the refusal. "4294967296" fails at its last
        // digit.
        if (number > 0xFFFFFFFFull) return false;
    }
    out = static_cast<std::uint32_t>(number);
    return true;
}

enum class Tok { End, Open, Close, Equals, Bare, Quoted, Bad };

struct Token {
    Tok kind = Tok::End;
    std::wstring text;
};

// Hands out one token per call. At the end of the text it keeps returning End, so the parser may
// ask again without harm.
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
                // The character here is neither a space nor a delimiter, so the bare token has at
                // least one character and the lexer moves on.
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

    // Reads "{AB}" as one Bare token. bare() stops at the closing brace, which must follow the
    // name directly, and the text is then taken again from `start` so that both braces belong to
    // the name. A space or another delimiter inside makes the token Bad.
    Token braced() {
        const size_t start = pos_++;
        Token token = bare(start + 1);
        if (pos_ == text_.size() || text_[pos_] != L'}') return {Tok::Bad, {}};
        ++pos_;
        token.text = text_.substr(start, pos_ - start);
        return token;
    }

    // Starts on the opening apostrophe and returns the text without its quotes. For 'it''s' the
    // doubled pair adds a single apostrophe, giving it's. Text that ends before the closing
    // apostrophe gives Bad, which no grammar rule accepts.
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
    // Loads the first token, because every rule expects its first token to be in token_ already.
    explicit Parser(std::wstring_view text) : lexer_{text} { advance(); }

    bool script(std::vector<ScriptRootBlock>& roots) {
        while (token_.kind != Tok::End) {
            if (token_.kind != Tok::Bare) return false;
            const auto found = find_named(kRoots, token_.text);
            if (found == std::end(kRoots)) return false;
            // The same root may appear in several blocks; each becomes its own element, in script
            // order. The reference stays valid because parsing the body adds nothing to `roots`.
            ScriptRootBlock& root = roots.emplace_back(ScriptRootBlock{found->root, {}});
            advance();
            if (!block(root.body, 1)) return false;
        }
        return true;
    }

private:
    // A root's block has depth 1 and each nested one adds 1, so a block at depth 65 is refused
    // before its brace is read.
    bool block(ScriptKey& key, int depth) {
        if (depth > kMaxScriptDepth || !accept(Tok::Open)) return false;
        while (!accept(Tok::Close)) {
            // At the end of the text entry() finds no name and fails, so a missing closing brace
            // ends this loop.
            if (!entry(key, depth)) return false;
        }
        return true;
    }

    bool entry(ScriptKey& parent, int depth) {
        if (is_word(L"val")) {
            advance();
            ScriptValue& value = parent.values.emplace_back();
            return name(value.name) && accept(Tok::Equals) && typed_value(value);
        }
        // Added before it is parsed, so that block() can fill it in place. Nested entries go into
        // key.children, not into this vector, and the reference stays valid.
        ScriptKey& key = parent.children.emplace_back();
        if (is_word(L"NoRemove")) {
            key.removal = ScriptRemoval::NoRemove;
            advance();
        } else if (is_word(L"ForceRemove")) {
            key.removal = ScriptRemoval::ForceRemove;
            advance();
        }
        if (!name(key.name)) return false;
        if (accept(Tok::Equals) && !typed_value(key.default_value.emplace())) return false;
        // Both the value and the block are optional, so a name alone is a complete entry: a key
        // without a default value or children.
        return token_.kind == Tok::Open ? block(key, depth + 1) : true;
    }

    // An empty name is refused: as a key it would stand for the parent itself.
    bool name(std::wstring& out) {
        if (token_.kind == Tok::Bare) {
            // The check covers bare tokens only, so a key called val can still be written as
            // 'val'.
            for (std::wstring_view keyword : kKeywords)
                if (same_text(keyword, token_.text)) return false;
        } else if (token_.kind != Tok::Quoted) {
            return false;
        }
        if (token_.text.empty()) return false;
        // Moving the text out is fine because advance() replaces the token at once.
        out = std::move(token_.text);
        advance();
        return true;
    }

    bool typed_value(ScriptValue& value) {
        if (token_.kind != Tok::Bare) return false;
        const auto found = find_named(kValueTypes, token_.text);
        if (found == std::end(kValueTypes)) return false;
        value.type = found->type;
        advance();
        if (token_.kind != Tok::Quoted) return false;
        // The number must be quoted as well: d '16' and d '0x10' both store 16. An empty text is
        // accepted for a string but not for a number.
        if (value.type == ScriptValueType::Dword && !parse_dword(token_.text, value.number)) return false;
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

}  // namespace

std::optional<std::vector<ScriptRootBlock>> parse_registry_script(std::wstring_view text,
                                                                  std::span<const ScriptReplacement> replacements) {
    std::wstring substituted;
    if (!substitute(text, replacements, substituted)) return std::nullopt;
    std::vector<ScriptRootBlock> roots;
    // Success requires reading up to the End token, so stray text after the last block fails the
    // whole script. An empty text succeeds with no roots.
    if (!Parser{substituted}.script(roots)) return std::nullopt;
    return roots;
}

}  // namespace platform
