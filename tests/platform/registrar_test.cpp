/*
 * Runs registry scripts against a throwaway registry and compares text listings of what they leave
 * behind. The fixture points the predefined roots at one scratch key; seed() lays down the
 * starting keys, run() applies a script, and contents() or everything() lists the outcome.
 * Expected and actual lines both go through joined(), so each comparison is between two sorted
 * strings. The redirection holds for the whole process, so it has to be lifted before the scratch
 * key can be deleted by its real path.
 */
#include "platform/registrar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

using namespace std::string_view_literals;
using platform::ScriptMode;
using platform::ScriptReplacement;

namespace {

constexpr ScriptMode Reg = ScriptMode::Register;
constexpr ScriptMode Unreg = ScriptMode::Unregister;

// The server's own script, carried by this test program as it is by the module.
std::string_view server_script() {
    // A null module means the running program. The resource stays mapped as long as the program is
    // loaded, so a view of it is enough, and since resource data need not end in a NUL the length
    // comes from SizeofResource. Without the resource the view is empty.
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), L"REGISTRY");
    if (!resource) return {};
    return {static_cast<const char*>(LockResource(LoadResource(nullptr, resource))), SizeofResource(nullptr, resource)};
}

std::wstring widen(std::string_view text) {
    // UTF-8 never turns into more UTF-16 units than it has bytes, so this size is enough and the
    // second resize trims it. Empty text makes the call return 0, which leaves an empty string.
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

std::string narrow(std::wstring_view text) {
    // One UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair takes four for its
    // two units, so three per unit always suffices.
    std::string out(text.size() * 3, '\0');
    out.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                   static_cast<int>(out.size()), nullptr, nullptr));
    return out;
}

