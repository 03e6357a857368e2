// The type library as the server module carries it, read back through the
// platform's type-library loader and compared with tables written from the
// interface's documentation (not from the IDL).

#include "server_module.h"
#include "tolvexAPICOM_idl.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

using idl_test::Bstr;
using idl_test::Narrow;
using idl_test::Ref;

namespace {

// --- Rendering type information as text ------------------------------------

std::string GuidText(const GUID& guid) {
    // StringFromGUID2 writes 38 characters, the braces included, and a terminator, 39 in all, so
    // 40 are enough. The hex digits come out in upper case, which is why the GUID strings in the
    // tables below are spelled with braces and capitals: they are compared as plain text.
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return Narrow(text);
}

// MEMBERID_NIL asks for the documentation of the type itself, not of one of its members. The other
// three outputs are passed as null because they are not wanted. A null name comes back as an empty
// string through Narrow, so it shows up as a mismatch in a comparison.
std::string TypeName(ITypeInfo* ti) {
    Bstr name;
    ti->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
    return name.str();
}

// Takes MEMBERID_NIL for the help string of the type and a memid for that of a method. A member
// with no help string and one with an empty help string both read as "", since Narrow turns a null
// BSTR into an empty string.
std::string HelpString(ITypeInfo* ti, MEMBERID id) {
    Bstr help;
    ti->GetDocumentation(id, nullptr, help.put(), nullptr, nullptr);
    return help.str();
}

// Works from the outside in by recursion: a pointer or an array renders its element type first and
// then appends "*" or its bounds. The owner travels along unchanged because a reference to another
// type inside a TYPEDESC has a meaning only for the type info it was read from.
std::string TypeText(ITypeInfo* owner, const TYPEDESC& t) {
    // The names are those used in the expected signatures below. VT_INT and VT_I4 keep separate
    // names although both are 32 bits wide, so that "int x" in AdjustDisplayWindow is told apart
    // from "long x" in CreateDisplayWindow.
    static const std::pair<VARTYPE, const char*> kBase[] = {
        {VT_I1, "char"},
        {VT_I2, "short"},
        {VT_I4, "long"},
        {VT_INT, "int"},
        {VT_I8, "int64"},
        {VT_UI1, "unsigned char"},
        {VT_UI2, "unsigned short"},
        {VT_UI4, "unsigned long"},
        {VT_UINT, "unsigned int"},
        {VT_UI8, "unsigned int64"},
        {VT_R4, "float"},
        {VT_R8, "double"},
        {VT_BSTR, "BSTR"},
        {VT_BOOL, "VARIANT_BOOL"},
        {VT_VARIANT, "VARIANT"},
        {VT_HRESULT, "HRESULT"},
        {VT_VOID, "void"},
        {VT_UNKNOWN, "IUnknown*"},
        {VT_DISPATCH, "IDispatch*"},
    };
    // The tag vt decides which member of the union in TYPEDESC holds data: lptdesc for a pointer,
    // lpadesc for a C array, hreftype for a named type. Reading one of them under another tag
    // would follow a meaningless value.
    switch (t.vt) {
        case VT_PTR:
            // One level of indirection is peeled off per call. A "BSTR*" parameter arrives as
            // VT_PTR to VT_BSTR: the inner call returns "BSTR" and this line makes it "BSTR*".
            return TypeText(owner, *t.lptdesc) + "*";
        case VT_CARRAY: {
            std::string text = TypeText(owner, t.lpadesc->tdescElem);
            // Dimensions are appended in the order in which they are stored. TolvexReserved in
            // TOLVEX_IMAGE_FORMAT_COM has one dimension with lower bound 0 and 8 elements, so
            // "long" becomes "long[8]".
            for (USHORT d = 0; d < t.lpadesc->cDims; ++d) {
                const SAFEARRAYBOUND& b = t.lpadesc->rgbounds[d];
                // A lower bound other than 0 shows up as "[lb:count]".
                text += "[" + (b.lLbound ? std::to_string(b.lLbound) + ":" : std::string()) +
                        std::to_string(b.cElements) + "]";
            }
            return text;
        }
        // Structs, enums and interfaces are rendered by name alone. Their members are not visited,
        // so the recursion ends here even if types refer to one another.
        case VT_USERDEFINED: {
            Ref<ITypeInfo> target;
            // A reference that can't be resolved gives a visible marker in the text, so the
            // comparison fails with a readable difference and the null target is not used.
            if (FAILED(owner->GetRefTypeInfo(t.hreftype, target.put()))) return "<unresolved>";
            return TypeName(target.get());
        }
        default:
            // A plain search is enough for a table this short. The type codes in it are distinct,
            // so the order of the entries has no effect on the result.
            for (const auto& [vt, name] : kBase)
                if (vt == t.vt) return name;
            // A type code outside the table is still rendered, by number, so that an unexpected
            // type can be recognised in the failure message. VT_DATE, for example, would appear as
            // "vt7".
            return "vt" + std::to_string(t.vt);
    }
}

// "[in] ", "[out,retval] ", ... or nothing for a parameter without flags.
std::string ParamFlagsText(USHORT flags) {
    // The order of this table fixes the order of the words in the result. A return parameter has
    // the bits 2 and 8 set, and since "out" stands before "retval" here, it reads "[out,retval] "
    // as the expected signatures have it.
    static const std::pair<USHORT, const char*> kFlags[] = {
        {PARAMFLAG_FIN, "in"},
        {PARAMFLAG_FOUT, "out"},
        {PARAMFLAG_FLCID, "lcid"},
        {PARAMFLAG_FRETVAL, "retval"},
        {PARAMFLAG_FOPT, "opt"},
        {PARAMFLAG_FHASDEFAULT, "hasdefault"},
        {PARAMFLAG_FHASCUSTDATA, "custdata"},
    };
    std::string text;
    for (const auto& [bit, name] : kFlags)
        if (flags & bit) text += (text.empty() ? "" : ",") + std::string(name);
    // The trailing space belongs to the result, so Signature can put the type straight after it.
    // With no flags the result is empty, without brackets or space, as for "unsigned char
    // GpoValues" in GpioWrite.
    return text.empty() ? text : "[" + text + "] ";
}

// "<slot> <dispid> Name([in] long a, [out,retval] VARIANT_BOOL* b)"
std::string Signature(ITypeInfo* ti, const FUNCDESC& f) {
    // GetNames puts the name of the function in entry 0 and the names of its parameters after it,
    // so 64 entries serve a function with up to 63 parameters. The array starts out null, and
    // Narrow accepts null for an entry that was not filled.
    BSTR names[64] = {};
    UINT count = 0;
    ti->GetNames(f.memid, names, 64, &count);
    // oVft is a byte offset into the virtual table and is shown as a slot number. With pointers of
    // 8 bytes, offset 56 gives slot 7. An offset that is no multiple of the pointer size would be
    // rounded by the division, so it is printed raw instead: 57 gives "oVft57", which matches no
    // expected line.
    std::string text =
        (f.oVft % sizeof(void*) ? "oVft" + std::to_string(f.oVft) : std::to_string(f.oVft / sizeof(void*))) + " " +
        std::to_string(f.memid) + " " + Narrow(names[0]) + "(";
    // Parameter i has its name in entry i + 1, behind the name of the function. If fewer names
    // came back than there are parameters, the rest read "<unnamed>", and the entries beyond count
    // are not touched.
    for (SHORT i = 0; i < f.cParams; ++i) {
        const ELEMDESC& p = f.lprgelemdescParam[i];
        text += (i ? ", " : "") + ParamFlagsText(p.paramdesc.wParamFlags) + TypeText(ti, p.tdesc) + " " +
                (UINT(i + 1) < count ? Narrow(names[i + 1]) : std::string("<unnamed>"));
    }
    // The caller of GetNames owns the strings it returns. Just the first count entries were
    // filled, and they are freed after the text has been built from them.
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    return text + ")";
}

// What every method of a vtable interface shares: a pure virtual stdcall
// method returning HRESULT, no optional parameters, no function flags.
std::string FunctionTraits(ITypeInfo* ti, const FUNCDESC& f) {
    // The words and their order must stay the same as in kPlainMethod, because the two strings are
    // compared as a whole. One string per method keeps a failure readable: it shows which of the
    // traits differs.
    return "kind " + std::to_string(f.funckind) + ", invoke " + std::to_string(f.invkind) + ", callconv " +
           std::to_string(f.callconv) + ", returns " + TypeText(ti, f.elemdescFunc.tdesc) + ", opt " +
           std::to_string(f.cParamsOpt) + ", flags " + std::to_string(f.wFuncFlags);
}

// Built from the platform's constants and not from typed-in numbers, in the exact layout that
// FunctionTraits produces. A trait added to one of them has to be added to the other.
const std::string kPlainMethod = "kind " + std::to_string(FUNC_PUREVIRTUAL) + ", invoke " +
                                 std::to_string(INVOKE_FUNC) + ", callconv " + std::to_string(CC_STDCALL) +
                                 ", returns HRESULT, opt 0, flags 0";

// Pairs GetTypeAttr with ReleaseTypeAttr, so the attributes are given back even when an ASSERT
// leaves the test early. Copying is deleted because two copies would release the same TYPEATTR
// twice.
struct Attr {
    explicit Attr(ITypeInfo* ti) : ti_(ti) { ti_->GetTypeAttr(&a_); }
    ~Attr() { ti_->ReleaseTypeAttr(a_); }
    Attr(const Attr&) = delete;
    Attr& operator=(const Attr&) = delete;
    const TYPEATTR* operator->() const { return a_; }

private:
    // A borrowed pointer on which no reference is taken. The Ref it comes from has to outlive this
    // object; the tests ensure that by declaring the Ref first, since locals are destroyed in
    // reverse order.
    ITypeInfo* ti_;
    TYPEATTR* a_ = nullptr;
};

// Pairs GetFuncDesc with ReleaseFuncDesc in the same way as Attr does for the type attributes, and
// also records whether the call succeeded.
struct Func {
    // The index is the position of the function in the type info, counted from 0. It is neither
    // the DISPID nor the virtual-table slot: index 0 of the vtable half of ItolvexCOM is slot 7
    // with DISPID 58. An index past the last function makes the call fail and leaves ok false.
    Func(ITypeInfo* ti, UINT index) : ti_(ti) { ok = SUCCEEDED(ti_->GetFuncDesc(index, &f_)); }
    ~Func() {
        // After a failed call there is no descriptor to give back, so the release depends on ok.
        if (ok) ti_->ReleaseFuncDesc(f_);
    }
    Func(const Func&) = delete;
    Func& operator=(const Func&) = delete;
    const FUNCDESC& operator*() const { return *f_; }
    const FUNCDESC* operator->() const { return f_; }
    // Has to be checked before * or -> is used, since f_ is null when the call failed. It is set
    // in the constructor's body, which runs after the initialisers of the members, so neither this
    // false nor the null of f_ overwrites the outcome.
    bool ok = false;

private:
    ITypeInfo* ti_;
    FUNCDESC* f_ = nullptr;
};

// The counterpart of Func for the fields of a record and the members of an enum, both of which a
// type library describes by VARDESC. The same rules hold: check ok first, and keep the type info
// alive for as long as this object exists.
struct Var {
    Var(ITypeInfo* ti, UINT index) : ti_(ti) { ok = SUCCEEDED(ti_->GetVarDesc(index, &v_)); }
    ~Var() {
        // Released just when there is a descriptor, as in Func.
        if (ok) ti_->ReleaseVarDesc(v_);
    }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    const VARDESC* operator->() const { return v_; }
    bool ok = false;

private:
    ITypeInfo* ti_;
    VARDESC* v_ = nullptr;
};

// Member ids are resolved within one type info, so ti must be the one the descriptor with this id
// was read from. The tests use it for methods, for record fields and for enum members.
std::string MemberName(ITypeInfo* ti, MEMBERID id) {
    Bstr name;
    ti->GetDocumentation(id, name.put(), nullptr, nullptr, nullptr);
    return name.str();
}

// --- What the type library must say -----------------------------------------

constexpr const char* kLibId = "{5604E971-26DE-4920-99FB-C90A28DED886}";
// Checked against the GUID stored in the library, while the test finds the class through
// CLSID_tolvexCOM from the generated header. The header and the library thus have to agree with
// this text as well as with each other.
constexpr const char* kClsId = "{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}";
// Expected on both halves of ItolvexCOM: a dual interface has one IID, which its dispatch half and
// its vtable half share.
constexpr const char* kIid = "{14E11529-2228-45B0-BF57-ABBA74271DCB}";
// The well-known id of the standard OLE automation library. ItolvexCOMIsADualInterface uses it to
// tell an imported IDispatch from one of the same name declared in this library.
constexpr const char* kStdOle2LibId = "{00020430-0000-0000-C000-000000000046}";

struct TypeEntry {
    const char* name;
    // Enters the comparison as its number, so a difference shows up as, for example, "tolvexCOM
    // kind 5" for a coclass.
    TYPEKIND kind;
};

// The order is that of the indexes in the library and is part of what is checked. The interfaces
// stand here as TKIND_DISPATCH because a library lists a dual interface by its dispatch half; the
// vtable half has to be asked for through VtableHalf.
const TypeEntry kTypes[] = {
    {"ItolvexCOMRGBPreviewCallback", TKIND_DISPATCH},
    {"ItolvexCOMSnapshotCallback", TKIND_DISPATCH},
    {"ItolvexCOMStreamingCallback", TKIND_DISPATCH},
    {"tolvexCOM", TKIND_COCLASS},
    {"ItolvexCOM", TKIND_DISPATCH},
    {"TOLVEX_PIXEL_FORMAT", TKIND_ENUM},
    {"TOLVEX_CONVERSION_COM", TKIND_RECORD},
    {"TOLVEX_DEMOSAIC_METHOD", TKIND_ENUM},
    {"TOLVEX_CORRECTION_MATRIX", TKIND_ENUM},
    {"TOLVEX_SNAPSHOT_COM", TKIND_RECORD},
    {"TOLVEX_FRAME_FORMAT_COM", TKIND_RECORD},
    {"TOLVEX_SHUTTER_TYPE", TKIND_ENUM},
    {"TOLVEX_IMAGE_FORMAT_COM", TKIND_RECORD},
    {"TOLVEX_CONVERSION_PARAMS_COM", TKIND_RECORD},
    {"DP_PROC_T_COM", TKIND_ENUM},
    {"TOLVEX_AVITYPE", TKIND_ENUM},
    {"TOLVEX_VERSION_COM", TKIND_RECORD},
    {"TOLVEX_PROPERTY", TKIND_ENUM},
    {"TOLVEX_STREAMINGAVI_MODE", TKIND_ENUM},
    {"TOLVEX_PROP_FLAG", TKIND_ENUM},
    {"TOLVEX_STREAMING_MODE", TKIND_ENUM},
    {"TOLVEX_COLOR_FORMAT", TKIND_ENUM},
    {"TOLVEX_FLIPPING", TKIND_ENUM},
};

// ItolvexCOM in virtual-table order: "<slot> <DISPID> <signature>".
const char* const kMethods[] = {
    "7 58 TakeVideo([in] long hCamera, [in] long numFrames, [in] long pDataBuffer, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "8 108 ConvertBmp24ToRgb24([in] long pFrame, [in] long width, [in] long height, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "9 109 ConvertFrameToGreyscale8([in] long hCamera, [in] long pDest, [in] long pSrc, [in] long width, [in] long "
    "height, [in] TOLVEX_PIXEL_FORMAT pixelFormat, [in] TOLVEX_CONVERSION_COM* pParams, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "10 110 ConvertFrameToGreyscale16([in] long hCamera, [in] long pDest, [in] long pSrc, [in] long width, [in] long "
    "height, [in] TOLVEX_PIXEL_FORMAT pixelFormat, [in] TOLVEX_CONVERSION_COM* pParams, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "11 11 ConvertFrameToRgb24([in] long hCamera, [in] long pDest, [in] long pSrc, [in] long width, [in] long height, "
    "[in] TOLVEX_PIXEL_FORMAT inputPixelFormat, [in] TOLVEX_CONVERSION_COM* pParams, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "12 112 ConvertFrameToRgb32([in] long hCamera, [in] long pDest, [in] long pSrc, [in] long width, [in] long height, "
    "[in] TOLVEX_PIXEL_FORMAT inputPixelFormat, [in] TOLVEX_CONVERSION_COM* pParams, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "13 113 ConvertFrameToRgb48([in] long hCamera, [in] long pDest, [in] long pSrc, [in] long width, [in] long height, "
    "[in] TOLVEX_PIXEL_FORMAT inputPixelFormat, [in] TOLVEX_CONVERSION_COM* pParams, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "14 138 PermanentBufferRead([in] long hCamera, [in] long pBuf, [in] long offset, [in] long length, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "15 139 PermanentBufferWrite([in] long hCamera, [in] long pBuf, [in] long offset, [in] long length, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "16 49 SaveImage([in] long width, [in] long height, [in] TOLVEX_PIXEL_FORMAT pixelFormat, [in] long pData, [in] "
    "BSTR pFileName, [out,retval] VARIANT_BOOL* retValue)",
    "17 55 TakeFastFrame([in] long hCamera, [in] long pDataBuffer, [out,retval] VARIANT_BOOL* retValue)",
    "18 56 TakeSnapshot([in] long hCamera, [in] TOLVEX_SNAPSHOT_COM* pSettings, [in] long pDataBuffer, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "19 157 TakeSynchronousSnapshots([in] long syncSnapsHandle, [in,out] long* ppBuffers, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "20 210 GetImageIntensity([in] long hCamera, [in] long pFrame, [in] TOLVEX_IMAGE_FORMAT_COM* pImageFormat, [in] "
    "long startX, [in] long startY, [in] long width, [in] long height, [out] float* pIntensity, [out] float* "
    "pRedIntensity, [out] float* pGreen1Intensity, [out] float* pGreen2Intensity, [out] float* pBlueIntensity, "
    "[out,retval] VARIANT_BOOL* retValue)",
    "21 180 SaveImageEx([in] long hCamera, [in] long width, [in] long height, [in] TOLVEX_PIXEL_FORMAT pixelFormat, "
    "[in] long pData, [in] BSTR pFileName, [out,retval] VARIANT_BOOL* retValue)",
    "22 181 ForceTakeFastFrame([in] long hCamera, [in] long pData, [out,retval] VARIANT_BOOL* retValue)",
    "23 182 TakeFastFrameNoTrigger([in] long hCamera, [in] long pData, [out,retval] VARIANT_BOOL* retValue)",
    "24 192 Rs232Transmit([in] long hCamera, [in] long pData, [in] long length, [out,retval] VARIANT_BOOL* retValue)",
    "25 193 Rs232Receive([in] long hCamera, [in] long pData, [in] long maxLength, [out,retval] VARIANT_BOOL* retValue)",
    "26 199 ConvertFrameToGreyscale8Ex([in] long hCamera, [in] long pDest, [in] long pSrc, [in] "
    "TOLVEX_IMAGE_FORMAT_COM* pImageFormat, [in] TOLVEX_CONVERSION_PARAMS_COM* pParams, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "27 200 ConvertFrameToGreyscale16Ex([in] long hCamera, [in] long pDest, [in] long pSrc, [in] "
    "TOLVEX_IMAGE_FORMAT_COM* pImageFormat, [in] TOLVEX_CONVERSION_PARAMS_COM* pParams, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "28 201 ConvertFrameToRgb24Ex([in] long hCamera, [in] long pDest, [in] long pSrc, [in] TOLVEX_IMAGE_FORMAT_COM* "
    "pImageFormat, [in] TOLVEX_CONVERSION_PARAMS_COM* pParams, [out,retval] VARIANT_BOOL* retValue)",
    "29 202 ConvertFrameToRgb32Ex([in] long hCamera, [in] long pDest, [in] long pSrc, [in] TOLVEX_IMAGE_FORMAT_COM* "
    "pImageFormat, [in] TOLVEX_CONVERSION_PARAMS_COM* pParams, [out,retval] VARIANT_BOOL* retValue)",
    "30 203 ConvertFrameToRgb48Ex([in] long hCamera, [in] long pDest, [in] long pSrc, [in] TOLVEX_IMAGE_FORMAT_COM* "
    "pImageFormat, [in] TOLVEX_CONVERSION_PARAMS_COM* pParams, [out,retval] VARIANT_BOOL* retValue)",
    "31 184 AdjustWhiteBalanceFromSnapshot([in] long hCamera, [in] TOLVEX_SNAPSHOT_COM* pSettings, [in] long pData, "
    "[in] float redOverGreen, [in] float blueOverGreen, [in] long startX, [in] long startY, [in] long width, [in] long "
    "height, [out,retval] VARIANT_BOOL* retValue)",
    "32 213 ConvertMsRgb24ToStdRgb24([in] long pFrameBuffer, [in] long width, [in] long height, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "33 62 BuildHighResImageEx([in] long hCamera, [in] TOLVEX_FRAME_FORMAT_COM* format, [in] long pDataBuffer, [in] "
    "DP_PROC_T_COM DPParam, [out,retval] VARIANT_BOOL* retValue)",
    "34 104 AdjustDisplayWindow([in] long hCamera, [in] BSTR* lpTitle, [in] int x, [in] int y, [in] int width, [in] "
    "int height, [out,retval] VARIANT_BOOL* retValue)",
    "35 5 CameraClose([in] long hCamera, [out,retval] VARIANT_BOOL* retValue)",
    "36 6 CameraOpen([in] long cameraNumber, [out,retval] long* cameraHandle)",
    "37 7 CameraReset([in] long hCamera, [out,retval] VARIANT_BOOL* retValue)",
    "38 168 ConvertRawAVIToStdVideo([in] long hCamera, [in] BSTR pOutputFileName, [in] BSTR pInputFileName, [in] "
    "TOLVEX_AVITYPE outputType, [out,retval] VARIANT_BOOL* retValue)",
    "39 14 CreateDisplayWindow([in] long hCamera, [in] BSTR lpTitle, [in] long dwStyle, [in] long x, [in] long y, [in] "
    "long width, [in] long height, [in] long parentWnd, [in] long childId, [out,retval] VARIANT_BOOL* retValue)",
    "40 15 DestroyDisplayWindow([in] long hCamera, [out,retval] VARIANT_BOOL* retValue)",
    "41 116 DigitalWhiteBalance([in] long hCamera, [in] long startX, [in] long startY, [in] long width, [in] long "
    "height, [out,retval] VARIANT_BOOL* retValue)",
    "42 117 DigitalWhiteBalanceEx([in] long hCamera, [in] double redOverGreen, [in] double blueOverGreen, [in] long "
    "startX, [in] long startY, [in] long width, [in] long height, [out,retval] VARIANT_BOOL* retValue)",
    "43 18 DisableFastFrames([in] long hCamera, [out,retval] VARIANT_BOOL* retValue)",
    "44 119 DisableSynchronousSnapshots([in] long syncSnapsHandle, [out,retval] VARIANT_BOOL* retValue)",
    "45 120 DisplayPropertyPage([in] long hCamera, [in] long parentWnd, [out,retval] VARIANT_BOOL* retValue)",
    "46 121 DisplayVideoFormatPage([in] long hCamera, [in] long parentWnd, [out,retval] VARIANT_BOOL* retValue)",
    "47 22 EnableFastFrames([in] long hCamera, [in] TOLVEX_SNAPSHOT_COM* pSettings, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "48 123 EnableSynchronousSnapshots([in] long numberOfCameras, [in] long* phCameras, [in,out] TOLVEX_SNAPSHOT_COM* "
    "ppSettings, [out,retval] long* retValue)",
    "49 124 EnumAvailableFrameRates([in] long hCamera, [in] long entryCount, [out] float* pAvailableFrameRates, "
    "[out,retval] long* retValue)",
    "50 125 EnumCameras([out] TOLVEX_VERSION_COM* pVersionsArray, [in] long arrayCount, [out,retval] long* retValue)",
    "51 26 GetCameraId([in] long hCamera, [out] long* pId, [out,retval] VARIANT_BOOL* retValue)",
    "52 127 GetCurrentMatrix([in] long hCamera, [out] float* pMatrix, [out,retval] VARIANT_BOOL* retValue)",
    "53 28 GetFormat([in] long hCamera, [out] TOLVEX_FRAME_FORMAT_COM* format, [out] float* pFrameRate, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "54 29 GetLastError([out,retval] long* lastError)",
    "55 208 GetLastErrorForCamera([in] long hCamera, [out,retval] long* lastError)",
    "56 30 GetProperty([in] long hCamera, [in] TOLVEX_PROPERTY property, [out] float* pValue, [out] long* pFlags, "
    "[out,retval] VARIANT_BOOL* retValue)",
    "57 131 GpioRead([in] long hCamera, [out] unsigned char* pGpoValues, [out] unsigned char* pGpiValues, [out,retval] "
    "VARIANT_BOOL* retValue)",
    // GpoValues is declared without direction attributes: no parameter flags at all.
    "58 132 GpioWrite([in] long hCamera, unsigned char GpoValues, [out,retval] VARIANT_BOOL* retValue)",
    "59 133 GpoSelect([in] long hCamera, [in] unsigned char gpoEnable, [out,retval] VARIANT_BOOL* retValue)",
    "60 209 GpioConfigure([in] long hCamera, [in] unsigned char enableOutput, [out,retval] VARIANT_BOOL* retValue)",
    "61 34 NumCameras([out,retval] long* numberOfCameras)",
    "62 35 OneShotAutoExposure([in] long hCamera, [in] long target, [in] long startX, [in] long startY, [in] long "
    "width, [in] long height, [out,retval] VARIANT_BOOL* retValue)",
    "63 36 OneShotAutoWhiteBalance([in] long hCamera, [in] long startX, [in] long startY, [in] long width, [in] long "
    "height, [out,retval] VARIANT_BOOL* retValue)",
    "64 37 OneShotAutoWhiteBalanceEx([in] long hCamera, [in] double redOverGreen, [in] double blueOverGreen, [in] long "
    "startX, [in] long startY, [in] long width, [in] long height, [out,retval] VARIANT_BOOL* retValue)",
    "65 170 PreviewAVIClose([in] long hAvi, [out,retval] VARIANT_BOOL* retValue)",
    "66 171 PreviewAVIControl([in] long hAvi, [in] TOLVEX_STREAMINGAVI_MODE controlType, [in] long hWnd, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "67 172 PreviewAVIGetDuration([in] long hAvi, [out] int64* pDurationMinutes, [out] int64* pDurationSeconds, [out] "
    "int64* pDurationMilliseconds, [out] int64* pDurationMicroseconds, [out,retval] VARIANT_BOOL* retValue)",
    "68 179 PreviewAVIGetFormat([in] long hAvi, [out] long* width, [out] long* height, [out] long* fileType, [out] "
    "long* bitDepth, [out,retval] VARIANT_BOOL* retValue)",
    "69 173 PreviewAVIGetFrameCount([in] long hAvi, [out] int64* pFrameCount, [out,retval] VARIANT_BOOL* retValue)",
    "70 174 PreviewAVIGetFrameRate([in] long hAvi, [out] float* pFrameRate, [out,retval] VARIANT_BOOL* retValue)",
    "71 176 PreviewAVIGetPositionFrame([in] long hAvi, [out] int64* pPositionCurrentFrame, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "72 175 PreviewAVIGetPositionTime([in] long hAvi, [out] int64* pPositionMinutes, [out] int64* pPositionSeconds, "
    "[out] int64* pPositionMilliSeconds, [out] int64* pPositionMicroSeconds, [out,retval] VARIANT_BOOL* retValue)",
    "73 169 PreviewAVIOpen([in] BSTR pOutputFileName, [out,retval] long* hAvi)",
    "74 178 PreviewAVISetPositionFrame([in] long hAvi, [in] int64 pPositionFrame, [out,retval] VARIANT_BOOL* retValue)",
    "75 177 PreviewAVISetPositionTime([in] long hAvi, [in] int64 pPositionMinutes, [in] int64 pPositionSeconds, [in] "
    "int64 pPositionMilliSeconds, [in] int64 pPositionMicroSeconds, [out,retval] VARIANT_BOOL* retValue)",
    "76 140 PropertyRange([in] long hCamera, [in] TOLVEX_PROPERTY property, [out] float* pMin, [out] float* pMax, "
    "[out] float* pDefault, [out] long* pFlags, [out,retval] VARIANT_BOOL* retValue)",
    "77 41 QueryDisplayFrameRate([in] long hCamera, [out] float* pValue, [out,retval] VARIANT_BOOL* retValue)",
    "78 142 QueryExternInterface([in] long hCamera, [out] long* pExternInterface, [out,retval] VARIANT_BOOL* retValue)",
    "79 143 QueryRgbPreviewPixelFormat([in] long hCamera, [out] TOLVEX_PIXEL_FORMAT* pRgbPixelFormat, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "80 44 QueryVersion([in] long hCamera, [out] TOLVEX_VERSION_COM* pVersion, [out,retval] VARIANT_BOOL* retValue)",
    "81 145 ReadRegister([in] long hCamera, [in] long address, [in] long numReg, [out] long* pValue, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "82 146 RemoveRgbPreviewCallback([in] long hCamera, [in] long callbackId, [out,retval] VARIANT_BOOL* retValue)",
    "83 147 RemoveSnapshotCallback([in] long hCamera, [in] long callbackId, [out,retval] VARIANT_BOOL* retValue)",
    "84 148 RemoveStreamingCallback([in] long hCamera, [in] long callbackId, [out,retval] VARIANT_BOOL* retValue)",
    "85 50 SetFormat([in] long hCamera, [in] TOLVEX_FRAME_FORMAT_COM* format, [in] float frameRate, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "86 51 SetProperty([in] long hCamera, [in] TOLVEX_PROPERTY property, [in] float value, [in] TOLVEX_PROP_FLAG "
    "flags, [out,retval] VARIANT_BOOL* retValue)",
    "87 152 Setup8bitsLUT([in] long hCamera, [in] unsigned char* pLut, [in] long length, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "88 153 SetupCustomMatrix([in] long hCamera, [in] float* pMatrix, [out,retval] VARIANT_BOOL* retValue)",
    "89 54 StreamVideoControl([in] long hCamera, [in] TOLVEX_STREAMING_MODE controlType, [in] long hWnd, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "90 167 StreamVideoControlAVI([in] long hCamera, [in] TOLVEX_STREAMING_MODE controlType, [in] BSTR pFileName, [in] "
    "long hWnd, [out,retval] VARIANT_BOOL* retValue)",
    "91 159 TakeVideoEx([in] long hCamera, [out] unsigned char* pDataCoords, [out] long* pLength, [in] long timeout, "
    "[out,retval] VARIANT_BOOL* retValue)",
    "92 160 WriteRegister([in] long hCamera, [in] long address, [in] long numReg, [in] long* pValue, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "93 211 AutoRoiGet([in] long hCamera, [out] long* pStartX, [out] long* pStartY, [out] long* pWidth, [out] long* "
    "pHeight, [out,retval] VARIANT_BOOL* retValue)",
    "94 212 AutoRoiSet([in] long hCamera, [in] long startX, [in] long startY, [in] long width, [in] long height, "
    "[out,retval] VARIANT_BOOL* retValue)",
    "95 183 SetTriggerMode([in] long hCamera, [in] long useHwTrigger, [out,retval] VARIANT_BOOL* retValue)",
    "96 185 OneShotAutoIris([in] long hCamera, [in] long target, [in] long startX, [in] long startY, [in] long width, "
    "[in] long height, [out,retval] VARIANT_BOOL* retValue)",
    "97 186 AutoFocusStart([in] long hCamera, [in] long startX, [in] long startY, [in] long width, [in] long height, "
    "[in] float putZeroThere1, [in] float putZeroThere2, [in] float putZeroThere3, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "98 187 AutoFocusWait([in] long hCamera, [in] long timeout, [out,retval] VARIANT_BOOL* retValue)",
    "99 188 AutoFocusStop([in] long hCamera, [out,retval] VARIANT_BOOL* retValue)",
    "100 189 AutoFocusQueryProgress([in] long hCamera, [out] float* pPercentageCompleted, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "101 190 InitAutoLens([in] long hCamera, [in] long force, [out,retval] VARIANT_BOOL* retValue)",
    "102 191 Setup8bitsColorLUT([in] long hCamera, [in] unsigned char* pLut, [in] long length, [in] long applyOnRed, "
    "[in] long applyOnGreen1, [in] long applyOnGreen2, [in] long applyOnBlue, [out,retval] VARIANT_BOOL* retValue)",
    "103 196 GetTruePixelDepth([in] long hCamera, [out] long* pCount, [out,retval] VARIANT_BOOL* retValue)",
    "104 197 GetVideoImageFormat([in] long hCamera, [out] TOLVEX_IMAGE_FORMAT_COM* pImageFormat, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "105 198 GetStillImageFormat([in] long hCamera, [out] TOLVEX_IMAGE_FORMAT_COM* pImageFormat, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "106 204 GetColorFormat([in] long hCamera, [out] TOLVEX_COLOR_FORMAT* pColorFormat, [in] long* pFlags, "
    "[out,retval] VARIANT_BOOL* retValue)",
    "107 205 GetFlipping([in] long hCamera, [out] TOLVEX_FLIPPING* pFlipping, [in] long* pFlags, [out,retval] "
    "VARIANT_BOOL* retValue)",
    "108 206 SetTimeout([in] long hCamera, [in] unsigned char still, [in] float pTimeout, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "109 207 TriggerFastFrame([in] long hCamera, [out,retval] VARIANT_BOOL* retValue)",
    "110 101 AddRgbPreviewCallback([in] long hCamera, [in] ItolvexCOMRGBPreviewCallback* pCallback, [in] long* "
    "pCBContext, [in] long rgbPixelFormat, [out,retval] long* retValue)",
    "111 103 AddStreamingCallback([in] long hCamera, [in] ItolvexCOMStreamingCallback* pCallback, [in] long* "
    "pCBContext, [out,retval] long* retValue)",
    "112 102 AddSnapshotCallback([in] long hCamera, [in] ItolvexCOMSnapshotCallback* pCallback, [in] long* pCBContext, "
    "[out,retval] long* retValue)",
    "113 161 OneShotAutoExposureEx([in] long hCamera, [in] long target, [in] long startX, [in] long startY, [in] long "
    "width, [in] long height, [in] float lightingFrequency, [out,retval] VARIANT_BOOL* retValue)",
    "114 164 GetResolutionSize([in] long hCamera, [out] long* width, [out] long* height, [out,retval] VARIANT_BOOL* "
    "retValue)",
    "115 165 RgbCallbackEvent([out] VARIANT_BOOL* retValue, [out,retval] VARIANT_BOOL* returnValue)",
    "116 166 TheCallbackEvent([out,retval] VARIANT_BOOL* retValue)",
};

// Describes a dual interface with a single method that derives directly from IUnknown. This is why
// the methods below start at slot 3, behind the three of IUnknown, and not at slot 7 as in
// ItolvexCOM.
struct CallbackInterface {
    const char* name;
    const char* iid;
    const char* help;
    // The test CallbackInterfaces cuts the method name out of this text by skipping four
    // characters, so slot and DISPID must have one digit each, as in "3 1 ".
    const char* method;  // "<slot> <DISPID> <signature>"
    // Given separately because it doesn't follow from the name of the method, unlike in
    // ItolvexCOM, where the help string is "method " and the name.
    const char* methodHelp;
};

// The help strings are spelled as clients have always seen them.
const CallbackInterface kCallbacks[] = {
    {"ItolvexCOMRGBPreviewCallback", "{8AB8E236-405A-41F8-BC6E-1B7B6C854A19}",
     "ItolvexCOM RGBPreivew Callback Interface",
     "3 1 RGBPreviewCallback([in] long pContext, [in] long pData, [in] unsigned long dataLen, [in] unsigned long "
     "unused)",
     "method RGBPreivew Callback"},
    {"ItolvexCOMSnapshotCallback", "{FE75F670-B921-4A88-8AA4-5F49ED2E3D7D}", "ItolvexCOM Snapshot Callback Interface",
     "3 1 SnapshotCallback([in] long pContext, [in] long pData, [in] unsigned long dataLen)",
     "method Streaming Callback"},
    {"ItolvexCOMStreamingCallback", "{6B3648F7-010E-4220-83C7-DC124D2D6DF4}", "ItolvexCOM Streaming Callback Interface",
     "3 1 StreamingCallback([in] long pContext, [in] long pData, [in] unsigned long dataLen)",
     "method Streaming Callback"},
};

// The layout of a struct as clients lay it out in memory. Offsets and size are checked along with
// names and types, because a field that moves breaks callers compiled against the old layout even
// if its name stays the same.
struct Record {
    const char* name;
    // The size of the whole struct in bytes, nested structs included.
    ULONG size;
    // In order of declaration. The offset is in bytes from the start of the struct, and the type
    // is spelled the way TypeText renders it.
    std::vector<std::string> fields;  // "<offset> <name> <type>"
};

// The entries depend on one another. In TOLVEX_SNAPSHOT_COM the nested format starts at 44 and
// takes the 28 bytes of TOLVEX_FRAME_FORMAT_COM, so shutterType follows at 72. In
// TOLVEX_IMAGE_FORMAT_COM the array starts at 20 and takes 8 times 4 bytes, which gives the size
// of 52. Growing a nested struct therefore means adjusting the structs around it too.
const Record kRecords[] = {
    {"TOLVEX_CONVERSION_COM",
     8,
     {"0 DemosaicMethod TOLVEX_DEMOSAIC_METHOD", "4 CorrectionMatrix TOLVEX_CORRECTION_MATRIX"}},
    {"TOLVEX_SNAPSHOT_COM",
     96,
     {"0 exposure float", "4 globalGain float", "8 gainRed_Mag float", "12 gainBlue_Cyan float",
      "16 gainGrn1_Yel1 float", "20 gainGrn2_Yel2 float", "24 bufferLastFrame long", "28 useStrobe_strobeFlags long",
      "32 strobeDelay float", "36 useHwTrigger long", "40 timeout float", "44 format TOLVEX_FRAME_FORMAT_COM",
      "72 shutterType TOLVEX_SHUTTER_TYPE", "76 exposureDelay float", "80 ulReserved1 long", "84 ulReserved2 long",
      "88 flReserved1 float", "92 flReserved2 float"}},
    {"TOLVEX_FRAME_FORMAT_COM",
     28,
     {"0 xOffset long", "4 yOffset long", "8 width long", "12 height long", "16 pixelFormat TOLVEX_PIXEL_FORMAT",
      "20 subSample_binning_X unsigned short", "22 flagsX unsigned short", "24 subSample_binning_Y unsigned short",
      "26 flagsY unsigned short"}},
    {"TOLVEX_IMAGE_FORMAT_COM",
     52,
     {"0 Size long", "4 width long", "8 height long", "12 pixelFormat TOLVEX_PIXEL_FORMAT", "16 ImageSize long",
      "20 TolvexReserved long[8]"}},
    {"TOLVEX_CONVERSION_PARAMS_COM",
     44,
     {"0 Size long", "4 DemosaicMethod TOLVEX_DEMOSAIC_METHOD", "8 CorrectionMatrix TOLVEX_CORRECTION_MATRIX",
      "12 FlipX long", "16 FlipY long", "20 Hue float", "24 Saturation float", "28 UseColorGainsOverWb long",
      "32 DigitalGainOrGainRed float", "36 DigitalWhiteBalanceUOrGainGreen float",
      "40 DigitalWhiteBalanceVOrGainBlue float"}},
    {"TOLVEX_VERSION_COM",
     28,
     {"0 firmware long", "4 fpga long", "8 api long", "12 driver long", "16 serialnumber long", "20 reserved long",
      "24 COM long"}},
};

// Members are held as text and not as a map, because a value may occur more than once and the
// order counts.
struct Enumeration {
    const char* name;
    // Values are written as signed 32-bit decimals, the way the library stores them. A constant
    // with just the top bit set, 0x80000000, therefore appears as -2147483648.
    std::vector<std::string> members;  // "<name> = <value>", in declaration order
};

// Aliases are separate entries and must stay so: GAIN_RED and GAIN_MAGENTA are both 41, AUTO and
// MASTER both 1073741824. The lists are not sorted by value either; in TOLVEX_PROPERTY,
// STILL_EXPOSURE = 50 comes after JPEG_QUALITY = 256. Sorting them or dropping duplicates would
// make the test fail.
const Enumeration kEnumerations[] = {
    {"TOLVEX_PIXEL_FORMAT",
     {"PF_8 = 0", "PF_16 = 1", "PF_24 = 2", "PF_YUV422 = 3", "PF_COUNT = 4", "PF_FILTER = 5", "PF_32 = 6",
      "PF_48 = 7"}},
    {"TOLVEX_DEMOSAIC_METHOD", {"NONE = 0", "FAST = 1", "HIGH_QUALITY = 2", "HIGHER_QUALITY = 3", "SIMPLE = 8"}},
    {"TOLVEX_CORRECTION_MATRIX",
     {"NO_MATRIX = 0", "FLUORESCENT = 1", "DAYLIGHT = 2", "INCANDESCENT = 3", "XENON_FLASH = 4", "HALOGEN = 5",
      "IDENTITY = 14", "CUSTOM = 15"}},
    {"TOLVEX_SHUTTER_TYPE", {"GLOBAL = 0", "ROLLING = 1"}},
    {"DP_PROC_T_COM",
     {"X2 = 1", "X4 = 2", "X6 = 4", "X8 = 8", "IMG2A = 33", "IMG3A = 34", "IMG4A = 35", "IMG5A = 36", "IMG6A = 37",
      "IMG8A = 38", "IMG16A = 39", "IMG2B = 65", "IMG3B = 66", "IMG4B = 67", "IMG5B = 68", "IMG6B = 69", "IMG8B = 70",
      "IMG9B = 71"}},
    {"TOLVEX_AVITYPE",
     {"AVI_RAW_KELMORA = 0", "AVI_STANDARD_24 = 1", "AVI_STANDARD_32 = 2", "AVI_XVID_24 = 3", "AVI_STANDARD_8 = 4"}},
    {"TOLVEX_PROPERTY",
     {"BRIGHTNESS = 0",
      "CONTRAST = 1",
      "Hue = 2",
      "Saturation = 3",
      "SHARPNESS = 4",
      "GAMMA = 5",
      "PAN = 16",
      "TILT = 17",
      "ROLL = 18",
      "ZOOM = 19",
      "exposure = 20",
      "IRIS = 21",
      "FOCUS = 22",
      "GAIN = 40",
      "GAIN_RED = 41",
      "GAIN_BLUE = 42",
      "GAIN_GREEN1 = 43",
      "GAIN_GREEN2 = 44",
      "GAIN_MAGENTA = 41",
      "GAIN_CYAN = 42",
      "GAIN_YELLOW1 = 43",
      "GAIN_YELLOW2 = 44",
      "DEMOSAICING_METHOD = 64",
      "CORRECTION_MATRIX = 65",
      "FLIPPING = 66",
      "DIGITAL_WHITEBALANCE_U = 69",
      "DIGITAL_WHITEBALANCE_V = 70",
      "DIGITAL_GAIN = 71",
      "DIGITAL_GAIN_RED = 72",
      "DIGITAL_GAIN_GREEN = 73",
      "DIGITAL_GAIN_BLUE = 74",
      "COLOR_FORMAT = 80",
      "MAX_WIDTH = 81",
      "MAX_HEIGHT = 82",
      "ABS_FOCUS = 85",
      "BLACK_LEVEL = 86",
      "STILL_KNEE1_EXPOSURE = 96",
      "STILL_KNEE2_EXPOSURE = 97",
      "STILL_KNEE3_EXPOSURE = 98",
      "VIDEO_KNEE = 99",
      "THRESHOLD = 101",
      "AUTO_EXP_TARGET = 103",
      "TIMESTAMPS = 105",
      "SNAPSHOT_CLOCK_SPEED = 106",
      "AUTO_EXP_MAXIMUM = 107",
      "TEMPERATURE = 108",
      "TRIGGER = 110",
      "FRAME_GATE = 112",
      "EXPOSURE_INTERVAL = 113",
      "PWM = 114",
      "MEMORY = 115",
      "STILL_STROBE_DURATION = 116",
      "FAN = 118",
      "SYNC_MODE = 119",
      "SNAPSHOT_COUNT = 120",
      "LSC_X = 121",
      "LSC_Y = 122",
      "AUTO_IRIS_MAX = 123",
      "LENS_STABILIZATION = 124",
      "VIDEO_TRIGGER = 125",
      "KNEE2_LEVEL = 163",
      "THRESHOLD_LOW = 165",
      "THRESHOLD_HIGH = 166",
      "AUTO_GAIN_MAXIMUM = 170",
      "JPEG_QUALITY = 256",
      "STILL_EXPOSURE = 50",
      "STILL_GAIN = 51",
      "STILL_GAIN_RED = 52",
      "STILL_GAIN_GREEN1 = 53",
      "STILL_GAIN_GREEN2 = 54",
      "STILL_GAIN_BLUE = 55",
      "STILL_GAIN_MAGENTA = 52",
      "STILL_GAIN_YELLOW1 = 53",
      "STILL_GAIN_YELLOW2 = 54",
      "STILL_GAIN_CYAN = 55"}},
    {"TOLVEX_STREAMINGAVI_MODE", {"STOP_AVI = 0", "START_AVI = 1", "PAUSE_AVI = 2"}},
    {"TOLVEX_PROP_FLAG",
     {"USE = -2147483648", "AUTO = 1073741824", "MASTER = 1073741824", "STROBE_FROM_START_OF_EXPOSURE = 536870912",
      "BACKLASH_COMPENSATION = 536870912", "USE_FOR_SNAPSHOTS = 67108864", "POLARITY = 268435456",
      "MEMORY_READBACK = 134217728", "UNKNOWN_MAXIMUM = 131072", "UNKNOWN_MINIMUM = 65536",
      "LITTLE_ENDIAN = -2147483648", "ALTERNATE_IRIS = 524288", "READONLY = 65536", "HW_ENABLE = 1073741824",
      "SW_TRIGGER = 2097152", "RED = 1", "GREEN1 = 2", "GREEN2 = 4", "BLUE = 8"}},
    {"TOLVEX_STREAMING_MODE",
     {"STOP_STREAMING = 0", "START_STREAMING = 1", "START_DISPLAY = 2", "PAUSE_STREAMING = 3"}},
    {"TOLVEX_COLOR_FORMAT",
     {"CF_MONO = 0", "CF_BAYER_RGGB = 8", "CF_BAYER_GRBG = 9", "CF_BAYER_GBRG = 10", "CF_BAYER_BGGR = 11",
      "CF_BAYER_CYYM = 16", "CF_BAYER_YCMY = 17", "CF_BAYER_YMCY = 18", "CF_BAYER_MYYC = 19"}},
    {"TOLVEX_FLIPPING", {"FLIPPING_NONE = 0", "FLIPPING_X = 1", "FLIPPING_Y = 2", "FLIPPING_XY = 3"}},
};

// --- Fixture: the type library loaded from the module once ------------------

class TypeLibrary : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the module is loaded a single time and the
    // tests share the result. The outcome is stored here and judged in SetUp, where it is reported
    // for the test that needs the library.
    static void SetUpTestSuite() {
        const std::wstring path = idl_test::ServerModulePath();
        // REGKIND_NONE loads the library without registering it, so the test leaves the registry
        // as it is and needs no rights to write there. The path names the module itself, from
        // whose resources the loader reads the type library.
        loadResult_ = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib_.put());
    }
    // Gives up the library when the suite ends and doesn't leave it to the destruction of static
    // objects at program exit.
    static void TearDownTestSuite() { lib_.reset(); }

    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the body of the test. The tests can
        // therefore use lib_ without checking it for null.
        ASSERT_EQ(loadResult_, S_OK) << "LoadTypeLibEx(" << Narrow(idl_test::ServerModulePath().c_str()) << ")";
    }

    // The listed type of the given name; fails the test if there is none.
    static void Find(const char* name, Ref<ITypeInfo>& ti) {
        // Searches by name because the records and enums have no GUID to look them up by. The
        // comparison is exact and respects case, and the first match wins.
        for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
            lib_->GetTypeInfo(i, ti.put());
            if (TypeName(ti.get()) == name) return;
        }
        // After an unsuccessful search ti still holds the last type that was looked at. It is
        // cleared so that the caller's ASSERT_TRUE fails and the test doesn't go on with the wrong
        // type.
        ti.reset();
        // Records the failure but doesn't stop the test. Callers have to check ti themselves
        // before using it.
        ADD_FAILURE() << "no type " << name;
    }

    // The vtable half of a dual interface.
    static void VtableHalf(ITypeInfo* dual, Ref<ITypeInfo>& half) {
        // The ASSERT macros return from the function they stand in, which must be void; hence the
        // result goes out through a parameter. They leave this helper but not the test, so callers
        // check afterwards that half was set.
        HREFTYPE ref = 0;
        // The index -1 is the platform's way of asking a dual interface for its other half. On a
        // dispatch type info it yields a reference to the TKIND_INTERFACE description, which has
        // the real slots, the HRESULT returns and the retval parameters.
        ASSERT_EQ(dual->GetRefTypeOfImplType(-1, &ref), S_OK);
        ASSERT_EQ(dual->GetRefTypeInfo(ref, half.put()), S_OK);
    }

    // Index 0 has two meanings, and the tests use both: for an interface it is the one it derives
    // from, for a coclass the first interface it implements. As in VtableHalf, the caller has to
    // check that base was set.
    static void Base(ITypeInfo* ti, Ref<ITypeInfo>& base) {
        HREFTYPE ref = 0;
        ASSERT_EQ(ti->GetRefTypeOfImplType(0, &ref), S_OK);
        ASSERT_EQ(ti->GetRefTypeInfo(ref, base.put()), S_OK);
    }

    static std::string LibraryOf(ITypeInfo* ti) {
        Ref<ITypeLib> lib;
        UINT index = 0;
        if (FAILED(ti->GetContainingTypeLib(lib.put(), &index))) return "<none>";
        TLIBATTR* attr = nullptr;
        lib->GetLibAttr(&attr);
        // The GUID is turned into text of its own before the attributes are released, because attr
        // must not be read after that.
        const std::string id = GuidText(attr->guid);
        lib->ReleaseTLibAttr(attr);
        return id;
    }

    // Static because the suite-wide set-up has no fixture object to store into, and GoogleTest
    // makes a new fixture for each test.
    static inline Ref<ITypeLib> lib_;
    // Starts as a failure, so SetUp accepts the library only after a load that returned S_OK.
    static inline HRESULT loadResult_ = E_FAIL;
};

TEST_F(TypeLibrary, LibraryAttributes) {
    TLIBATTR* attr = nullptr;
    // Fatal, because the checks below read through attr. They are EXPECTs, so a mismatch among
    // them still lets the test reach ReleaseTLibAttr.
    ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(GuidText(attr->guid), kLibId);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    EXPECT_EQ(attr->lcid, 0u);
    // The library is built for 64-bit Windows. This matches the use of sizeof(void*) as the slot
    // size in Signature and in the checks of cbSizeVft.
    EXPECT_EQ(attr->syskind, SYS_WIN64);
    // The loader adds FHASDISKIMAGE for a library read from a file; the
    // library itself sets no flags.
    EXPECT_EQ(attr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, 0);
    lib_->ReleaseTLibAttr(attr);

    Bstr name, help, helpFile;
    // Starts at a value other than the expected 0, so that the check below shows that the call
    // really wrote to it.
    DWORD context = 1;
    // The index -1 asks for the documentation of the library itself; 0 and above would mean one of
    // its types.
    ASSERT_EQ(lib_->GetDocumentation(-1, name.put(), help.put(), &context, helpFile.put()), S_OK);
    EXPECT_EQ(name.str(), "TOLVEXAPICOMLib");
    EXPECT_EQ(help.str(), "tolvexAPICOM 1.0 Type Library");
    // Checked as a pointer because str() gives "" for a null string and for an empty one alike.
    // The library is to have no help file entry at all.
    EXPECT_EQ(helpFile.get(), nullptr);
    EXPECT_EQ(context, 0u);
}

TEST_F(TypeLibrary, ListsTheTwentyThreeTypesInOrder) {
    std::vector<std::string> expected, actual;
    // Name and kind are joined into one text, so that a difference in either is printed legibly.
    // The same form is built from the library below.
    for (const TypeEntry& t : kTypes) expected.push_back(std::string(t.name) + " kind " + std::to_string(t.kind));
    for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
        Ref<ITypeInfo> ti;
        TYPEKIND kind{};
        lib_->GetTypeInfo(i, ti.put());
        lib_->GetTypeInfoType(i, &kind);
        actual.push_back(TypeName(ti.get()) + " kind " + std::to_string(kind));
    }
    // Comparing the whole vectors catches a missing type, an additional one and a changed order in
    // one step.
    EXPECT_EQ(actual, expected);
}

// Follows the path a client's tools take: from the class id to the coclass, and from there to the
// interface that is marked as its default.
TEST_F(TypeLibrary, CoclassCreatesItolvexCOMByDefault) {
    Ref<ITypeInfo> cls;
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(CLSID_tolvexCOM, cls.put()), S_OK);
    EXPECT_EQ(TypeName(cls.get()), "tolvexCOM");
    EXPECT_EQ(HelpString(cls.get(), MEMBERID_NIL), "tolvexCOM Class");
    {
        // The enclosing block limits the life of the attributes to the checks that need them; the
        // destructor gives them back at its end.
        Attr a(cls.get());
        EXPECT_EQ(GuidText(a->guid), kClsId);
        EXPECT_EQ(a->typekind, TKIND_COCLASS);
        // An exact comparison, not a test of one bit: the class can be created, and a further flag
        // such as hidden or licensed would fail here.
        EXPECT_EQ(a->wTypeFlags, TYPEFLAG_FCANCREATE);
        // With a single implemented interface, index 0 in the calls below covers the whole list.
        EXPECT_EQ(a->cImplTypes, 1);
    }
    INT implFlags = 0;
    EXPECT_EQ(cls->GetImplTypeFlags(0, &implFlags), S_OK);
    EXPECT_EQ(implFlags, IMPLTYPEFLAG_FDEFAULT);
    Ref<ITypeInfo> iface;
    // For a coclass, index 0 is its first implemented interface, not a base class.
    Base(cls.get(), iface);
    ASSERT_TRUE(iface);
    EXPECT_EQ(TypeName(iface.get()), "ItolvexCOM");
}

TEST_F(TypeLibrary, ItolvexCOMIsADualInterface) {
    Ref<ITypeInfo> disp;
    // Looking a dual interface up by its IID yields the dispatch half, which is why TKIND_DISPATCH
    // is expected first and the vtable half is fetched separately.
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(IID_ItolvexCOM, disp.put()), S_OK);
    EXPECT_EQ(TypeName(disp.get()), "ItolvexCOM");
    EXPECT_EQ(HelpString(disp.get(), MEMBERID_NIL), "ItolvexCOM Interface");
    {
        Attr a(disp.get());
        EXPECT_EQ(GuidText(a->guid), kIid);
        EXPECT_EQ(a->typekind, TKIND_DISPATCH);
        // The loader reports the dispatch half of a dual interface without
        // FOLEAUTOMATION; the vtable half below carries all three flags.
        EXPECT_EQ(a->wTypeFlags | TYPEFLAG_FOLEAUTOMATION, 0x1140);
    }

    Ref<ITypeInfo> vtbl;
    VtableHalf(disp.get(), vtbl);
    ASSERT_TRUE(vtbl);
    Attr a(vtbl.get());
    EXPECT_EQ(GuidText(a->guid), kIid);
    EXPECT_EQ(a->typekind, TKIND_INTERFACE);
    EXPECT_EQ(a->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
    // cFuncs counts the methods the interface declares itself, without those inherited from
    // IDispatch. A method added to the interface but not to kMethods is noticed here, since the
    // loop in the next test stops at the end of the table.
    EXPECT_EQ(size_t{a->cFuncs}, std::size(kMethods));
    // The 7 stands for the inherited slots, three of IUnknown and four of IDispatch. With the 110
    // methods in slots 7 to 116 this makes 117 slots, or 936 bytes with 8-byte pointers.
    EXPECT_EQ(size_t{a->cbSizeVft}, (7 + std::size(kMethods)) * sizeof(void*));
    EXPECT_EQ(HelpString(vtbl.get(), MEMBERID_NIL), "ItolvexCOM Interface");

    Ref<ITypeInfo> base;
    Base(vtbl.get(), base);
    ASSERT_TRUE(base);
    EXPECT_EQ(TypeName(base.get()), "IDispatch");
    // The name alone would also fit an IDispatch declared in this library, so the library that
    // holds it is compared as well.
    EXPECT_EQ(LibraryOf(base.get()), kStdOle2LibId) << "IDispatch comes from the imported stdole2";
}

// Clients bound early call through the slot and clients bound late through the DISPID, so both
// numbers are part of the contract along with the parameters. Reordering methods in the interface
// breaks the first kind of client, renumbering them the second.
TEST_F(TypeLibrary, ItolvexCOMMethodsInVtableOrder) {
    Ref<ITypeInfo> disp, vtbl;
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(IID_ItolvexCOM, disp.put()), S_OK);
    // The signatures are taken from the vtable half because the dispatch half describes the same
    // methods as a script sees them, with the retval parameter turned into the return value.
    VtableHalf(disp.get(), vtbl);
    ASSERT_TRUE(vtbl);

    // Entry i of the table belongs to function i of the type info, which is slot i + 7. A method
    // inserted in the middle therefore shifts the ones after it and makes their lines fail too.
    for (UINT i = 0; i < std::size(kMethods); ++i) {
        Func f(vtbl.get(), i);
        // Fatal, because the lines below dereference the descriptor.
        ASSERT_TRUE(f.ok) << "function " << i;
        const std::string signature = Signature(vtbl.get(), *f);
        EXPECT_EQ(signature, kMethods[i]);
        const std::string name = MemberName(vtbl.get(), f->memid);
        EXPECT_EQ(FunctionTraits(vtbl.get(), *f), kPlainMethod) << name;
        // The help strings follow one pattern, so they need no table: TakeVideo has "method
        // TakeVideo".
        EXPECT_EQ(HelpString(vtbl.get(), f->memid), "method " + name);

        // Late binding resolves the name through the dispatch half.
        std::wstring wide(name.begin(), name.end());
        // GetIDsOfNames takes pointers to characters that are not const, so it gets the buffer of
        // a local string, which must stay alive during the call.
        LPOLESTR names[] = {wide.data()};
        // Starts as "no member", so a lookup that writes nothing doesn't pass as a valid DISPID by
        // chance.
        MEMBERID id = MEMBERID_NIL;
        EXPECT_EQ(disp->GetIDsOfNames(names, 1, &id), S_OK) << name;
        EXPECT_EQ(id, f->memid) << name;
    }
}

// Clients implement these interfaces and the server calls them, so a changed IID, slot or
// signature would break existing implementations. Both halves are checked: the dispatch half for
// late binding, the vtable half for the layout.
TEST_F(TypeLibrary, CallbackInterfaces) {
    for (const CallbackInterface& cb : kCallbacks) {
        // Adds the interface's name to failures inside the loop, which would otherwise not tell
        // which entry they belong to.
        SCOPED_TRACE(cb.name);
        Ref<ITypeInfo> disp;
        Find(cb.name, disp);
        ASSERT_TRUE(disp);
        EXPECT_EQ(HelpString(disp.get(), MEMBERID_NIL), cb.help);
        {
            Attr a(disp.get());
            EXPECT_EQ(GuidText(a->guid), cb.iid);
            EXPECT_EQ(a->typekind, TKIND_DISPATCH);
            // FOLEAUTOMATION is OR-ed in for the same reason as for ItolvexCOM: the loader may
            // leave it out on this half. FDISPATCHABLE is absent from the expected value because
            // these interfaces don't derive from IDispatch, and the exact comparison would fail if
            // it were set.
            EXPECT_EQ(a->wTypeFlags | TYPEFLAG_FOLEAUTOMATION, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);
        }
        // Late binding finds the one method under DISPID 1.
        const std::string signature = cb.method;
        // Takes the text between the four characters of "3 1 " and the first parenthesis. For "3 1
        // SnapshotCallback([in] ..." the parenthesis is at position 20, so 20 - 4 = 16 characters
        // are taken: "SnapshotCallback".
        const std::string method = signature.substr(4, signature.find('(') - 4);
        std::wstring wide(method.begin(), method.end());
        LPOLESTR names[] = {wide.data()};
        MEMBERID id = MEMBERID_NIL;
        EXPECT_EQ(disp->GetIDsOfNames(names, 1, &id), S_OK) << method;
        EXPECT_EQ(id, 1) << method;

        Ref<ITypeInfo> vtbl;
        VtableHalf(disp.get(), vtbl);
        ASSERT_TRUE(vtbl);
        {
            Attr a(vtbl.get());
            EXPECT_EQ(GuidText(a->guid), cb.iid);
            EXPECT_EQ(a->typekind, TKIND_INTERFACE);
            EXPECT_EQ(a->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);
            EXPECT_EQ(a->cFuncs, 1);
            // Four slots: QueryInterface, AddRef and Release of IUnknown and the one callback
            // method, 32 bytes with 8-byte pointers.
            EXPECT_EQ(size_t{a->cbSizeVft}, 4 * sizeof(void*));
        }
        Ref<ITypeInfo> base;
        Base(vtbl.get(), base);
        ASSERT_TRUE(base);
        // A dual interface usually derives from IDispatch; these derive from IUnknown. Changing
        // the base would move the callback from slot 3 to slot 7.
        EXPECT_EQ(TypeName(base.get()), "IUnknown");

        Func f(vtbl.get(), 0);
        ASSERT_TRUE(f.ok);
        // The slot is part of the text: byte offset 24 divided by 8 gives the leading 3.
        EXPECT_EQ(Signature(vtbl.get(), *f), cb.method);
        EXPECT_EQ(FunctionTraits(vtbl.get(), *f), kPlainMethod);
        EXPECT_EQ(HelpString(vtbl.get(), f->memid), cb.methodHelp);
    }
}

TEST_F(TypeLibrary, Records) {
    for (const Record& r : kRecords) {
        SCOPED_TRACE(r.name);
        Ref<ITypeInfo> ti;
        // By name and not by GUID, since the records have none, as checked below.
        Find(r.name, ti);
        ASSERT_TRUE(ti);
        Attr a(ti.get());
        EXPECT_EQ(a->typekind, TKIND_RECORD);
        EXPECT_EQ(GuidText(a->guid), GuidText(GUID_NULL)) << "records carry no GUID";
        EXPECT_EQ(a->cbSizeInstance, r.size);
        // The widest single member in these structs has 4 bytes, so a 4-byte alignment puts no
        // gaps between the fields and none at the end.
        EXPECT_EQ(a->cbAlignment, 4);
        std::vector<std::string> fields;
        for (UINT i = 0; i < a->cVars; ++i) {
            Var v(ti.get(), i);
            // Fatal because v is dereferenced next. Leaving the test here still releases the
            // descriptor and the attributes through their destructors.
            ASSERT_TRUE(v.ok);
            // oInst shares a union with lpvarValue and holds an offset only for a per-instance
            // field, so the kind is checked along with the offset.
            EXPECT_EQ(v->varkind, VAR_PERINSTANCE);
            // Gives lines such as "44 format TOLVEX_FRAME_FORMAT_COM". The record's own type info
            // is passed to TypeText, because a nested type is a reference that it has to resolve.
            fields.push_back(std::to_string(v->oInst) + " " + MemberName(ti.get(), v->memid) + " " +
                             TypeText(ti.get(), v->elemdescVar.tdesc));
        }
        EXPECT_EQ(fields, r.fields);
    }
}

// Compares names, values and order as text, so a constant that was renamed, renumbered or moved
// shows up with its neighbours in the failure message.
TEST_F(TypeLibrary, Enumerations) {
    for (const Enumeration& e : kEnumerations) {
        SCOPED_TRACE(e.name);
        Ref<ITypeInfo> ti;
        Find(e.name, ti);
        ASSERT_TRUE(ti);
        Attr a(ti.get());
        EXPECT_EQ(a->typekind, TKIND_ENUM);
        EXPECT_EQ(GuidText(a->guid), GuidText(GUID_NULL));
        EXPECT_EQ(a->cbSizeInstance, 4u);
        std::vector<std::string> members;
        for (UINT i = 0; i < a->cVars; ++i) {
            Var v(ti.get(), i);
            ASSERT_TRUE(v.ok);
            // Fatal, unlike the check of the kind in Records: for anything but a constant the
            // union holds no pointer in lpvarValue, and the next line would follow it.
            ASSERT_EQ(v->varkind, VAR_CONST);
            // V_I4 reads the value as a 32-bit integer without converting it, so the type of the
            // VARIANT has to be settled first.
            ASSERT_EQ(V_VT(v->lpvarValue), VT_I4);
            // The value is printed as signed, which is why flags with the top bit set are negative
            // in kEnumerations.
            members.push_back(MemberName(ti.get(), v->memid) + " = " + std::to_string(V_I4(v->lpvarValue)));
        }
        EXPECT_EQ(members, e.members);
    }
}

}  // namespace
