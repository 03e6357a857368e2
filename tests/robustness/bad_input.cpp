/*
 * Turns the server's type library into a list of callable methods, makes good and bad argument
 * values for each, and calls a method through its virtual-table slot with them. methods_of sorts
 * each parameter into a Kind, and that Kind then decides the good value, the bad values and how
 * the slot is passed. Values travel as 64-bit images: Arguments builds them, with() swaps in a bad
 * one, and call() unpacks them for DispCallFunc. Arguments owns the buffers and strings behind
 * those images, so it must outlive both the calls and the BadValue entries taken from it.
 */
#include "tests/robustness/bad_input.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "platform/com_ptr.h"
#include "simulator/model/low_memory.h"

namespace robustness {
namespace {

using platform::ComPtr;

// Keeps the low byte of each character, which is enough for ASCII identifiers; a null text gives
// an empty string.
std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

// The capital after the prefix separates "hCamera" from "height", which stays a plain number. The
// size check guards name[1], and the cast keeps std::isupper defined for negative chars.
bool starts_lower_then_upper(const std::string& name, char first) {
    return name.size() > 1 && name[0] == first && std::isupper(static_cast<unsigned char>(name[1]));
}

// The type library calls handles, addresses and numbers alike long, so the name alone decides
// which values a parameter gets.
Kind kind_of_long(const std::string& name) {
    if (starts_lower_then_upper(name, 'h') || name == "syncSnapsHandle" || name == "parentWnd") return Kind::Handle;
    if (starts_lower_then_upper(name, 'p')) return Kind::Address;
    return Kind::Long;
}

// The kind of the type that `reference` names, with the type it stands for
// when it is an alias.
TYPEKIND referred_kind(ITypeInfo* info, HREFTYPE reference, const std::string& name, ComPtr<ITypeInfo>& referred,
                       TYPEDESC* alias) {
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetRefTypeInfo(reference, referred.put())) || FAILED(referred->GetTypeAttr(&attributes)))
        throw std::runtime_error("unreadable type of " + name);
    // The attributes belong to the type info, so the kind is copied out before they are released.
    const TYPEKIND kind = attributes->typekind;
    if (alias) *alias = attributes->tdescAlias;
    referred->ReleaseTypeAttr(attributes);
    return kind;
}

// Only 32-bit integers are judged by name; other types follow from the type description. A type
// without a case, such as a record passed by value, ends in the throw, so a new parameter type
// stops the run instead of going untested.
Kind kind_of(ITypeInfo* info, const TYPEDESC& type, const std::string& name) {
    switch (type.vt) {
        case VT_I4:
        case VT_INT:
            return kind_of_long(name);
        case VT_R4:
            return Kind::Float;
        case VT_R8:
            return Kind::Double;
        case VT_UI1:
            return Kind::Byte;
        case VT_I8:
            return Kind::Int64;
        case VT_BSTR:
            return Kind::Bstr;
        case VT_PTR: {
            const TYPEDESC& target = *type.lptdesc;
            if (target.vt != VT_USERDEFINED) return Kind::Pointer;
            ComPtr<ITypeInfo> referred;
            const TYPEKIND kind = referred_kind(info, target.hreftype, name, referred, nullptr);
            // Interface pointers get a callback object, while pointers to records or enumerations
            // get a zeroed buffer like pointers to simple types.
            return kind == TKIND_INTERFACE || kind == TKIND_DISPATCH ? Kind::Interface : Kind::Pointer;
        }
        case VT_USERDEFINED: {
            ComPtr<ITypeInfo> referred;
            TYPEDESC alias{};
            const TYPEKIND kind = referred_kind(info, type.hreftype, name, referred, &alias);
            if (kind == TKIND_ENUM) return Kind::Enum;
            // A type reference has meaning only within the type info it came from, so the alias is
            // resolved against `referred` and not `info`.
            if (kind == TKIND_ALIAS) return kind_of(referred.get(), alias, name);
            break;
        }
        default:
            break;
    }
    throw std::runtime_error("a parameter of a kind the table does not know: " + name);
}

// Parameters of these names get a small good value in the Arguments constructor. The comparison is
// by content, since `name` is a std::string.
bool is_count(const std::string& name) {
    static const char* const kCounts[] = {"numberOfCameras", "arrayCount", "entryCount", "length", "numFrames"};
    return std::find_if(std::begin(kCounts), std::end(kCounts), [&](const char* c) { return name == c; }) !=
           std::end(kCounts);
}

