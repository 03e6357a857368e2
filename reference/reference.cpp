// The interface reference, generated from the type library a module carries
// (read through ITypeLib and ITypeInfo) and, for the server, from its own
// method sources (which camera SDK function each method calls: the type
// library does not hold that). One document, written as Markdown and as HTML;
// and a check of a written reference against the type library.
//
//   reference write MODULE SOURCES-LIST|- OUT.md OUT.html
//   reference check MODULE REFERENCE.md
//
// Paths are Unix paths; this program runs under Wine and opens them through
// drive Z:. SOURCES-LIST names the method and callback sources, one a line;
// "-" for a module that calls no SDK function itself (the companion).

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com_ptr.h"
#include "reference/document.h"
#include "reference/sdk_calls.h"

namespace {

using platform::ComPtr;
using reference::Document;
using reference::Section;
using reference::Table;

struct Failure {
    std::string message;
};
[[noreturn]] void fail(std::string message) { throw Failure{std::move(message)}; }

std::string narrow(const wchar_t* text, size_t length) {
    std::string out(WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr),
                    '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), static_cast<int>(out.size()), nullptr,
                        nullptr);
    return out;
}

// Owns a BSTR that a call filled.
class Text {
public:
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() { SysFreeString(text_); }
    BSTR* put() { return &text_; }
    std::string str() const { return text_ ? narrow(text_, SysStringLen(text_)) : std::string(); }

private:
    BSTR text_ = nullptr;
};

