// DllRegisterServer and DllUnregisterServer, each run against a sandboxed
// HKEY_CLASSES_ROOT of this process.

#include <windows.h>
#include <oleauto.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/registry_sandbox.h"
#include "tests/support/server_module.h"

namespace {

using test::ComPtr;

// Runs the server's registration exports and reads back the keys they leave in a registry root
// that belongs to the test. The fixture pairs the loaded server with a sandbox, and small helpers
// turn a key into a value, an existence flag or a subkey count for comparison. The tests follow
// registration through a full cycle, a repeat over a changed key, a write that the registry
// refuses, and a second copy of the server loaded from another folder. Expected paths come from
// the loaded module itself, so they hold wherever the build puts it.
constexpr wchar_t kClassKey[] = L"CLSID\\{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}";
constexpr wchar_t kTypeLibKey[] = L"TypeLib\\{5604E971-26DE-4920-99FB-C90A28DED886}\\1.0";

// The value of `name` (empty: the default value) of `key` below `root`, or
// nothing when the key or the value is missing.
std::optional<std::wstring> value_of(HKEY root, const std::wstring& key, const wchar_t* name = nullptr) {
    // The size passed is in bytes, 2048 for these 1024 characters; a longer value makes the read
    // fail and counts as missing.
    wchar_t data[1024];
    DWORD size = sizeof(data);
    DWORD type = 0;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_ANY, &type, data, &size) != ERROR_SUCCESS) return std::nullopt;
    // The read accepts every type, so a value of the wrong type is reported as such here instead
    // of looking like a missing one.
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << "key " << std::string(key.begin(), key.end());
    return std::wstring(data);
}

bool key_exists(HKEY root, const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// A missing key also gives 0, so a caller that expects an empty key has to check separately that
// it exists.
DWORD subkey_count(HKEY root, const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
    DWORD count = 0;
    RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(opened);
    return count;
}

// One loaded copy of the server and its two registration exports.
class Server {
public:
    // The handle is borrowed: whoever loaded the module must keep it loaded while this object is
    // in use, and free it afterwards.
    explicit Server(HMODULE module) : module_(module) {}
    HRESULT register_server() const { return call("DllRegisterServer"); }
    HRESULT unregister_server() const { return call("DllUnregisterServer"); }
    std::wstring path() const {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(module_, path, MAX_PATH);
        return path;
    }

private:
    HRESULT call(const char* name) const {
        auto function = test::export_of<HRESULT(STDAPICALLTYPE*)()>(module_, name);
        // A missing export becomes a failure code, so the test's S_OK check fails instead of the
        // program calling through null.
        return function ? function() : E_NOTIMPL;
    }
    HMODULE module_;
};

class RegistrationTest : public ::testing::Test {
protected:
    HKEY root() const { return sandbox_.root(); }
    // Members are destroyed in reverse order, so the sandbox is gone before the server wrapper;
    // each test gets a fresh sandbox.
    Server server_{test::ServerModule::get().handle()};
    test::RegistrySandbox sandbox_;
};

TEST_F(RegistrationTest, RegistersTheClassItsProgIdsAndTheTypeLibrary) {
    ASSERT_EQ(server_.register_server(), S_OK);
    const std::wstring clsid = L"{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}";
    const std::wstring cls = kClassKey;
    struct Expected {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    };
    // A null name means the key's default value. A missing key or value reads as nothing, which
    // differs from every expected string and so fails too.
    for (const Expected& e : {
             Expected{L"TolvexAPICOM.tolvexCOM.1", nullptr, L"tolvexCOM Class"},
             Expected{L"TolvexAPICOM.tolvexCOM.1\\CLSID", nullptr, clsid},
             Expected{L"TolvexAPICOM.tolvexCOM", nullptr, L"tolvexCOM Class"},
             Expected{L"TolvexAPICOM.tolvexCOM\\CLSID", nullptr, clsid},
             Expected{L"TolvexAPICOM.tolvexCOM\\CurVer", nullptr, L"TolvexAPICOM.tolvexCOM.1"},
             Expected{cls, nullptr, L"tolvexCOM Class"},
             Expected{cls + L"\\ProgID", nullptr, L"TolvexAPICOM.tolvexCOM.1"},
             Expected{cls + L"\\VersionIndependentProgID", nullptr, L"TolvexAPICOM.tolvexCOM"},
             Expected{cls + L"\\InprocServer32", nullptr, server_.path()},
             Expected{cls + L"\\InprocServer32", L"ThreadingModel", L"Both"},
             Expected{cls + L"\\TypeLib", nullptr, L"{5604E971-26DE-4920-99FB-C90A28DED886}"},
         }) {
        EXPECT_EQ(value_of(root(), e.key, e.name), e.value) << std::string(e.key.begin(), e.key.end());
    }
    EXPECT_TRUE(key_exists(root(), cls + L"\\Programmable"));
    // The five are ProgID, VersionIndependentProgID, InprocServer32, TypeLib and Programmable; a
    // sixth would be something this test does not know of.
    EXPECT_EQ(subkey_count(root(), cls), 5u);
    EXPECT_TRUE(key_exists(root(), kTypeLibKey));
    EXPECT_EQ(value_of(root(), std::wstring(kTypeLibKey) + L"\\0\\win64"), server_.path());
    EXPECT_TRUE(key_exists(root(), L"Interface\\{14E11529-2228-45B0-BF57-ABBA74271DCB}"));

    ComPtr<ITypeLib> library;
    // Loading by identifier and version goes through the registry, so this shows that the entries
    // work together and not just that they exist.
    EXPECT_EQ(LoadRegTypeLib(LIBID_TOLVEXAPICOMLib, 1, 0, 0, library.put()), S_OK);
    // The pointer is emptied so that the library is not held during unregistration and the
    // variable can receive the second load's result.
    library.reset();

    ASSERT_EQ(server_.unregister_server(), S_OK);
    // The CLSID parent is shared by all classes, so unregistering has to remove the class below it
    // and leave the parent.
    EXPECT_TRUE(key_exists(root(), L"CLSID"));
    EXPECT_EQ(subkey_count(root(), L"CLSID"), 0u);
    EXPECT_FALSE(key_exists(root(), L"TolvexAPICOM.tolvexCOM"));
    EXPECT_FALSE(key_exists(root(), L"TolvexAPICOM.tolvexCOM.1"));
    EXPECT_FALSE(key_exists(root(), kTypeLibKey));
    EXPECT_TRUE(FAILED(LoadRegTypeLib(LIBID_TOLVEXAPICOMLib, 1, 0, 0, library.put())));
}

TEST_F(RegistrationTest, RegisteringAgainReplacesTheClassKeyWhole) {
    ASSERT_EQ(server_.register_server(), S_OK);
    HKEY class_key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(root(), kClassKey, 0, KEY_SET_VALUE, &class_key), ERROR_SUCCESS);
    const wchar_t stray[] = L"stray";
    // The size counts bytes with the terminator: six characters of two bytes, 12 in all.
    RegSetValueExW(class_key, L"Added", 0, REG_SZ, reinterpret_cast<const BYTE*>(stray), sizeof(stray));
    RegCloseKey(class_key);

    ASSERT_EQ(server_.register_server(), S_OK);
    // Writing the same values over the old key would leave this one in place; its absence shows
    // that the key was deleted and made anew.
    EXPECT_EQ(value_of(root(), kClassKey, L"Added"), std::nullopt);
    EXPECT_EQ(subkey_count(root(), L"CLSID"), 1u);
    EXPECT_EQ(subkey_count(root(), kClassKey), 5u);
    EXPECT_EQ(server_.unregister_server(), S_OK);
}