class QuietCallback final : public ItolvexCOMRGBPreviewCallback {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant because the one instance is static: no Release may destroy it,
    // however the server balances its references.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // The other two kinds have the same slot with one argument fewer, which
    // the x64 convention lets this one take.
    STDMETHODIMP RGBPreviewCallback(long, long, unsigned long, unsigned long) override { return S_OK; }
};

}  // namespace

std::vector<Method> methods_of(HMODULE server) {
    wchar_t path[MAX_PATH];
    // LoadTypeLibEx wants a file name, so the module's own path is used; REGKIND_NONE leaves the
    // registry untouched.
    GetModuleFileNameW(server, path, MAX_PATH);
    ComPtr<ITypeLib> library;
    ComPtr<ITypeInfo> dispatch, info;
    // For a dual interface, index -1 leads from the dispatch description to the virtual-table one,
    // where functions return HRESULT and the result appears as a last parameter marked retval.
    HREFTYPE vtable = 0;
    if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, library.put())) ||
        FAILED(library->GetTypeInfoOfGuid(IID_ItolvexCOM, dispatch.put())) ||
        FAILED(dispatch->GetRefTypeOfImplType(-1, &vtable)) || FAILED(dispatch->GetRefTypeInfo(vtable, info.put())))
        throw std::runtime_error("the server's type library is not readable");
    TYPEATTR* attributes = nullptr;
    info->GetTypeAttr(&attributes);
    const WORD count = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);

    std::vector<Method> methods;
    for (UINT f = 0; f < count; ++f) {
        FUNCDESC* function = nullptr;
        info->GetFuncDesc(f, &function);
        // names[0] is the method itself, so parameter p has its name at p + 1, and 64 entries
        // leave room for 63 parameters.
        BSTR names[64] = {};
        UINT named = 0;
        info->GetNames(function->memid, names, 64, &named);
        Method method;
        method.name = narrow(names[0]);
        method.vtable_offset = function->oVft;
        for (SHORT p = 0; p < function->cParams; ++p) {
            const ELEMDESC& element = function->lprgelemdescParam[p];
            Param param;
            // GetNames may return fewer names than there are parameters; the fourth would then be
            // called "param3".
            param.name = p + 1u < named ? narrow(names[p + 1]) : "param" + std::to_string(p);
            param.retval = (element.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0;
            param.kind = kind_of(info.get(), element.tdesc, param.name);
            // A retval is a pointer, so lptdesc is its target: VARIANT_BOOL* leaves wide_result
            // false and long* sets it.
            if (param.retval) param.wide_result = element.tdesc.lptdesc->vt != VT_BOOL;
            method.params.push_back(param);
        }
        for (UINT n = 0; n < named; ++n) SysFreeString(names[n]);
        info->ReleaseFuncDesc(function);
        methods.push_back(std::move(method));
    }
    std::sort(methods.begin(), methods.end(),
              [](const Method& a, const Method& b) { return a.vtable_offset < b.vtable_offset; });
    return methods;
}

// With 4096-byte pages, 8 bytes commit one page plus the guard page, and data_ is base + 4088, so
// byte 8 is the first inaccessible one. A write before data_ lands in the slack and goes
// unnoticed. The start has no alignment beyond what `bytes` gives it.
GuardedBuffer::GuardedBuffer(size_t bytes) : bytes_(bytes) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    const size_t committed = (bytes + page - 1) / page * page;
    // An address parameter is a 32-bit long, so the block must lie where its address survives
    // being cut to 32 bits and sign-extended again.
    block_ = tolvexsim::allocate_low(committed + page);
    if (!block_) throw std::bad_alloc();
    auto* base = static_cast<std::uint8_t*>(block_);
    DWORD previous = 0;
    VirtualProtect(base + committed, page, PAGE_NOACCESS, &previous);
    data_ = base + committed - bytes;
}

GuardedBuffer::~GuardedBuffer() { tolvexsim::free_low(block_); }