std::filesystem::path windows_path(const std::string& unix_path) {
    std::string path = "Z:" + unix_path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string guid_text(const GUID& guid) {
    wchar_t text[40];
    return narrow(text, StringFromGUID2(guid, text, 40) - 1);
}

std::string hex(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", value);
    return text;
}

// ---- Type information, owned ------------------------------------------------

class TypeAttr {
public:
    explicit TypeAttr(ITypeInfo* info) : info_(info) {
        if (FAILED(info->GetTypeAttr(&attr_))) fail("GetTypeAttr failed");
    }
    TypeAttr(const TypeAttr&) = delete;
    TypeAttr& operator=(const TypeAttr&) = delete;
    ~TypeAttr() { info_->ReleaseTypeAttr(attr_); }
    const TYPEATTR* operator->() const { return attr_; }

private:
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
};

// A member's description, given back when it goes.
template <class Desc, HRESULT (STDMETHODCALLTYPE ITypeInfo::*get)(UINT, Desc**),
          void (STDMETHODCALLTYPE ITypeInfo::*release)(Desc*)>
class Description {
public:
    Description(ITypeInfo* info, UINT index) : info_(info) {
        if (FAILED((info->*get)(index, &desc_))) fail("a member's description is unreadable");
    }
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;
    ~Description() { (info_->*release)(desc_); }
    const Desc* operator->() const { return desc_; }

private:
    ITypeInfo* info_;
    Desc* desc_ = nullptr;
};
using FuncDesc = Description<FUNCDESC, &ITypeInfo::GetFuncDesc, &ITypeInfo::ReleaseFuncDesc>;
using VarDesc = Description<VARDESC, &ITypeInfo::GetVarDesc, &ITypeInfo::ReleaseVarDesc>;

struct Documentation {
    std::string name, help;
};

Documentation documentation(ITypeInfo* info, MEMBERID member) {
    Text name, help;
    info->GetDocumentation(member, name.put(), help.put(), nullptr, nullptr);
    return {name.str(), help.str()};
}

std::string type_name(ITypeInfo* info, const TYPEDESC& type) {
    switch (type.vt) {
    case VT_PTR: return type_name(info, *type.lptdesc) + "*";
    case VT_CARRAY: {
        std::string dims;
        for (USHORT i = 0; i < type.lpadesc->cDims; ++i)
            dims += "[" + std::to_string(type.lpadesc->rgbounds[i].cElements) + "]";
        return type_name(info, type.lpadesc->tdescElem) + dims;
    }
    case VT_SAFEARRAY: return "SAFEARRAY(" + type_name(info, *type.lptdesc) + ")";
    case VT_USERDEFINED: {
        ComPtr<ITypeInfo> referred;
        if (FAILED(info->GetRefTypeInfo(type.hreftype, referred.put()))) return "?";
        return documentation(referred.get(), MEMBERID_NIL).name;
    }
    default: break;
    }
    static const std::map<VARTYPE, const char*> names = {
        {VT_I1, "char"},        {VT_UI1, "unsigned char"}, {VT_I2, "short"},        {VT_UI2, "unsigned short"},
        {VT_I4, "long"},        {VT_UI4, "unsigned long"}, {VT_I8, "__int64"},      {VT_UI8, "unsigned __int64"},
        {VT_INT, "int"},        {VT_UINT, "unsigned int"}, {VT_R4, "float"},        {VT_R8, "double"},
        {VT_BOOL, "VARIANT_BOOL"}, {VT_BSTR, "BSTR"},      {VT_VARIANT, "VARIANT"}, {VT_HRESULT, "HRESULT"},
        {VT_VOID, "void"},      {VT_DISPATCH, "IDispatch*"}, {VT_UNKNOWN, "IUnknown*"}, {VT_LPSTR, "LPSTR"},
        {VT_LPWSTR, "LPWSTR"},  {VT_DATE, "DATE"},         {VT_CY, "CURRENCY"},     {VT_ERROR, "SCODE"},
        {VT_INT_PTR, "INT_PTR"}, {VT_UINT_PTR, "UINT_PTR"},
    };
    const auto found = names.find(type.vt);
    return found != names.end() ? found->second : "VT " + std::to_string(type.vt);
}

std::string directions(USHORT flags) {
    std::vector<std::string> words;
    if (flags & PARAMFLAG_FIN) words.push_back("in");
    if (flags & PARAMFLAG_FOUT) words.push_back("out");
    if (flags & PARAMFLAG_FRETVAL) words.push_back("retval");
    if (flags & PARAMFLAG_FLCID) words.push_back("lcid");
    if (flags & PARAMFLAG_FOPT) words.push_back("optional");
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return "[" + text + "]";
}

const char* kind_name(TYPEKIND kind) {
    switch (kind) {
    case TKIND_ENUM: return "enumeration";
    case TKIND_RECORD: return "record";
    case TKIND_MODULE: return "module";
    case TKIND_INTERFACE: return "interface";
    case TKIND_DISPATCH: return "dispatch interface";
    case TKIND_COCLASS: return "class";
    case TKIND_ALIAS: return "alias";
    case TKIND_UNION: return "union";
    default: return "type";
    }
}

std::string type_flags(WORD flags) {
    static const std::pair<WORD, const char*> names[] = {
        {TYPEFLAG_FDUAL, "dual"},           {TYPEFLAG_FOLEAUTOMATION, "oleautomation"},
        {TYPEFLAG_FNONEXTENSIBLE, "nonextensible"}, {TYPEFLAG_FCANCREATE, "creatable"},
        {TYPEFLAG_FHIDDEN, "hidden"},       {TYPEFLAG_FRESTRICTED, "restricted"},
    };
    std::string text;
    for (const auto& [flag, name] : names)
        if (flags & flag) text += (text.empty() ? "" : ", ") + std::string(name);
    return text.empty() ? "none" : text;
}

// The interface half of a dual interface, which holds the vtable slots and
// the [out, retval] parameters; any other type is its own.
ComPtr<ITypeInfo> vtable_half(ITypeInfo* info) {
    ComPtr<ITypeInfo> half;
    HREFTYPE reference = 0;
    if (TypeAttr(info)->typekind == TKIND_DISPATCH && (TypeAttr(info)->wTypeFlags & TYPEFLAG_FDUAL) &&
        SUCCEEDED(info->GetRefTypeOfImplType(-1, &reference)) && SUCCEEDED(info->GetRefTypeInfo(reference, half.put())))
        return half;
    info->AddRef();
    half.reset(info);
    return half;
}

// One method as the reference lists it.
struct Method {
    MEMBERID dispid;
    int slot;
    std::string name, kind, parameters, returns, help;
};

const char* invoke_kind(INVOKEKIND kind) {
    switch (kind) {
    case INVOKE_PROPERTYGET: return "property get";
    case INVOKE_PROPERTYPUT: return "property put";
    case INVOKE_PROPERTYPUTREF: return "property put by reference";
    default: return "method";
    }
}

std::vector<Method> methods_of(ITypeInfo* info) {
    std::vector<Method> methods;
    for (UINT i = 0, count = TypeAttr(info)->cFuncs; i < count; ++i) {
        FuncDesc func(info, i);
        Method method{func->memid, static_cast<int>(func->oVft / sizeof(void*)), {}, invoke_kind(func->invkind), {}, {}, {}};
        std::vector<BSTR> names(func->cParams + 1);
        UINT got = 0;
        info->GetNames(func->memid, names.data(), static_cast<UINT>(names.size()), &got);
        const Documentation doc = documentation(info, func->memid);
        method.name = doc.name, method.help = doc.help;
        method.returns = type_name(info, func->elemdescFunc.tdesc);
        for (SHORT p = 0; p < func->cParams; ++p) {
            const ELEMDESC& param = func->lprgelemdescParam[p];
            const USHORT flags = param.paramdesc.wParamFlags;
            const std::string type = type_name(info, param.tdesc);
            std::string name = UINT(p + 1) < got ? narrow(names[p + 1], SysStringLen(names[p + 1])) : "";
            if (!method.parameters.empty()) method.parameters += ", ";
            method.parameters += directions(flags) + " " + type + " " + name;
            // A script sees the [retval] parameter as what the method returns.
            if (flags & PARAMFLAG_FRETVAL) method.returns = type.substr(0, type.size() - 1);
        }
        for (UINT n = 0; n < got; ++n) SysFreeString(names[n]);
        if (method.parameters.empty()) method.parameters = "none";
        methods.push_back(std::move(method));
    }
    return methods;
}

ComPtr<ITypeLib> load_library(const std::string& module) {
    ComPtr<ITypeLib> library;
    if (FAILED(LoadTypeLibEx(windows_path(module).c_str(), REGKIND_NONE, library.put())))
        fail("no type library in " + module);
    return library;
}

// ---- The document -----------------------------------------------------------

void interface_section(Section& section, ITypeInfo* info, const reference::SdkCalls* calls) {
    const ComPtr<ITypeInfo> half = vtable_half(info);
    {
        // A dual interface's flags are those of both halves.
        const TypeAttr attr(info), half_attr(half.get());
        section.facts.push_back({"IID", guid_text(attr->guid)});
        section.facts.push_back({"Flags", type_flags(attr->wTypeFlags | half_attr->wTypeFlags)});
    }
    HREFTYPE base_ref = 0;
    ComPtr<ITypeInfo> base;
    if (SUCCEEDED(half->GetRefTypeOfImplType(0, &base_ref)) && SUCCEEDED(half->GetRefTypeInfo(base_ref, base.put())))
        section.facts.push_back({"Inherits", documentation(base.get(), MEMBERID_NIL).name});

    Table table;
    table.header = {"DISPID", "Slot", "Member", "Kind", "Parameters", "Returns"};
    if (calls) table.header.push_back("SDK function");
    table.header.push_back("Help string");
    for (const Method& method : methods_of(half.get())) {
        std::vector<std::string> row = {hex(static_cast<unsigned long>(method.dispid)), std::to_string(method.slot),
                                        method.name, method.kind, method.parameters, method.returns};
        if (calls) row.push_back(calls->function_of(method.name));
        row.push_back(method.help);
        table.rows.push_back(std::move(row));
    }
    section.tables.push_back(std::move(table));
}

void coclass_section(Section& section, ITypeInfo* info) {
    const TypeAttr attr(info);
    section.facts.push_back({"CLSID", guid_text(attr->guid)});
    section.facts.push_back({"Flags", type_flags(attr->wTypeFlags)});
    Table table;
    table.header = {"Interface", "Flags"};
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        HREFTYPE reference = 0;
        ComPtr<ITypeInfo> implemented;
        INT flags = 0;
        if (FAILED(info->GetRefTypeOfImplType(i, &reference)) ||
            FAILED(info->GetRefTypeInfo(reference, implemented.put())))
            fail("unreadable class");
        info->GetImplTypeFlags(i, &flags);
        std::string words;
        if (flags & IMPLTYPEFLAG_FDEFAULT) words += "default";
        if (flags & IMPLTYPEFLAG_FSOURCE) words += words.empty() ? "source" : ", source";
        table.rows.push_back({documentation(implemented.get(), MEMBERID_NIL).name, words.empty() ? "none" : words});
    }
    section.tables.push_back(std::move(table));
}