// Sorted lines, one per key and one per value, joined by newlines:
//   Key\Sub                  a key
//   Key\Sub = text           its default value
//   Key\Sub : Name = text    a named value (a DWORD shows as #number)
std::string joined(std::vector<std::string> lines) {
    // Sorting makes the result independent of the order in which the registry enumerates, so tests
    // can write their expected lines in any order.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

// Appends the values of the key, then each subkey followed by all below it. An empty path stands
// for the starting key, whose children are written without a leading backslash.
void list(HKEY key, const std::wstring& path, std::vector<std::string>& lines) {
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Set again on every pass, because the call replaces the buffer's capacity with the length
        // of the name it found. A value that does not fit the buffers ends the loop like the end
        // of the list, so test data must stay within 255 characters of name and 4096 bytes of
        // data.
        DWORD name_length = std::size(name);
        DWORD type = 0;
        BYTE data[4096];
        DWORD size = sizeof data;
        if (RegEnumValueW(key, i, name, &name_length, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        std::wstring text;
        if (type == REG_DWORD) {
            text = L"#" + std::to_wstring(*reinterpret_cast<const DWORD*>(data));
        } else {
            // Every type other than REG_DWORD is shown as text. The stored size counts the closing
            // NUL, which is stripped below.
            text.assign(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') text.pop_back();
        }
        // The default value has an empty name and gives "A = a"; a named one gives "A : V = v".
        const std::wstring label = name_length ? L" : " + std::wstring{name, name_length} : L"";
        lines.push_back(narrow(path + label + L" = " + text));
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD name_length = std::size(name);
        if (RegEnumKeyExW(key, i, name, &name_length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring child = path.empty() ? name : path + L"\\" + name;
        // The key gets its line before it is opened, so it is listed even if it has no values or
        // cannot be read.
        lines.push_back(narrow(child));
        HKEY sub;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        list(sub, child, lines);
        RegCloseKey(sub);
    }
}

// Every predefined root the registrar knows is redirected into one scratch
// key, so that no test can reach the prefix's real registry.
class Registrar : public ::testing::Test {
protected:
    // The name is that of the subkey of the scratch key which stands in for the root.
    struct Redirect {
        HKEY root;
        const wchar_t* name;
    };
    static inline const Redirect kRedirects[] = {
        {HKEY_CLASSES_ROOT, L"HKCR"},
        {HKEY_CURRENT_USER, L"HKCU"},
        {HKEY_LOCAL_MACHINE, L"HKLM"},
        {HKEY_USERS, L"HKU"},
    };

    void SetUp() override {
        // Clears what an earlier process with the same id may have left. HKEY_CURRENT_USER still
        // means the real one at this point.
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &sandbox_, nullptr));
        for (const Redirect& redirect : kRedirects) {
            HKEY stand_in;
            // Created through the sandbox_ handle and not by path, since HKEY_CURRENT_USER itself
            // is redirected partway through this loop.
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(sandbox_, redirect.name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                     &stand_in, nullptr));
            ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(redirect.root, stand_in)) << narrow(redirect.name);
            if (redirect.root == HKEY_CLASSES_ROOT)
                classes_ = stand_in;
            else
                RegCloseKey(stand_in);
        }
    }

    void TearDown() override {
        // A null key restores the real root. This must come before the RegDeleteTreeW below, which
        // would otherwise look for path_ inside the redirected HKEY_CURRENT_USER and leave the
        // scratch key behind.
        for (const Redirect& redirect : kRedirects) RegOverridePredefKey(redirect.root, nullptr);
        if (classes_) RegCloseKey(classes_);
        if (sandbox_) RegCloseKey(sandbox_);
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }

    // The module path is put inside quoted script strings, so its apostrophe is passed doubled and
    // ends up single, as C:\it's 100%\x.dll. Its percent sign shows that replaced text is not
    // scanned again.
    HRESULT run(std::string_view script, ScriptMode mode, std::wstring_view module = L"C:\\it''s 100%\\x.dll") {
        const ScriptReplacement replacements[] = {{L"MODULE", module}};
        return platform::run_registry_script(script, replacements, mode);
    }

    // What the redirected HKEY_CLASSES_ROOT holds, in the form of joined().
    std::string contents() const {
        std::vector<std::string> lines;
        list(classes_, L"", lines);
        return joined(std::move(lines));
    }

    // Starts one level higher than contents(), so lines begin with the name of the root, as in
    // HKCR\R1, and a key written under the wrong root shows up.
    std::string everything() const {
        std::vector<std::string> lines;
        list(sandbox_, L"", lines);
        return joined(std::move(lines));
    }

    // Writes lines of the form contents() gives under the redirected HKCR.
    void seed(std::initializer_list<std::string_view> lines) {
        for (std::string_view line : lines) {
            // In "A : old = o" the colon mark is found at 1 and the equals mark at 7, so the path
            // is "A", the name is the 3 characters from 4, "old", and the data starts at 10. A
            // line with neither mark is all path and only creates the key; parent keys are created
            // along with it.
            const size_t equals = line.find(" = ");
            const size_t colon = line.find(" : ");
            const std::wstring path = widen(line.substr(0, std::min(equals, colon)));
            HKEY key;
            ASSERT_EQ(ERROR_SUCCESS,
                      RegCreateKeyExW(classes_, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
            if (equals != std::string_view::npos) {
                const std::wstring name = colon < equals ? widen(line.substr(colon + 3, equals - colon - 3)) : L"";
                const std::wstring data = widen(line.substr(equals + 3));
                // Writes strings only, so a "#42" would be stored as text and not as a DWORD. The
                // size includes the closing NUL.
                RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                               static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
            }
            RegCloseKey(key);
        }
    }

    // The process id keeps runs going on at the same time out of each other's keys.
    const std::wstring path_ = L"Software\\TolvexRegistrarTest." + std::to_wstring(GetCurrentProcessId());
    HKEY sandbox_ = nullptr;
    HKEY classes_ = nullptr;
};

// before is written out by seed() and after is compared with contents(), both in the line form
// described at joined(). after has to name every key and value left, including parent keys.
struct Case {
    const char* what;
    std::initializer_list<std::string_view> before;
    std::string_view script;
    ScriptMode mode;
    std::initializer_list<std::string> after;
};

// In '%MODULE%%%' the first two percent signs enclose the name and the remaining pair stands for
// one, so a single % follows the path. The last row needs the sv suffix: a view made from a plain
// literal would stop at the NUL and never include the text after it.
const Case kCases[] = {
    {"nested keys with default and named values",
     {},
     "HKCR { A = s 'a' { B { val V = s 'v' C = s 'c' } } D }",
     Reg,
     {"A", "A = a", "A\\B", "A\\B : V = v", "A\\B\\C", "A\\B\\C = c", "D"}},
    {"braced, dotted and quoted names; keywords in any case",
     {},
     "hkey_classes_root { {7743DA0A-7D60-4FBB-B55C-DE88376F9B55} { x.y.1 } 'Two words' = S 'v'\n"
     "  noremove 'val' { VAL 'n m' = s '' } }",
     Reg,
     {"{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}", "{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}\\x.y.1", "Two words",
      "Two words = v", "val", "val : n m = "}},
    {"doubled apostrophes stand for one",
     {},
     "HKCR { 'O''Brien' = s 'it''s ''quoted''' { val 'a''b' = s '''' } }",
     Reg,
     {"O'Brien", "O'Brien = it's 'quoted'", "O'Brien : a'b = '"}},
    {"DWORD values, decimal and hex",
     {},
     "HKCR { K { val Dec = d '42' val Hex = d '0xFfFf' val Max = d '4294967295' } }",
     Reg,
     {"K", "K : Dec = #42", "K : Hex = #65535", "K : Max = #4294967295"}},
    {"replacement in any case, %% and a value that is not rescanned",
     {},
     "HKCR { K = s '%Module%' { val Pct = s '100%%' val Both = s '%MODULE%%%' } }",
     Reg,
     {"K", "K = C:\\it's 100%\\x.dll", "K : Pct = 100%", "K : Both = C:\\it's 100%\\x.dll%"}},
    {"registering opens an existing key and leaves what it holds",
     {"A : old = o", "A\\Old"},
     "HKCR { A = s 'new' { val V = s 'v' } }",
     Reg,
     {"A", "A : old = o", "A = new", "A : V = v", "A\\Old"}},
    {"ForceRemove replaces the key whole",
     {"A : old = o", "A\\Old"},
     "HKCR { ForceRemove A = s 'new' { B } }",
     Reg,
     {"A", "A = new", "A\\B"}},
    {"NoRemove makes no difference to registering",
     {"A : old = o"},
     "HKCR { NoRemove A = s 'a' { B } }",
     Reg,
     {"A", "A : old = o", "A = a", "A\\B"}},
    {"unregistering deletes each named key with all below it",
     {"A = a", "A : x = 1", "A\\Deep\\Er", "F\\G", "Other"},
     "HKCR { A { B } Missing ForceRemove F }",
     Unreg,
     {"Other"}},
    {"NoRemove keeps the key and its default, removes what it names",
     {"P = keep", "P : V = v", "P : W = w", "P\\Q\\R", "P\\S"},
     "HKCR { NoRemove P = s 'keep' { Q val V = s 'v' NoRemove S { T } NoRemove Absent { X } } }",
     Unreg,
     {"P", "P = keep", "P : W = w", "P\\S"}},
    {"an empty script does nothing", {}, " \r\n\t", Reg, {}},
    {"the text ends at a NUL", {}, "HKCR { A }\0garbage"sv, Reg, {"A"}},
};

TEST_F(Registrar, RunsScripts) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // With a null subkey this empties the key but keeps the key itself, so classes_ stays
        // usable and each row starts from nothing.
        RegDeleteTreeW(classes_, nullptr);
        seed(c.before);
        EXPECT_EQ(S_OK, run(c.script, c.mode));
        EXPECT_EQ(joined(c.after), contents());
    }
}

TEST_F(Registrar, RootNamesLeadToTheirKeys) {
    // Each root is named once in its short and once in its long form, and both blocks must end up
    // under the same key.
    ASSERT_EQ(S_OK, run("HKCR { R1 } HKEY_CLASSES_ROOT { R2 } HKCU { U1 } HKEY_CURRENT_USER { U2 }\n"
                        "HKLM { M1 } HKEY_LOCAL_MACHINE { M2 } HKU { S1 } HKEY_USERS { S2 }",
                        Reg));
    EXPECT_EQ(joined({"HKCR", "HKCR\\R1", "HKCR\\R2", "HKCU", "HKCU\\U1", "HKCU\\U2", "HKLM", "HKLM\\M1", "HKLM\\M2",
                      "HKU", "HKU\\S1", "HKU\\S2"}),
              everything());
}

// Each bad script follows a good part; since the whole script is parsed
// before anything is applied, that part must not be written either.
TEST_F(Registrar, MalformedScriptsChangeNothing) {
    // Each entry breaks one rule of the syntax. Among the less obvious ones, 0x100000000 is one
    // more than a DWORD can hold, NOPE is not among the replacements run() passes, and the percent
    // sign in '100%' is neither doubled nor closed.
    const std::string_view bad[] = {
        "HKCR { A",
        "HKCR { A { B }",
        "HKCR { A } }",
        "HKCR { A = }",
        "HKCR { A = s }",
        "HKCR { A = 'x' }",
        "HKCR { A = b 'x' }",
        "HKCR { A = s x }",
        "HKCR { A = s 'x }",
        "HKCR { A = d '12x' }",
        "HKCR { A = d '0x100000000' }",
        "HKCR { A = d '' }",
        "HKCR { A = s '%NOPE%' }",
        "HKCR { A = s '100%' }",
        "HKXX { A }",
        "HKCR A",
        "HKCR = s 'x' { A }",
        "NoRemove HKCR { A }",
        "HKCR { NoRemove }",
        "HKCR { NoRemove ForceRemove A }",
        "HKCR { ForceRemove val V = s 'x' }",
        "HKCR { val V }",
        "HKCR { val = s 'x' }",
        "HKCR { val V = s 'x' { A } }",
        "HKCR { '' }",
        "HKCR { {7743DA0A }",
        "HKCR { A } trailing",
        "HKCR { A } =",
    };
    for (std::string_view tail : bad) {
        SCOPED_TRACE(std::string{tail});
        const std::string script = "HKCR { Before = s 'b' }\n" + std::string{tail};
        RegDeleteTreeW(classes_, nullptr);
        EXPECT_EQ(DISP_E_EXCEPTION, run(script, Reg));
        EXPECT_EQ("", contents());
        // Puts in place what the good part would delete when unregistering, so that a script
        // applied before its error was found would show as a missing key.
        seed({"Before = b"});
        EXPECT_EQ(DISP_E_EXCEPTION, run(script, Unreg));
        EXPECT_EQ("Before\nBefore = b", contents());
    }
}

TEST_F(Registrar, ScriptIsReadInTheAnsiCodePage) {
    // The test byte E9 is é in code page 1252 but may be something else in another, so the
    // expected text holds only there.
    if (GetACP() != 1252) GTEST_SKIP() << "written for code page 1252; this prefix uses " << GetACP();
    ASSERT_EQ(S_OK, run("HKCR { K = s '\xE9' }", Reg));
    // The stored é comes back through narrow() as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ("K\nK = \xC3\xA9", contents());
}

TEST_F(Registrar, ServerScriptRegistersAgainAndUnregisters) {
    // Another class under CLSID, to show that neither registering nor unregistering touches keys
    // the script does not name.
    seed({"CLSID\\{00000000-0000-0000-0000-000000000001}"});
    const std::wstring_view module = L"C:\\O''Neil\\tolvexAPICOM.dll";
    ASSERT_EQ(S_OK, run(server_script(), Reg, module));
    const std::string registered = contents();
    const std::string cls = "CLSID\\{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}";
    EXPECT_EQ(joined({
                  "CLSID",
                  "CLSID\\{00000000-0000-0000-0000-000000000001}",
                  cls,
                  cls + " = tolvexCOM Class",
                  cls + "\\InprocServer32",
                  cls + "\\InprocServer32 = C:\\O'Neil\\tolvexAPICOM.dll",
                  cls + "\\InprocServer32 : ThreadingModel = Both",
                  cls + "\\ProgID",
                  cls + "\\ProgID = TolvexAPICOM.tolvexCOM.1",
                  cls + "\\Programmable",
                  cls + "\\TypeLib",
                  cls + "\\TypeLib = {5604E971-26DE-4920-99FB-C90A28DED886}",
                  cls + "\\VersionIndependentProgID",
                  cls + "\\VersionIndependentProgID = TolvexAPICOM.tolvexCOM",
                  "TolvexAPICOM.tolvexCOM",
                  "TolvexAPICOM.tolvexCOM = tolvexCOM Class",
                  "TolvexAPICOM.tolvexCOM\\CLSID",
                  "TolvexAPICOM.tolvexCOM\\CLSID = {7743DA0A-7D60-4FBB-B55C-DE88376F9B55}",
                  "TolvexAPICOM.tolvexCOM\\CurVer",
                  "TolvexAPICOM.tolvexCOM\\CurVer = TolvexAPICOM.tolvexCOM.1",
                  "TolvexAPICOM.tolvexCOM.1",
                  "TolvexAPICOM.tolvexCOM.1 = tolvexCOM Class",
                  "TolvexAPICOM.tolvexCOM.1\\CLSID",
                  "TolvexAPICOM.tolvexCOM.1\\CLSID = {7743DA0A-7D60-4FBB-B55C-DE88376F9B55}",
              }),
              registered);

    // What someone added under the class key goes with the next registration.
    seed({cls + " : Extra = x", cls + "\\Programmable\\Extra", cls + "\\Extra"});
    // The second run has to give exactly the first listing, so the keys added by seed() must be
    // gone and not merely joined by the script's own.
    ASSERT_EQ(S_OK, run(server_script(), Reg, module));
    EXPECT_EQ(registered, contents());

    ASSERT_EQ(S_OK, run(server_script(), Unreg, module));
    // CLSID stays along with the other class below it, while the script's class and both ProgID
    // keys are gone.
    EXPECT_EQ("CLSID\nCLSID\\{00000000-0000-0000-0000-000000000001}", contents());
    // Unregistering with nothing left to remove still succeeds.
    EXPECT_EQ(S_OK, run(server_script(), Unreg, module));
}

// A key below a volatile one must be volatile too, so writing the class key
// under a volatile CLSID is refused after the ProgID keys went in.
TEST_F(Registrar, RefusedWriteUndoesWhatTheRootWrote) {
    HKEY clsid;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(classes_, L"CLSID", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                             nullptr, &clsid, nullptr));
    HKEY probe = nullptr;
    // Confirms first that the platform refuses such a key at all; without that refusal the script
    // would succeed and the checks below would fail for an unrelated reason.
    ASSERT_EQ(ERROR_CHILD_MUST_BE_VOLATILE,
              RegCreateKeyExW(clsid, L"probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &probe, nullptr))
        << "this platform does not refuse a lasting key below a volatile one";
    RegCloseKey(clsid);
    seed({"Unrelated"});

    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE), run(server_script(), Reg));
    // CLSID was there before the script and stays, as does Unrelated; the ProgID keys written
    // ahead of the refusal must have been taken out again.
    EXPECT_EQ("CLSID\nUnrelated", contents());
}

}  // namespace
