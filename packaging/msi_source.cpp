// Writes the installer package's source (WiX XML, for wixl) from a list of
// features, each a staged folder whose files it installs at the same paths
// in the install folder. A DLL that carries registry scripts gets its class
// rows from them, read by the registrar's own parser with %MODULE% as the
// installed file, and its type library rows from the library it carries, as
// RegisterTypeLib writes them; so the package and each module's own
// registration cannot drift apart.
//
//   msi_source LIST OUTPUT.wxs [VERSION]
//
// LIST, one entry a line (fields separated by tabs):
//   product  NAME  MANUFACTURER  UPGRADE-CODE
//   version  FILE          the product version is FILE's version resource
//   feature  ID  required|optional  TITLE  DESCRIPTION  FOLDER
// FOLDER and the paths of the command line are Unix paths (wixl reads the
// files; this program, under Wine, opens them through drive Z:).
// VERSION, when given, replaces the version resource's (for tests).

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/registrar.h"

namespace {

using platform::ComPtr;

struct Failure {
    std::wstring message;
};
[[noreturn]] void fail(std::wstring message) { throw Failure{std::move(message)}; }

std::wstring widen(std::string_view text) {
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        static_cast<int>(wide.size()));
    return wide;
}

std::string narrow(std::wstring_view text) {
    std::string out(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                        static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

// A Unix path as this program (under Wine) opens it.
std::wstring windows_path(const std::wstring& unix_path) {
    std::wstring path = L"Z:" + unix_path;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::wstring xml(std::wstring_view text) {
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Text for a formatted column: brackets would otherwise name properties.
std::wstring formatted_literal(std::wstring_view text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'[') out += L"[\\[]";
        else if (c == L']') out += L"[\\]]";
        else out += c;
    }
    return out;
}

std::wstring guid_text(const GUID& guid) {
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

// Two 64-bit FNV-1a hashes of a text, with different offsets.
std::pair<unsigned long long, unsigned long long> hashes(std::wstring_view key) {
    unsigned long long a = 14695981039346656037ull, b = 0x84222325cbf29ce4ull;
    for (wchar_t c : key) {
        a = (a ^ c) * 1099511628211ull;
        b = (b ^ c) * 1099511628211ull;
    }
    return {a, b};
}

// An identifier for the package's tables that follows from the installed
// path, so that a file keeps its component from one version to the next:
// the name's letters, digits and dots, and a hash of the whole path.
std::wstring identifier(std::wstring_view prefix, std::wstring_view path) {
    std::wstring id(prefix);
    for (wchar_t c : path.substr(path.find_last_of(L'/') + 1).substr(0, 40))
        id += (iswalnum(c) && c < 128) || c == L'.' ? c : L'_';
    wchar_t hash[12];
    swprintf(hash, 12, L"_%08x", static_cast<unsigned>(hashes(path).first));
    return id + hash;
}

// ---- The list ---------------------------------------------------------------

struct Feature {
    std::wstring id, title, description, folder;
    bool required = false;
};

struct Entry {
    std::wstring feature, destination, source;
    bool registered = false;
    bool twin = false;  // has a 32-bit component for the other registry view
    std::wstring file_id, component_id, directory_id;
};

struct Product {
    std::wstring name, manufacturer, upgrade_code, version_file, version;
    std::vector<Feature> features;
    std::vector<Entry> files;
};

std::vector<std::wstring> fields_of(const std::wstring& line) {
    std::vector<std::wstring> fields;
    std::wstringstream stream(line);
    for (std::wstring field; std::getline(stream, field, L'\t');) fields.push_back(field);
    return fields;
}

Product read_list(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(windows_path(path)));
    if (!in) fail(L"cannot read " + path);
    Product product;
    for (std::string raw; std::getline(in, raw);) {
        const std::wstring line = widen(raw);
        if (line.empty() || line[0] == L'#') continue;
        const std::vector<std::wstring> f = fields_of(line);
        if (f[0] == L"product" && f.size() == 4) {
            product.name = f[1], product.manufacturer = f[2], product.upgrade_code = f[3];
        } else if (f[0] == L"version" && f.size() == 2) {
            product.version_file = f[1];
        } else if (f[0] == L"feature" && f.size() == 6) {
            product.features.push_back({f[1], f[3], f[4], f[5], f[2] == L"required"});
        } else {
            fail(L"bad line in " + path + L": " + line);
        }
    }
    if (product.name.empty() || product.version_file.empty() || product.features.empty()) fail(L"incomplete list");
    return product;
}

std::vector<std::string> registry_scripts(const std::wstring& source);

// Each feature's files, in the order of their paths, the same at every build.
void read_folders(Product& product) {
    for (const Feature& feature : product.features) {
        const std::filesystem::path root(windows_path(feature.folder));
        std::error_code error;
        std::vector<std::wstring> files;
        for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file()) files.push_back(it->path().lexically_relative(root).generic_wstring());
        if (error || files.empty()) fail(L"no files in " + feature.folder);
        std::sort(files.begin(), files.end());
        for (const std::wstring& file : files) {
            Entry entry{feature.id, file, feature.folder + L"/" + file, false, false, {}, {}, {}};
            const std::wstring extension = std::filesystem::path(file).extension().wstring();
            entry.registered = _wcsicmp(extension.c_str(), L".dll") == 0 && !registry_scripts(entry.source).empty();
            product.files.push_back(std::move(entry));
        }
    }
}

// The first three fields of FILE's version resource and its fourth, as
// "a.b.c.d" (Windows Installer compares only the first three).
std::wstring version_of(const std::wstring& file) {
    const std::wstring path = windows_path(file);
    DWORD ignored = 0;
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    if (block.empty() || !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) || size < sizeof *fixed)
        fail(L"no version resource in " + file);
    return std::to_wstring(HIWORD(fixed->dwProductVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwProductVersionMS)) +
           L"." + std::to_wstring(HIWORD(fixed->dwProductVersionLS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwProductVersionLS));
}

