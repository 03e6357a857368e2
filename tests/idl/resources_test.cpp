// The six resources of the server module, read back from the built file.

#include "resource.h"
#include "server_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using idl_test::Narrow;

namespace {

// The registry script as the registrar expects it, byte for byte.
constexpr char kRegistryScript[] = R"(HKCR
{
	TolvexAPICOM.tolvexCOM.1 = s 'tolvexCOM Class'
	{
		CLSID = s '{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}'
	}
	TolvexAPICOM.tolvexCOM = s 'tolvexCOM Class'
	{
		CLSID = s '{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}'
		CurVer = s 'TolvexAPICOM.tolvexCOM.1'
	}
	NoRemove CLSID
	{
		ForceRemove {7743DA0A-7D60-4FBB-B55C-DE88376F9B55} = s 'tolvexCOM Class'
		{
			ProgID = s 'TolvexAPICOM.tolvexCOM.1'
			VersionIndependentProgID = s 'TolvexAPICOM.tolvexCOM'
			ForceRemove Programmable
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Both'
			}
			TypeLib = s '{5604E971-26DE-4920-99FB-C90A28DED886}'
		}
	}
}
)";

// Maps the module once for the whole suite and gives the tests two ways to look at it: Ids lists
// which resources of a type exist, Bytes copies one out. The tests share the handle and only read
// through it.
class ModuleResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Mapped as data: the resource functions work, but DllMain does not run and imports are
        // not resolved, so nothing of the server is started.
        module_ = LoadLibraryExW(idl_test::ServerModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() {
        // The handle is null if loading failed, and then there is nothing to release.
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp skips the test's body, so no test runs its lookups with a null
        // module.
        ASSERT_NE(module_, nullptr) << Narrow(idl_test::ServerModulePath().c_str()) << ": error " << GetLastError();
    }

    // The bytes of one resource; empty when there is none.
    static std::string Bytes(const wchar_t* type, WORD id) {
        // Note the order: FindResourceW takes the name before the type, Bytes the type before the
        // name.
        HRSRC info = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
        if (!info) return {};
        HGLOBAL data = LoadResource(module_, info);
        const char* bytes = static_cast<const char*>(LockResource(data));
        // The memory belongs to the module and is not freed here. The copy is made by length, so
        // zero bytes inside the resource are kept.
        return bytes ? std::string(bytes, SizeofResource(module_, info)) : std::string();
    }

    // The identifiers under which the module holds resources of one type.
    static std::vector<WORD> Ids(const wchar_t* type) {
        std::vector<WORD> ids;
        // The callback must be a plain function, so the lambda captures nothing and gets the
        // vector through the LONG_PTR argument. With no resource of the type it is not called, and
        // the list stays empty.
        EnumResourceNamesW(
            module_, type,
            [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
                // A resource named by a string has no number. It is recorded as 0xFFFF, so that it
                // makes a comparison with the expected numbers fail and does not go unnoticed.
                reinterpret_cast<std::vector<WORD>*>(param)->push_back(
                    IS_INTRESOURCE(name) ? LOWORD(reinterpret_cast<ULONG_PTR>(name)) : 0xFFFF);
                // TRUE asks for the next resource; FALSE would end the list after the first.
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&ids));
        return ids;
    }

    static inline HMODULE module_ = nullptr;
};

TEST_F(ModuleResources, RegistryScriptIsThePlainTextScript) {
    EXPECT_EQ(IDR_TOLVEXCOM, 102);
    EXPECT_EQ(Ids(L"REGISTRY"), std::vector<WORD>{102});
    // The lengths must match too, so a terminating zero stored with the script, or line ends with
    // carriage returns, would fail.
    EXPECT_EQ(Bytes(L"REGISTRY", IDR_TOLVEXCOM), kRegistryScript);
}

TEST_F(ModuleResources, TypeLibraryIsResourceOne) {
    // LoadTypeLib, given a module's path, takes the first type library in it, so there must be
    // exactly this one.
    EXPECT_EQ(Ids(L"TYPELIB"), std::vector<WORD>{1});
    const std::string tlb = Bytes(L"TYPELIB", 1);
    EXPECT_EQ(tlb.substr(0, 4), "MSFT") << "a type library in the platform's file format";
}