void enumeration_section(Section& section, ITypeInfo* info) {
    Table table;
    table.header = {"Member", "Value", "Help string"};
    for (UINT i = 0, count = TypeAttr(info)->cVars; i < count; ++i) {
        VarDesc var(info, i);
        VARIANT value;
        VariantInit(&value);
        if (var->varkind != VAR_CONST || FAILED(VariantChangeType(&value, var->lpvarValue, 0, VT_I4)))
            fail("an enumeration member without a constant value");
        const Documentation doc = documentation(info, var->memid);
        table.rows.push_back({doc.name, std::to_string(V_I4(&value)), doc.help});
    }
    section.tables.push_back(std::move(table));
}

void record_section(Section& section, ITypeInfo* info) {
    const TypeAttr attr(info);
    section.facts.push_back({"Size", std::to_string(attr->cbSizeInstance) + " bytes"});
    section.facts.push_back({"Alignment", std::to_string(attr->cbAlignment)});
    Table table;
    table.header = {"Field", "Type", "Offset"};
    for (UINT i = 0; i < attr->cVars; ++i) {
        VarDesc var(info, i);
        table.rows.push_back({documentation(info, var->memid).name, type_name(info, var->elemdescVar.tdesc),
                              std::to_string(var->oInst)});
    }
    section.tables.push_back(std::move(table));
}