// Makes one 64-bit image per parameter, in parameter order. The method is held by reference and
// must outlive this object; the setting is copied.
Arguments::Arguments(const Method& method, const Setting& setting, int variant)
    : method_(method), setting_(setting), result_(std::make_unique<GuardedBuffer>(8)) {
    for (size_t i = 0; i < method.params.size(); ++i) {
        const Param& p = method.params[i];
        // The first parameter gets 32, or 33 for variant 1, and the second 48 or 49; the step of
        // 16 keeps the variants from meeting a neighbour's number.
        const std::uint64_t distinct = (i + 2) * 16 + variant;  // small, and different for every parameter
        std::uint64_t value = 0;
        auto buffer = [&](size_t bytes) {
            buffers_.push_back(std::make_unique<GuardedBuffer>(bytes));
            return buffers_.back()->data();
        };
        switch (p.kind) {
            case Kind::Handle:
                // A handle other than hCamera, or hCamera with no camera set, gets a made-up
                // number: 0x4A000020 for the first parameter.
                value = p.name == "hCamera" && setting.camera ? static_cast<std::uint32_t>(setting.camera)
                                                              : 0x4A000000 + distinct;
                break;
            case Kind::Address:
                value = reinterpret_cast<std::uintptr_t>(buffer(setting.address_bytes));
                break;
            case Kind::Long:
                value = distinct;
                break;
            case Kind::Enum:
                value = setting.recording_sdk ? distinct : 0;
                break;
            case Kind::Float: {
                // Quarters are exact in binary, so the value can be compared bit for bit: the
                // third parameter is 3.5, or 3.75 for variant 1.
                const float f = 1.5f + static_cast<float>(i) + 0.25f * static_cast<float>(variant);
                std::uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                value = bits;
                break;
            }
            case Kind::Double: {
                const double d = 2.5 + static_cast<double>(i) + 0.25 * variant;
                std::memcpy(&value, &d, sizeof value);
                break;
            }
            case Kind::Byte:
                value = 0x60 + 2 * i + variant;
                break;
            case Kind::Int64:
                // The value needs more than 32 bits, so a cut on the way to the SDK would show.
                value = 0x6400000000ull + 2 * i + variant;
                break;
            case Kind::Pointer:
                // The result has its own buffer, so call() can refill it and a test can read it
                // without knowing which parameter it is.
                if (p.retval) {
                    value = reinterpret_cast<std::uintptr_t>(result_->data());
                } else {
                    std::uint8_t* data = buffer(1 << 16);
                    std::memset(data, 0, 1 << 16);
                    // A pointer to a title (the one BSTR* of the interface).
                    if (p.name == "lpTitle") {
                        strings_.push_back(SysAllocString(L"Robustness"));
                        std::memcpy(data, &strings_.back(), sizeof(BSTR));
                    }
                    value = reinterpret_cast<std::uintptr_t>(data);
                }
                break;
            case Kind::Interface:
                value = reinterpret_cast<std::uintptr_t>(quiet_callback());
                break;
            case Kind::Bstr:
                strings_.push_back(SysAllocString(variant ? L"robustness_b.bmp" : L"robustness_a.bmp"));
                value = reinterpret_cast<std::uintptr_t>(strings_.back());
                break;
        }
        // Runs after the switch to replace the distinct number: a count in second place would be
        // 48 and becomes 2, or 3 for variant 1.
        if (p.kind == Kind::Long && is_count(p.name)) value = 2 + variant;
        good_.push_back(value);
    }
}

Arguments::~Arguments() {
    // Includes the strings that bad_values() added, so its BSTR entries dangle once this object is
    // gone.
    for (BSTR s : strings_) SysFreeString(s);
}