TEST_F(ModuleResources, ProjectNameString) {
    wchar_t text[64] = {};
    // LoadStringW returns the length without the terminator: "tolvexAPICOM2" has 13 characters.
    EXPECT_EQ(LoadStringW(module_, IDS_PROJNAME, text, 64), 13);
    EXPECT_STREQ(text, L"tolvexAPICOM2");
}

TEST_F(ModuleResources, VersionInformation) {
    const std::wstring path = idl_test::ServerModulePath();
    DWORD handle = 0;
    // These functions work from the path and not from module_. A size of 0 means that the file has
    // no version information.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    // 16 is the ordinal of the version resource type.
    EXPECT_EQ(Ids(MAKEINTRESOURCEW(16)), std::vector<WORD>{VS_VERSION_INFO});

    void* value = nullptr;
    UINT length = 0;
    // The pointer returned leads into block, so it is good for as long as block lives. The path
    // "\\" is the root, which holds the fixed part.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two 16-bit parts, the high one first: 0x00020001 is 2 and 1, 0x000000C0 is
    // 0 and 192. Together they spell the 2, 1, 0, 192 of the strings below.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);  // 2.1
    EXPECT_EQ(fixed->dwFileVersionLS, 0x000000C0u);  // 0.192
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00020001u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x000000C0u);
    EXPECT_EQ(fixed->dwFileType, DWORD{VFT_DLL});

    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    // One language and code page pair takes two 16-bit words.
    ASSERT_EQ(length, 4u) << "one language";
    const WORD* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);

    const struct {
        const wchar_t* key;
        const wchar_t* expected;  // null: only its presence is checked
    } strings[] = {
        {L"FileVersion", L"2, 1, 0, 192"},  {L"ProductVersion", L"2, 1, 0, 192"},
        {L"InternalName", L"tolvexAPICOM"}, {L"OriginalFilename", L"tolvexAPICOM2.DLL"},
        {L"FileDescription", nullptr},      {L"ProductName", nullptr},
    };
    for (const auto& s : strings) {
        // The block is named after the translation pair in hexadecimal: language 0409 and code
        // page 04B0, which is 1200. A different pair above would need a different name here.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + s.key;
        wchar_t* text = nullptr;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
            << Narrow(s.key);
        // Where no exact text is given, the string must still contain "tolvexAPICOM".
        if (s.expected)
            EXPECT_STREQ(text, s.expected) << Narrow(s.key);
        else
            EXPECT_NE(std::wstring(text).find(L"tolvexAPICOM"), std::wstring::npos) << Narrow(s.key);
    }
}