// The interfaces that the library's classes implement (not those they call
// as sources).
std::set<std::string> implemented_interfaces(ITypeLib* library) {
    std::set<std::string> names;
    for (UINT i = 0, count = library->GetTypeInfoCount(); i < count; ++i) {
        ComPtr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(i, info.put())) || TypeAttr(info.get())->typekind != TKIND_COCLASS) continue;
        for (UINT j = 0, impls = TypeAttr(info.get())->cImplTypes; j < impls; ++j) {
            HREFTYPE reference = 0;
            ComPtr<ITypeInfo> implemented;
            INT flags = 0;
            if (SUCCEEDED(info->GetImplTypeFlags(j, &flags)) && !(flags & IMPLTYPEFLAG_FSOURCE) &&
                SUCCEEDED(info->GetRefTypeOfImplType(j, &reference)) &&
                SUCCEEDED(info->GetRefTypeInfo(reference, implemented.put())))
                names.insert(documentation(implemented.get(), MEMBERID_NIL).name);
        }
    }
    return names;
}

Document build_document(const std::string& module, const reference::SdkCalls* calls) {
    const ComPtr<ITypeLib> library = load_library(module);
    Document document;
    TLIBATTR* lib_attr = nullptr;
    if (FAILED(library->GetLibAttr(&lib_attr))) fail("unreadable type library");
    const TLIBATTR lib = *lib_attr;
    library->ReleaseTLibAttr(lib_attr);
    Text name, help;
    library->GetDocumentation(-1, name.put(), help.put(), nullptr, nullptr);
    document.title = name.str() + " reference";
    document.facts = {
        {"Library", name.str()},
        {"LIBID", guid_text(lib.guid)},
        {"Version", std::to_string(lib.wMajorVerNum) + "." + std::to_string(lib.wMinorVerNum)},
        {"Help string", help.str()},
    };
    const std::string file = module.substr(module.find_last_of('/') + 1);
    document.introduction =
        "Generated by the build from the type library that " + file +
        (calls ? " carries, and from the server's own method sources for the camera SDK function that each method "
                 "calls; "
               : " carries; ") +
        "do not edit it by hand. The types follow in the library's order. DISPID is the member's dispatch "
        "identifier, Slot its index in the interface's virtual table (counting the inherited methods), Kind "
        "whether a script calls it or reads or sets it as a property; Returns is the type a script receives (the "
        "[retval] parameter) or the method's own result.";

    const std::set<std::string> implemented = implemented_interfaces(library.get());
    for (UINT i = 0, count = library->GetTypeInfoCount(); i < count; ++i) {
        ComPtr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(i, info.put()))) fail("unreadable type");
        const TypeAttr attr(info.get());
        const Documentation doc = documentation(info.get(), MEMBERID_NIL);
        Section section;
        section.title = doc.name;
        section.kind = attr->wTypeFlags & TYPEFLAG_FDUAL ? "dual interface" : kind_name(attr->typekind);
        if (!doc.help.empty()) section.facts.push_back({"Help string", doc.help});
        switch (attr->typekind) {
        case TKIND_INTERFACE:
        case TKIND_DISPATCH:
            // Only what the class implements calls the SDK; the callback
            // interfaces are the client's to implement.
            interface_section(section, info.get(), implemented.count(doc.name) ? calls : nullptr);
            break;
        case TKIND_COCLASS: coclass_section(section, info.get()); break;
        case TKIND_ENUM: enumeration_section(section, info.get()); break;
        case TKIND_RECORD: record_section(section, info.get()); break;
        default: break;
        }
        document.sections.push_back(std::move(section));
    }
    return document;
}