std::vector<BadValue> Arguments::bad_values() const {
    std::vector<BadValue> bad;
    auto add = [&](size_t i, std::uint64_t bits, const std::string& what, bool null_pointer = false) {
        bad.push_back({i, bits, method_.params[i].name + " " + what, null_pointer});
    };
    // Widens through uint32_t so that the upper half is zero: -1 becomes 0x00000000FFFFFFFF.
    auto number = [](std::int32_t value) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value)); };
    const bool recording = setting_.recording_sdk;
    size_t width = SIZE_MAX, height = SIZE_MAX;
    for (size_t i = 0; i < method_.params.size(); ++i) {
        const Param& p = method_.params[i];
        switch (p.kind) {
            case Kind::Pointer:
            case Kind::Interface:
                add(i, 0, "null", true);
                break;
            case Kind::Bstr: {
                // Not flagged as a null pointer, because Automation treats a null BSTR as an empty
                // string.
                add(i, 0, "null");
                strings_.push_back(SysAllocString(L""));
                add(i, reinterpret_cast<std::uintptr_t>(strings_.back()), "empty");
                strings_.push_back(SysAllocStringLen(nullptr, 65536));
                // SysAllocStringLen without a source leaves the characters uninitialised but
                // writes the terminator after them, so filling exactly 65536 keeps it.
                std::wmemset(strings_.back(), L'n', 65536);
                add(i, reinterpret_cast<std::uintptr_t>(strings_.back()), "65536 characters long");
                break;
            }
            case Kind::Handle:
                add(i, number(0x7FFFFFF0), "naming nothing");
                if (p.name == "hCamera" && setting_.closed_camera) add(i, number(setting_.closed_camera), "closed");
                add(i, number(INT_MIN), "INT_MIN");
                break;
            case Kind::Address:
                add(i, 0, "null");
                if (recording) {
                    add(i, number(-1), "-1");
                    add(i, number(INT_MIN), "INT_MIN");
                }
                break;
            case Kind::Long:
                add(i, 0, "0");
                add(i, number(-1), "-1");
                add(i, number(INT_MIN), "INT_MIN");
                if (recording && !server_copies(method_.name, p.name)) add(i, number(INT_MAX), "INT_MAX");
                if (p.name == "width") width = i;
                if (p.name == "height") height = i;
                break;
            case Kind::Enum:
                add(i, number(-1), "-1, outside its list");
                add(i, number(INT_MAX), "INT_MAX, outside its list");
                break;
            default:
                break;
        }
    }
    // Done after the loop because the two may come in either order. 65536 * 65536 is 2^32, which
    // is 0 in 32 bits, though each value alone looks harmless.
    if (width != SIZE_MAX && height != SIZE_MAX) {
        bad.push_back({width, 65536, "width and height 65536", false, height, 65536});
    }
    return bad;
}

// Works on a copy, so good_ stays intact and each call differs from the good one only by the given
// bad value.
std::vector<std::uint64_t> Arguments::with(const BadValue* bad) const {
    std::vector<std::uint64_t> args = good_;
    if (bad) {
        args[bad->param] = bad->bits;
        if (bad->second != SIZE_MAX) args[bad->second] = bad->second_bits;
    }
    return args;
}

HRESULT call(ItolvexCOM* object, const Method& method, const Arguments& arguments, const BadValue* bad) {
    const std::vector<std::uint64_t> bits = arguments.with(bad);
    // The fill goes to the real buffer even when the bad value replaces the result pointer; a
    // pattern still there afterwards shows that nothing was written.
    std::memset(arguments.result(), 0x5A, 8);
    std::vector<VARIANT> values(bits.size());
    std::vector<VARTYPE> types(bits.size());
    std::vector<VARIANT*> pointers(bits.size());
    for (size_t i = 0; i < bits.size(); ++i) {
        VariantInit(&values[i]);
        switch (method.params[i].kind) {
            // The x64 convention passes floating-point arguments in other registers than integers,
            // so these two kinds need their true VARIANT type.
            case Kind::Float: {
                float f;
                const std::uint32_t low = static_cast<std::uint32_t>(bits[i]);
                std::memcpy(&f, &low, sizeof f);
                V_VT(&values[i]) = VT_R4;
                V_R4(&values[i]) = f;
                break;
            }
            case Kind::Double: {
                double d;
                std::memcpy(&d, &bits[i], sizeof d);
                V_VT(&values[i]) = VT_R8;
                V_R8(&values[i]) = d;
                break;
            }
            default:
                // Each remaining argument fills one 8-byte slot, from which the callee reads as
                // many low bits as it declares. Strings and pointers go as plain numbers too, so
                // no VARIANT owns anything and none needs clearing.
                V_VT(&values[i]) = VT_UI8;
                V_UI8(&values[i]) = bits[i];
        }
        types[i] = V_VT(&values[i]);
        pointers[i] = &values[i];
    }
    VARIANT result;
    VariantInit(&result);
    // The object pointer is passed apart from the arguments and is not in their count. `made`
    // tells whether the call could be set up; the method's own HRESULT arrives in `result` as a
    // VT_I4.
    const HRESULT made = DispCallFunc(object, method.vtable_offset, CC_STDCALL, VT_I4, static_cast<UINT>(bits.size()),
                                      types.data(), pointers.data(), &result);
    if (FAILED(made)) return made;
    return V_I4(&result);
}

IUnknown* quiet_callback() {
    // One shared instance serves all interface parameters and outlives any Arguments that holds
    // its address.
    static QuietCallback callback;
    return &callback;
}

}  // namespace robustness