TEST_F(RegistrationTest, ARefusedWriteLeavesNothingHalfWritten) {
    // Below a volatile key only volatile keys can be made, so the class key fails.
    HKEY clsid = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(root(), L"CLSID", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &clsid, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(clsid);
    // The exact code matters: it shows that the registry's own error is handed to the caller, and
    // that the failure is the one set up above.
    EXPECT_EQ(server_.register_server(), HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));
    EXPECT_FALSE(key_exists(root(), L"TolvexAPICOM.tolvexCOM"));
    EXPECT_FALSE(key_exists(root(), L"TolvexAPICOM.tolvexCOM.1"));
    // This key was there before the attempt, so undoing the attempt must not take it away.
    EXPECT_TRUE(key_exists(root(), L"CLSID"));
    EXPECT_FALSE(key_exists(root(), kTypeLibKey)) << "the type library is not registered after a failure";
}

// A copy of the server (with the SDK beside it) in a folder whose name has an apostrophe.
TEST_F(RegistrationTest, APathWithAnApostropheIsRegisteredAsItIs) {
    namespace fs = std::filesystem;
    const fs::path original(server_.path());
    const fs::path folder = original.parent_path() / L"O'Neil's cameras";
    // A run that stopped early may have left the folder behind, and the copies below fail when
    // their target exists.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(original, folder / L"tolvexAPICOM.dll");
    fs::copy_file(original.parent_path() / L"tolvexapi.dll", folder / L"tolvexapi.dll");
    // With this flag the search for the library's dependencies begins in its own folder, where the
    // SDK copy lies, and not in the program's.
    HMODULE copy = LoadLibraryExW((folder / L"tolvexAPICOM.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(copy, nullptr) << GetLastError();
    Server server(copy);
    // If the loader had handed back the copy already in use, the rest would only test the original
    // path again.
    ASSERT_NE(server.path(), original.wstring());

    ASSERT_EQ(server.register_server(), S_OK);
    EXPECT_EQ(value_of(root(), std::wstring(kClassKey) + L"\\InprocServer32"), server.path());
    EXPECT_NE(server.path().find(L"O'Neil's"), std::wstring::npos);
    EXPECT_EQ(server.unregister_server(), S_OK);
    // Windows does not let a mapped library file be deleted, so the copy is freed before its
    // folder is removed.
    FreeLibrary(copy);
    std::error_code ignored;
    // Taking an error code keeps a failed clean-up from throwing and turning a passed test into a
    // failure.
    fs::remove_all(folder, ignored);
}

}  // namespace