TEST_F(ModuleResources, ManifestIsAnEmptyAssembly) {
    // 2 is the number conventionally used for the manifest of a DLL; that of a program is 1.
    EXPECT_EQ(Ids(RT_MANIFEST), std::vector<WORD>{2});
    const std::string manifest = Bytes(RT_MANIFEST, 2);
    EXPECT_NE(manifest.find("<assembly"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("manifestVersion=\"1.0\""), std::string::npos) << manifest;
    // With no dependency listed, loading the module does not require any side-by-side assembly to
    // be installed.
    EXPECT_EQ(manifest.find("<dependency"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("<assemblyIdentity"), std::string::npos) << manifest;

    // The activation context that the module creates at load comes from this
    // resource; the loader must accept it.
    const std::wstring path = idl_test::ServerModulePath();
    ACTCTXW request = {};
    request.cbSize = sizeof(request);
    // Without this flag lpResourceName would be ignored. lpSource then names the module that holds
    // the resource, and path has to live until the call is made.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(2);
    HANDLE context = CreateActCtxW(&request);
    // A failure is reported as INVALID_HANDLE_VALUE and not as null, hence also the test before
    // the release.
    EXPECT_NE(context, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    if (context != INVALID_HANDLE_VALUE) ReleaseActCtx(context);
}

// Reads a DLGTEMPLATEEX and its items, as the dialog manager would.
class DialogReader {
public:
    // Keeps pointers into the string and no copy, so the string must outlive the reader.
    explicit DialogReader(const std::string& bytes)
        : begin_(bytes.data()), p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    template <class T>
    T Read() {
        // A read past the end gives zero but still moves on, so a test can read straight through
        // and ask Overrun once at the end. memcpy is used because a field need not be aligned for
        // its type.
        T value{};
        if (p_ + sizeof(T) <= end_) std::memcpy(&value, p_, sizeof(T));
        p_ += sizeof(T);
        return value;
    }
    // A name or ordinal field: 0 (none), 0xFFFF + ordinal, or a string.
    std::string Field() {
        // Example: the words FFFF 0080 give "#128", a single 0 gives an empty string, and any
        // other first word is already the first character of the text.
        const WORD first = Read<WORD>();
        if (first == 0) return "";
        if (first == 0xFFFF) return "#" + std::to_string(Read<WORD>());
        std::string text(1, static_cast<char>(first));
        // Stops at the terminating zero or at the end of the data, so text without a terminator
        // cannot loop on.
        for (WORD c; (c = Read<WORD>()) != 0 && p_ < end_;) text += static_cast<char>(c);
        return text;
    }
    std::string String() { return Field(); }
    void Skip(size_t bytes) { p_ += bytes; }
    // Items start on DWORD boundaries of the template.
    void AlignDword() { p_ += (4 - (p_ - begin_) % 4) % 4; }
    // Standing exactly at the end is no overrun: that is where a complete read finishes.
    bool Overrun() const { return p_ > end_; }

private:
    // Kept because alignment counts from the start of the template and not from the memory
    // address: at offset 30 two bytes are skipped, at 32 none.
    const char* begin_;
    const char* p_;
    const char* end_;
};

// The fields have no names in the data, so the reads must follow the template's order exactly; one
// missed or of the wrong width shifts all that come after it.
TEST_F(ModuleResources, UnusedDialogTemplate) {
    const std::string bytes = Bytes(RT_DIALOG, IDD_TOLVEX_DIALOG);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(IDD_TOLVEX_DIALOG, 9);
    DialogReader r(bytes);
    ASSERT_EQ(r.Read<WORD>(), 1) << "dlgVer";
    ASSERT_EQ(r.Read<WORD>(), 0xFFFF) << "an extended template";
    r.Read<DWORD>();  // help ID
    r.Read<DWORD>();  // extended style
    const DWORD style = r.Read<DWORD>();
    const WORD items = r.Read<WORD>();
    // The declarators are evaluated from left to right, which matches the order in the template;
    // arguments of a single call would have no such order.
    const short x = r.Read<short>(), y = r.Read<short>(), cx = r.Read<short>(), cy = r.Read<short>();
    EXPECT_EQ(r.Field(), "") << "menu";
    EXPECT_EQ(r.Field(), "") << "window class";
    EXPECT_EQ(r.String(), "Dialog");
    // The font fields exist only with this style. Without them the reads below would take the
    // first control for a font.
    ASSERT_TRUE(style & DS_SETFONT);
    EXPECT_EQ(r.Read<WORD>(), 8) << "point size";
    r.Read<WORD>();  // weight
    r.Read<BYTE>();  // italic
    r.Read<BYTE>();  // charset
    EXPECT_EQ(r.String(), "MS Shell Dlg");
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(cx, 186);
    EXPECT_EQ(cy, 90);

    std::vector<std::string> controls;
    for (WORD i = 0; i < items; ++i) {
        // Padding comes before each item, the first included, as the text ahead of it can end
        // between boundaries.
        r.AlignDword();
        r.Read<DWORD>();  // help ID
        r.Read<DWORD>();  // extended style
        const DWORD itemStyle = r.Read<DWORD>();
        r.Skip(4 * sizeof(short));  // position and size
        const DWORD id = r.Read<DWORD>();
        const std::string cls = r.Field();
        const std::string text = r.Field();
        // The count is read first, which moves past it, and then that many bytes are skipped.
        r.Skip(r.Read<WORD>());  // creation data
        // The low four bits of the style hold the kind of button; the others are flags that do not
        // matter here.
        const bool push = (itemStyle & 0x0F) == BS_PUSHBUTTON || (itemStyle & 0x0F) == BS_DEFPUSHBUTTON;
        controls.push_back(std::to_string(id) + " " + cls + " " + text + (push ? " push" : ""));
    }
    // Makes sure that none of the values above was a zero supplied for data beyond the end.
    EXPECT_FALSE(r.Overrun());
    // Class ordinal 0x80 is the button class.
    EXPECT_EQ(controls, (std::vector<std::string>{"1 #128 OK push", "2 #128 Cancel push"}));
}

}  // namespace