// A GUID that follows from `key` alone: the product code from the version
// (the same package rebuilt is the same product, a new version a new product
// that replaces it), a folder's component from the product.
std::wstring derived_guid(const std::wstring& key) {
    const auto [a, b] = hashes(key);
    GUID guid;
    guid.Data1 = static_cast<unsigned long>(a >> 32);
    guid.Data2 = static_cast<unsigned short>(a >> 16);
    guid.Data3 = static_cast<unsigned short>((a & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<unsigned char>(b >> (8 * i));
    guid.Data4[0] = (guid.Data4[0] & 0x3F) | 0x80;
    return guid_text(guid);
}

// ---- Registry rows ----------------------------------------------------------

struct Row {
    std::wstring root, key, name, value;  // name "*": the key alone, made and removed with the component
};

const wchar_t* root_name(platform::ScriptRoot root) {
    switch (root) {
    case platform::ScriptRoot::ClassesRoot: return L"HKCR";
    case platform::ScriptRoot::CurrentUser: return L"HKCU";
    case platform::ScriptRoot::LocalMachine: return L"HKLM";
    case platform::ScriptRoot::Users: return L"HKU";
    }
    return L"HKCR";
}

std::wstring value_text(const platform::ScriptValue& value) {
    // A formatted DWORD is "#n".
    if (value.type == platform::ScriptValueType::Dword) return L"#" + std::to_wstring(value.number);
    return value.text;
}

// Every value the script sets; a key that holds nothing is written as a key
// (a NoRemove key is one that exists anyway). Uninstalling removes the
// values, and the keys that they leave empty.
void script_rows(const std::wstring& root, const platform::ScriptKey& key, const std::wstring& path,
                 std::vector<Row>& rows) {
    if (key.default_value) rows.push_back({root, path, L"", value_text(*key.default_value)});
    for (const platform::ScriptValue& value : key.values) rows.push_back({root, path, value.name, value_text(value)});
    if (!key.default_value && key.values.empty() && key.children.empty() &&
        key.removal != platform::ScriptRemoval::NoRemove)
        rows.push_back({root, path, L"*", L""});
    for (const platform::ScriptKey& child : key.children)
        script_rows(root, child, path.empty() ? child.name : path + L"\\" + child.name, rows);
}

struct ModuleImage {
    HMODULE module;
    explicit ModuleImage(const std::wstring& path)
        : module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
        if (!module) fail(L"cannot open " + path);
    }
    ~ModuleImage() { FreeLibrary(module); }
    ModuleImage(const ModuleImage&) = delete;
    ModuleImage& operator=(const ModuleImage&) = delete;
};

BOOL CALLBACK collect_script(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR scripts) {
    HRSRC resource = FindResourceW(module, name, type);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    if (!loaded) return FALSE;
    reinterpret_cast<std::vector<std::string>*>(scripts)->emplace_back(static_cast<const char*>(LockResource(loaded)),
                                                                        SizeofResource(module, resource));
    return TRUE;
}

// The registry scripts that the module carries.
std::vector<std::string> registry_scripts(const std::wstring& source) {
    std::vector<std::string> scripts;
    ModuleImage image(windows_path(source));
    EnumResourceNamesW(image.module, L"REGISTRY", collect_script, reinterpret_cast<LONG_PTR>(&scripts));
    return scripts;
}

// The class rows of every registry script that the module carries.
void class_rows(const Entry& entry, std::vector<Row>& rows) {
    const std::vector<std::string> scripts = registry_scripts(entry.source);
    const std::wstring module = L"[#" + entry.file_id + L"]";
    const platform::ScriptReplacement replacements[] = {{L"MODULE", module}};
    for (const std::string& script : scripts) {
        std::vector<platform::ScriptRootBlock> roots;
        if (FAILED(platform::read_registry_script(script, replacements, roots)))
            fail(L"bad registry script in " + entry.source);
        for (const platform::ScriptRootBlock& root : roots) script_rows(root_name(root.root), root.body, L"", rows);
    }
}

std::wstring bstr_text(BSTR text) {
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return out;
}

// What RegisterTypeLib writes for the library the module carries: the
// library's key, and a key for each interface that is marshalled through the
// type library (`interfaces`, which it writes in both registry views).
void type_library_rows(const Entry& entry, std::vector<Row>& rows, std::vector<Row>& interfaces) {
    ComPtr<ITypeLib> library;
    if (FAILED(LoadTypeLibEx(windows_path(entry.source).c_str(), REGKIND_NONE, library.put()))) return;
    TLIBATTR* attributes = nullptr;
    if (FAILED(library->GetLibAttr(&attributes))) fail(L"unreadable type library in " + entry.source);
    const TLIBATTR lib = *attributes;
    library->ReleaseTLibAttr(attributes);
    BSTR doc = nullptr;
    library->GetDocumentation(-1, nullptr, &doc, nullptr, nullptr);
    const std::wstring libid = guid_text(lib.guid);
    const std::wstring version = std::to_wstring(lib.wMajorVerNum) + L"." + std::to_wstring(lib.wMinorVerNum);
    const std::wstring key = L"TypeLib\\" + libid + L"\\" + version;
    wchar_t lcid[16];
    swprintf(lcid, 16, L"%lx", lib.lcid);
    const wchar_t* target = lib.syskind == SYS_WIN64 ? L"win64" : lib.syskind == SYS_WIN32 ? L"win32" : L"win16";
    rows.push_back({L"HKCR", key, L"", formatted_literal(bstr_text(doc))});
    rows.push_back({L"HKCR", key + L"\\" + lcid + L"\\" + target, L"", L"[#" + entry.file_id + L"]"});
    rows.push_back({L"HKCR", key + L"\\FLAGS", L"", std::to_wstring(lib.wLibFlags)});
    // A folder's property ends in its separator, as the help folder does.
    rows.push_back({L"HKCR", key + L"\\HELPDIR", L"", L"[" + entry.directory_id + L"]"});

    for (UINT i = 0, count = library->GetTypeInfoCount(); i < count; ++i) {
        ComPtr<ITypeInfo> info;
        TYPEATTR* type = nullptr;
        if (FAILED(library->GetTypeInfo(i, info.put())) || FAILED(info->GetTypeAttr(&type)))
            fail(L"unreadable type in " + entry.source);
        const TYPEATTR attr = *type;
        info->ReleaseTypeAttr(type);
        const bool marshalled = attr.typekind == TKIND_DISPATCH ||
                                (attr.typekind == TKIND_INTERFACE &&
                                 (attr.wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)));
        if (!marshalled) continue;
        BSTR name = nullptr;
        library->GetDocumentation(i, &name, nullptr, nullptr, nullptr);
        // Dual and automation interfaces by the universal marshaller, plain
        // dispatch interfaces by the dispatch one.
        const wchar_t* proxy = attr.wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)
                                   ? L"{00020424-0000-0000-C000-000000000046}"
                                   : L"{00020420-0000-0000-C000-000000000046}";
        const std::wstring interface_key = L"Interface\\" + guid_text(attr.guid);
        interfaces.push_back({L"HKCR", interface_key, L"", formatted_literal(bstr_text(name))});
        interfaces.push_back({L"HKCR", interface_key + L"\\ProxyStubClsid", L"", proxy});
        interfaces.push_back({L"HKCR", interface_key + L"\\ProxyStubClsid32", L"", proxy});
        interfaces.push_back({L"HKCR", interface_key + L"\\TypeLib", L"", libid});
        interfaces.push_back({L"HKCR", interface_key + L"\\TypeLib", L"Version", version});
    }
}