std::string read_text(const std::string& path) {
    std::ifstream in(windows_path(path), std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(windows_path(path), std::ios::binary);
    out << text;
    if (!out.flush()) fail("cannot write " + path);
}

// ---- The check --------------------------------------------------------------

// Every method of every interface in the library, with its DISPID and slot
// as the function descriptions give them and its DISPID again as
// GetIDsOfNames finds it by name, must be the reference's row for it; and
// the reference may list no method that the library lacks.
int check(const std::string& module, const std::string& reference_path) {
    const std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> written =
        reference::method_rows(read_text(reference_path));
    const ComPtr<ITypeLib> library = load_library(module);
    int faults = 0;
    auto fault = [&](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        ++faults;
    };
    std::set<std::string> interfaces;
    size_t checked = 0;
    for (UINT i = 0, count = library->GetTypeInfoCount(); i < count; ++i) {
        ComPtr<ITypeInfo> info;
        library->GetTypeInfo(i, info.put());
        const TYPEKIND kind = TypeAttr(info.get())->typekind;
        if (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH) continue;
        const std::string name = documentation(info.get(), MEMBERID_NIL).name;
        interfaces.insert(name);
        const auto rows = written.find(name);
        const ComPtr<ITypeInfo> half = vtable_half(info.get());
        const std::vector<Method> methods = methods_of(half.get());
        if (rows == written.end()) {
            fault("the reference has no methods of " + name);
            continue;
        }
        if (rows->second.size() != methods.size())
            fault(name + ": the reference lists " + std::to_string(rows->second.size()) + " methods, the library " +
                  std::to_string(methods.size()));
        for (const Method& method : methods) {
            ++checked;
            const auto row = rows->second.find(method.name);
            if (row == rows->second.end()) {
                fault(name + "." + method.name + " is missing from the reference");
                continue;
            }
            std::wstring wide(method.name.begin(), method.name.end());
            LPOLESTR names[] = {wide.data()};
            MEMBERID by_name = MEMBERID_NIL;
            if (FAILED(info->GetIDsOfNames(names, 1, &by_name)) || by_name != method.dispid)
                fault(name + "." + method.name + ": GetIDsOfNames does not give the DISPID of its description");
            if (row->second.first != hex(static_cast<unsigned long>(method.dispid)))
                fault(name + "." + method.name + ": DISPID " + row->second.first + " in the reference, " +
                      hex(static_cast<unsigned long>(method.dispid)) + " in the library");
            if (row->second.second != std::to_string(method.slot))
                fault(name + "." + method.name + ": slot " + row->second.second + " in the reference, " +
                      std::to_string(method.slot) + " in the library");
        }
    }
    for (const auto& [name, rows] : written)
        if (!interfaces.count(name)) fault("the reference lists methods of " + name + ", which the library lacks");
    std::printf("%zu methods checked, %d differences\n", checked, faults);
    return faults ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "write" && argc == 6) {
            std::optional<reference::SdkCalls> calls;
            if (std::string(argv[3]) != "-") {
                std::vector<std::string> sources;
                std::istringstream list(read_text(argv[3]));
                for (std::string line; std::getline(list, line);)
                    if (!line.empty()) sources.push_back(read_text(line));
                calls.emplace(sources);
            }
            const Document document = build_document(argv[2], calls ? &*calls : nullptr);
            write_text(argv[4], reference::markdown(document));
            write_text(argv[5], reference::html(document));
            return 0;
        }
        if (mode == "check" && argc == 4) return check(argv[2], argv[3]);
        std::fputs("usage: reference write MODULE SOURCES-LIST|- OUT.md OUT.html\n"
                   "       reference check MODULE REFERENCE.md\n",
                   stderr);
        return 2;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "reference: %s\n", failure.message.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "reference: %s\n", error.what());
    }
    return 1;
}
