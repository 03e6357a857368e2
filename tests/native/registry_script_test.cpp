// The registry-script parser on its own, natively under the sanitizers: the
// tree each script gives, the scripts it refuses, the nesting limit and the
// server's own script.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry_script.h"

namespace {

using platform::parse_registry_script;
using platform::ScriptKey;
using platform::ScriptReplacement;
using platform::ScriptValue;

// Doubled already, as a value meant for a quoted string must be.
const ScriptReplacement kModule[] = {{L"MODULE", L"C:\\it''s\\x.dll"}};

// Each wide character is cut down to one char, which keeps the text only for ASCII. The names and
// values in these tests stay within that range.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The "#" keeps the two types apart in the dump: d '0' prints as "#0", while s '0' would print as
// "0". Numbers come out in decimal whatever the script used, so '0xFfFf' appears as "#65535".
std::string value_text(const ScriptValue& value) {
    return value.type == platform::ScriptValueType::Dword ? "#" + std::to_string(value.number) : narrow(value.text);
}

// One line per key and value: "root/path", "root/path = default",
// "root/path : name = value", with "!" before a NoRemove key and "+" before
// a ForceRemove one.
void dump(const ScriptKey& key, const std::string& path, std::vector<std::string>& lines) {
    // The order is fixed: default value, named values, then each child followed by its own
    // subtree. The tests compare whole vectors, so changing this order would break the expected
    // lists although the parsed tree is the same.
    if (key.default_value) lines.push_back(path + " = " + value_text(*key.default_value));
    for (const ScriptValue& value : key.values)
        lines.push_back(path + " : " + narrow(value.name) + " = " + value_text(value));
    for (const ScriptKey& child : key.children) {
        const char* mark = child.removal == platform::ScriptRemoval::NoRemove      ? "!"
                           : child.removal == platform::ScriptRemoval::ForceRemove ? "+"
                                                                                   : "";
        // The mark becomes part of the path handed down, so everything below a marked key repeats
        // it: a value n m under NoRemove val prints as "HKCR/!val : n m = ".
        const std::string child_path = path + "/" + mark + narrow(child.name);
        lines.push_back(child_path);
        dump(child, child_path, lines);
    }
}

// A refused script gives the single line "refused", while a blank script parses to no roots and
// gives an empty vector, so the two outcomes can't be confused.
std::vector<std::string> tree_of(std::wstring_view script) {
    const auto roots = parse_registry_script(script, kModule);
    if (!roots) return {"refused"};
    // Indexed by the numeric value of the parsed root, so the names must stand in the order of
    // that enum, and a root added there needs a name here.
    static const char* const kRootNames[] = {"HKCR", "HKCU", "HKLM", "HKU"};
    std::vector<std::string> lines;
    // A root gets no line of its own; only what lies inside it is listed. "hklm { C }" therefore
    // gives just "HKLM/C".
    for (const auto& root : *roots) dump(root.body, kRootNames[static_cast<int>(root.root)], lines);
    return lines;
}

struct Case {
    const char* what;
    std::wstring_view script;
    std::vector<std::string> tree;
};

TEST(RegistryScript, ParsesScriptsIntoTrees) {
    // Two inputs are worth tracing. In s '''' the outer apostrophes are the quotes and the inner
    // pair stands for one, so the value is a single apostrophe. In '%MODULE%%%' the first two
    // percent signs enclose the name and the remaining pair becomes one "%", giving the module
    // path followed by "%". The path shows one apostrophe where kModule holds two, because the
    // inserted text is still read as part of the quoted string.
    const Case cases[] = {
        {"nested keys, default and named values",
         L"HKCR { A = s 'a' { B { val V = s 'v' C = s 'c' } } D }",
         {"HKCR/A", "HKCR/A = a", "HKCR/A/B", "HKCR/A/B : V = v", "HKCR/A/B/C", "HKCR/A/B/C = c", "HKCR/D"}},
        {"every root, long and short, in any case",
         L"hkcr { A } HKEY_CURRENT_USER { B } hklm { C } HKEY_users { D }",
         {"HKCR/A", "HKCU/B", "HKLM/C", "HKU/D"}},
        {"braced, dotted and quoted names; keywords in any case",
         L"HKCR { {7743DA0A-7D60} { x.y.1 } 'Two words' = S 'v' noremove 'val' { VAL 'n m' = s '' } FORCEREMOVE F }",
         {"HKCR/{7743DA0A-7D60}", "HKCR/{7743DA0A-7D60}/x.y.1", "HKCR/Two words", "HKCR/Two words = v", "HKCR/!val",
          "HKCR/!val : n m = ", "HKCR/+F"}},
        {"doubled apostrophes",
         L"HKCR { 'O''Brien' = s 'it''s' { val 'a''b' = s '''' } }",
         {"HKCR/O'Brien", "HKCR/O'Brien = it's", "HKCR/O'Brien : a'b = '"}},
        {"DWORD values at their limits",
         L"HKCR { K { val Z = d '0' val H = d '0xFfFf' val M = d '4294967295' val X = d '0xFFFFFFFF' } }",
         {"HKCR/K", "HKCR/K : Z = #0", "HKCR/K : H = #65535", "HKCR/K : M = #4294967295", "HKCR/K : X = #4294967295"}},
        {"replacement in any case, %% and no rescan",
         L"HKCR { K = s '%Module%' { val P = s '100%%' val B = s '%MODULE%%%' } }",
         {"HKCR/K", "HKCR/K = C:\\it's\\x.dll", "HKCR/K : P = 100%", "HKCR/K : B = C:\\it's\\x.dll%"}},
        {"nothing at all", L" \r\n\t", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tree_of(c.script), c.tree);
    }
}

TEST(RegistryScript, RefusesMalformedScripts) {
    // Several entries sit just past a limit that the accepted cases touch: 0x100000000 is one more
    // than the largest DWORD, 0x has a prefix but no digits, and the "%" in '100%' is neither
    // doubled nor closed. Others put a valid piece where it isn't allowed, such as a default value
    // or NoRemove on a root, or a block after a named value.
    const std::wstring_view bad[] = {
        L"HKCR { A",
        L"HKCR { A { B }",
        L"HKCR { A } }",
        L"HKCR { A = }",
        L"HKCR { A = s }",
        L"HKCR { A = 'x' }",
        L"HKCR { A = b 'x' }",
        L"HKCR { A = s x }",
        L"HKCR { A = s 'x }",
        L"HKCR { A = d '12x' }",
        L"HKCR { A = d '' }",
        L"HKCR { A = d '0x100000000' }",
        L"HKCR { A = d '0x' }",
        L"HKCR { A = s '%NOPE%' }",
        L"HKCR { A = s '100%' }",
        L"HKXX { A }",
        L"HKCR A",
        L"HKCR = s 'x' { A }",
        L"NoRemove HKCR { A }",
        L"HKCR { NoRemove }",
        L"HKCR { NoRemove ForceRemove A }",
        L"HKCR { ForceRemove val V = s 'x' }",
        L"HKCR { val V }",
        L"HKCR { val = s 'x' }",
        L"HKCR { val V = s 'x' { A } }",
        L"HKCR { '' }",
        L"HKCR { {7743DA0A }",
        L"HKCR { A } trailing",
        L"HKCR { A } =",
        L"{",
        L"}",
        L"'",
        L"%",
        L"HKCR { ' }",
    };
    for (std::wstring_view script : bad) {
        SCOPED_TRACE(narrow(std::wstring(script)));
        EXPECT_FALSE(parse_registry_script(script, kModule));
    }
}

// Deep nesting is refused before it can exhaust the stack.
TEST(RegistryScript, NestingIsLimited) {
    // Builds a script with exactly depth pairs of braces, the root's own included: nested(3) is
    // "HKCR { K { K { } } }".
    auto nested = [](int depth) {
        std::wstring script = L"HKCR ";
        for (int i = 1; i < depth; ++i) script += L"{ K ";
        script += L"{ }";
        for (int i = 1; i < depth; ++i) script += L" }";
        return script;
    };
    // The limit itself must pass and one level more must fail, which pins the comparison against
    // an off-by-one error.
    EXPECT_TRUE(parse_registry_script(nested(platform::kMaxScriptDepth), kModule));
    EXPECT_FALSE(parse_registry_script(nested(platform::kMaxScriptDepth + 1), kModule));
    // A parser that noticed the depth only after recursing to the bottom could still pass the
    // previous check, but would risk running out of stack here.
    EXPECT_FALSE(parse_registry_script(nested(100000), kModule));
}

TEST(RegistryScript, ServerScriptParses) {
    // The path is joined by the compiler from adjacent literals, so TOLVEX_SOURCE_ROOT must be
    // defined as a string literal. Binary mode hands the parser the file's line endings unchanged.
    std::ifstream file(TOLVEX_SOURCE_ROOT "/idl/tolvexAPICOM.rgs", std::ios::binary);
    ASSERT_TRUE(file) << "idl/tolvexAPICOM.rgs not found";
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    const std::vector<std::string> tree = tree_of(std::wstring(text.begin(), text.end()));
    // Has to stop the test on failure, since front() on an empty vector is undefined.
    ASSERT_FALSE(tree.empty());
    EXPECT_NE(tree.front(), "refused");
    // The marks in this path are checked too: CLSID must be NoRemove, so that unregistering leaves
    // the shared key in place, and the class's own key must be ForceRemove.
    const std::string server = "HKCR/!CLSID/+{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}/InprocServer32";
    EXPECT_NE(std::find(tree.begin(), tree.end(), server + " = C:\\it's\\x.dll"), tree.end());
    EXPECT_NE(std::find(tree.begin(), tree.end(), server + " : ThreadingModel = Both"), tree.end());
}

}  // namespace