// ---- The package ------------------------------------------------------------

// The install folder's tree of subfolders, each with its directory id.
struct Folder {
    std::wstring id;
    std::map<std::wstring, Folder> children;
    std::vector<Entry*> files;
};

Folder& folder_at(Folder& root, const std::wstring& relative) {
    Folder* folder = &root;
    std::wstringstream parts(relative);
    std::wstring path;
    for (std::wstring part; std::getline(parts, part, L'/');) {
        if (part.empty() || part == L".") continue;
        path += L"/" + part;
        Folder& child = folder->children[part];
        if (child.id.empty()) child.id = identifier(L"dir_", path);
        folder = &child;
    }
    return *folder;
}

std::wstring file_name(const std::wstring& path) { return path.substr(path.find_last_of(L'/') + 1); }

std::wstring folder_name(const std::wstring& path) {
    const std::wstring::size_type slash = path.find_last_of(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// wixl takes sources relative to the folder it runs in, which is the root.
std::wstring relative_to_root(const std::wstring& path) { return path.substr(path.find_first_not_of(L'/')); }

void write_rows(std::wostream& out, const std::vector<Row>& rows, bool key_path, const std::wstring& indent) {
    for (const Row& row : rows) {
        out << indent << L"<RegistryValue Root=\"" << row.root << L"\" Key=\"" << xml(row.key) << L"\"";
        if (!row.name.empty()) out << L" Name=\"" << xml(row.name) << L"\"";
        out << L" Value=\"" << xml(row.value) << L"\"";
        out << L" Type=\"string\"" << (key_path && &row == &rows.front() ? L" KeyPath=\"yes\"" : L"") << L"/>\n";
    }
}

// The file's component; for a registered module, its rows, and a 32-bit
// twin holding the interfaces' rows of the other registry view.
void write_component(std::wostream& out, Entry& entry, const std::wstring& indent) {
    out << indent << L"<Component Id=\"" << entry.component_id << L"\" Guid=\"*\" Win64=\"yes\">\n";
    out << indent << L"  <File Id=\"" << entry.file_id << L"\" Name=\"" << xml(file_name(entry.destination))
        << L"\" Source=\"" << xml(relative_to_root(entry.source)) << L"\" KeyPath=\"yes\"/>\n";
    std::vector<Row> rows, interfaces;
    if (entry.registered) {
        class_rows(entry, rows);
        type_library_rows(entry, rows, interfaces);
        rows.insert(rows.end(), interfaces.begin(), interfaces.end());
        write_rows(out, rows, false, indent + L"  ");
    }
    out << indent << L"</Component>\n";
    entry.twin = !interfaces.empty();
    if (!entry.twin) return;
    out << indent << L"<Component Id=\"" << entry.component_id << L"_32\" Guid=\"*\" Win64=\"no\">\n";
    write_rows(out, interfaces, true, indent + L"  ");
    out << indent << L"</Component>\n";
}

void write_folder(std::wostream& out, const Folder& folder, const std::wstring& indent) {
    for (Entry* entry : folder.files) write_component(out, *entry, indent);
    for (const auto& [name, child] : folder.children) {
        out << indent << L"<Directory Id=\"" << child.id << L"\" Name=\"" << xml(name) << L"\">\n";
        write_folder(out, child, indent + L"  ");
        out << indent << L"</Directory>\n";
    }
}

void write_package(std::wostream& out, Product& product) {
    Folder install{L"INSTALLDIR", {}, {}};
    for (Entry& entry : product.files) {
        Folder& folder = folder_at(install, folder_name(entry.destination));
        entry.file_id = identifier(L"file_", entry.destination);
        entry.component_id = identifier(L"c_", entry.destination);
        entry.directory_id = folder.id;
        folder.files.push_back(&entry);
    }

    out << L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           L"<!-- Generated by packaging/msi_source from the build's list of components. -->\n"
           L"<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
        << L"  <Product Id=\"" << derived_guid(product.upgrade_code + L"|" + product.version) << L"\" Name=\"" << xml(product.name)
        << L"\" Language=\"1033\" Version=\"" << product.version << L"\" Manufacturer=\"" << xml(product.manufacturer)
        << L"\" UpgradeCode=\"" << product.upgrade_code << L"\">\n"
        << L"    <Package InstallerVersion=\"500\" Compressed=\"yes\" InstallScope=\"perMachine\" Description=\""
        << xml(product.name) << L" " << product.version << L"\"/>\n"
        << L"    <MajorUpgrade DowngradeErrorMessage=\"A newer version of " << xml(product.name)
        << L" is already installed.\"/>\n"
        << L"    <Media Id=\"1\" Cabinet=\"product.cab\" EmbedCab=\"yes\"/>\n"
        << L"    <Property Id=\"ARPNOMODIFY\" Value=\"1\"/>\n";
    out << L"    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n"
           L"      <Directory Id=\"ProgramFiles64Folder\">\n"
        << L"        <Directory Id=\"MANUFACTURERDIR\" Name=\"" << xml(product.manufacturer) << L"\">\n"
        // The maker's folder holds no file of its own: it goes when it is empty.
        << L"          <Component Id=\"c_maker_folder\" Guid=\"" << derived_guid(product.upgrade_code + L"|maker folder")
        << L"\" Win64=\"yes\">\n"
        << L"            <CreateFolder/>\n            <RemoveFolder Id=\"remove_maker_folder\" On=\"uninstall\"/>\n"
        << L"          </Component>\n"
        << L"          <Directory Id=\"INSTALLDIR\" Name=\"" << xml(product.name) << L"\">\n";
    write_folder(out, install, L"            ");
    out << L"          </Directory>\n        </Directory>\n      </Directory>\n    </Directory>\n";
    for (const Feature& feature : product.features) {
        out << L"    <Feature Id=\"" << feature.id << L"\" Title=\"" << xml(feature.title) << L"\" Description=\""
            << xml(feature.description) << L"\" Level=\"1\"" << (feature.required ? L" Absent=\"disallow\"" : L"")
            << L">\n";
        if (feature.required) out << L"      <ComponentRef Id=\"c_maker_folder\"/>\n";
        for (const Entry& entry : product.files)
            if (entry.feature == feature.id) {
                out << L"      <ComponentRef Id=\"" << entry.component_id << L"\"/>\n";
                if (entry.twin) out << L"      <ComponentRef Id=\"" << entry.component_id << L"_32\"/>\n";
            }
        out << L"    </Feature>\n";
    }
    out << L"  </Product>\n</Wix>\n";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: msi_source LIST OUTPUT.wxs [VERSION]\n", stderr);
        return 2;
    }
    try {
        Product product = read_list(argv[1]);
        read_folders(product);
        product.version = argc == 4 ? std::wstring(argv[3]) : version_of(product.version_file);
        std::wostringstream text;
        write_package(text, product);
        std::ofstream out(std::filesystem::path(windows_path(argv[2])), std::ios::binary);
        out << narrow(text.str());
        if (!out.flush()) fail(std::wstring(L"cannot write ") + argv[2]);
        return 0;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "msi_source: %s\n", narrow(failure.message).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "msi_source: %s\n", error.what());
    }
    return 1;
}
