// Late binding: IDispatch answered from the registered type library.
// The type information is loaded once per process, so the first test here
// sees the library unregistered and every later one sees it registered; the
// registrations live in a sandboxed HKEY_CLASSES_ROOT of this process.

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <memory>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/server_module.h"

namespace {

using test::ComPtr;
using test::ServerModule;

// REGKIND_NONE makes the load itself write nothing; the registration is the explicit second call.
// It must run while the suite's sandbox exists, since that is where the registry entries are meant
// to go.
HRESULT register_type_library() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(ServerModule::get().handle(), path, MAX_PATH);
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, library.put());
    if (FAILED(hr)) return hr;
    return RegisterTypeLib(library.get(), path, nullptr);
}

class DispatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sandbox_ = new test::RegistrySandbox; }
    static void TearDownTestSuite() {
        delete sandbox_;
        sandbox_ = nullptr;
    }
    void SetUp() override {
        rec::reset();
        object_ = ServerModule::get().create();
        ASSERT_TRUE(object_);
    }

    DISPID dispid_of(const wchar_t* name) {
        // GetIDsOfNames takes non-const strings, hence the cast. A failed lookup is reported but
        // doesn't end the test, so the caller goes on with whatever id was left.
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
        return id;
    }

    HRESULT invoke(DISPID id, std::initializer_list<VARIANT> args, VARIANT* result) {
        // Arguments go right to left.
        std::unique_ptr<VARIANT[]> reversed(new VARIANT[args.size() ? args.size() : 1]);
        size_t i = args.size();
        // For {i4(9), by_ref} this puts by_ref at index 0 and the 9 at index 1. The variants are
        // copied bit for bit and never cleared, so an argument that owned memory would still
        // belong to the caller.
        for (const VARIANT& arg : args) reversed[--i] = arg;
        DISPPARAMS params{reversed.get(), nullptr, static_cast<UINT>(args.size()), 0};
        // VariantInit overwrites without freeing, so result may be uninitialised, but a value it
        // already owned would be lost.
        VariantInit(result);
        return object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    }

    static VARIANT i4(long value) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        return v;
    }

    static VARIANT reference(VARIANT* variable) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&v) = variable;
        return v;
    }

    static test::RegistrySandbox* sandbox_;
    // Declared before object_ because members are destroyed in reverse: the object is released
    // first, while the apartment still exists.
    test::ComApartment apartment_;
    ComPtr<ItolvexCOM> object_;
};

test::RegistrySandbox* DispatchTest::sandbox_ = nullptr;

TEST_F(DispatchTest, A_FailedLoadIsReturnedAndRetried) {
    // A non-null start value proves that the failing call clears the pointer, rather than just
    // leaving it alone.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    const HRESULT unregistered = object_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info);
    EXPECT_TRUE(FAILED(unregistered));
    EXPECT_EQ(info, nullptr);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"CameraOpen")};
    DISPID id = 0;
    // Name lookup and Invoke need the same type information, so both must hand back the load's own
    // error code unchanged.
    EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), unregistered);
    VARIANT result;
    EXPECT_EQ(invoke(6, {i4(1)}, &result), unregistered);
    // Without type information Invoke must fail before it reaches the SDK.
    EXPECT_EQ(rec::call_count(), 0u);

    // The same object is used again after registration, so success here shows that the earlier
    // failure was not remembered.
    ASSERT_EQ(register_type_library(), S_OK);
    ASSERT_EQ(object_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
    ASSERT_NE(info, nullptr);
    info->Release();
}

TEST_F(DispatchTest, TypeInformation) {
    UINT count = 0;
    EXPECT_EQ(object_->GetTypeInfoCount(nullptr), E_POINTER);
    EXPECT_EQ(object_->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(object_->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr), E_POINTER);

    // Every index gives the interface's type information, the ITypeInfo2 form.
    ComPtr<ITypeInfo> first, third;
    ASSERT_EQ(object_->GetTypeInfo(0, LOCALE_USER_DEFAULT, first.put()), S_OK);
    ASSERT_EQ(object_->GetTypeInfo(3, LOCALE_USER_DEFAULT, third.put()), S_OK);
    // Index 3 is out of range for a count of 1, yet it must return the very same object as index
    // 0.
    EXPECT_EQ(first.get(), third.get());
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(first->GetTypeAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, IID_ItolvexCOM));
    // The attributes belong to the type information and have to go back to the interface that
    // supplied them.
    first->ReleaseTypeAttr(attributes);
    ComPtr<ITypeInfo2> info2;
    EXPECT_EQ(first->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(info2.put())), S_OK);
}

TEST_F(DispatchTest, NamesResolveToTheirDispids) {
    // Clients may store these numbers instead of looking names up, so a changed dispid would break
    // them even if the name still resolves. The second lookup shows that case doesn't matter.
    EXPECT_EQ(dispid_of(L"CameraOpen"), 6);
    EXPECT_EQ(dispid_of(L"cameraopen"), 6);
    EXPECT_EQ(dispid_of(L"TakeSnapshot"), 56);
    EXPECT_EQ(dispid_of(L"ConvertFrameToRgb24"), 11);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"NoSuchMethod")};
    DISPID id = 0;
    EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(DispatchTest, InvokeReachesTheSameSlot) {
    // The upper half is all ones, so cutting it to 32 bits gives 0x80001234, a negative long. Both
    // the direct and the late-bound call must return that.
    rec::set_result("TolvexCameraOpen", 0xFFFFFFFF80001234ull);
    long early = 0;
    ASSERT_EQ(object_->CameraOpen(3, &early), S_OK);
    VARIANT late;
    ASSERT_EQ(invoke(6, {i4(3)}, &late), S_OK);
    EXPECT_EQ(V_VT(&late), VT_I4);
    EXPECT_EQ(V_I4(&late), early);
    EXPECT_EQ(static_cast<std::uint32_t>(early), 0x80001234u);
    const auto opens = rec::calls("TolvexCameraOpen");
    ASSERT_EQ(opens.size(), 2u);
    // Index 0 is the direct call and index 1 the one made through Invoke.
    EXPECT_EQ(opens[1].arg(0).bits, 3u);

    // A boolean result reaches a late-bound caller as a boolean holding 1.
    VARIANT closed;
    // LONG_MIN travels as VT_I4 and must still be widened with its sign, giving the SDK
    // 0xFFFFFFFF80000000.
    ASSERT_EQ(invoke(dispid_of(L"CameraClose"), {i4(LONG_MIN)}, &closed), S_OK);
    EXPECT_EQ(V_VT(&closed), VT_BOOL);
    EXPECT_EQ(V_BOOL(&closed), 1);
    EXPECT_EQ(rec::last().arg(0).bits, 0xFFFFFFFF80000000ull);
}

TEST_F(DispatchTest, InvokePassesOutParametersByReference) {
    rec::set_result("TolvexGetCameraId", 1);
    long id = 0;
    VARIANT by_ref;
    VariantInit(&by_ref);
    // VT_BYREF makes the variant carry the address of id, so there is nothing to copy back after
    // the call.
    V_VT(&by_ref) = VT_BYREF | VT_I4;
    V_I4REF(&by_ref) = &id;
    VARIANT result;
    ASSERT_EQ(invoke(dispid_of(L"GetCameraId"), {i4(9), by_ref}, &result), S_OK);
    EXPECT_EQ(V_VT(&result), VT_BOOL);
    EXPECT_EQ(V_BOOL(&result), 1);
    const rec::Call call = rec::last();
    ASSERT_EQ(call.name, "TolvexGetCameraId");
    // The recorder kept the four bytes that the call wrote; comparing id with them shows that the
    // caller's variable received exactly that value.
    ASSERT_EQ(call.arg(1).out.size(), 4u);
    EXPECT_EQ(id, call.arg(1).out.i32(0)) << "the SDK wrote straight into the caller's variable";
}

// A script's variables go as references to VARIANTs: each [out] value comes
// back in the caller's VARIANT with the type the library declares.
TEST_F(DispatchTest, VariantReferencesTakeTheDeclaredTypes) {
    rec::set_result("TolvexGetProperty", 1);
    rec::set_output("TolvexGetProperty", 2, 12.5f);
    rec::set_output("TolvexGetProperty", 3, std::int32_t{0x44});
    VARIANT value, flags;
    VariantInit(&value);
    VariantInit(&flags);
    V_VT(&value) = VT_BSTR;  // what the variable held before goes
    V_BSTR(&value) = SysAllocString(L"before");
    VARIANT result;
    ASSERT_EQ(invoke(dispid_of(L"GetProperty"), {i4(7), i4(20), reference(&value), reference(&flags)}, &result), S_OK);
    EXPECT_EQ(V_VT(&result), VT_BOOL);
    EXPECT_EQ(V_VT(&value), VT_R4);
    EXPECT_EQ(V_R4(&value), 12.5f);
    EXPECT_EQ(V_VT(&flags), VT_I4);
    EXPECT_EQ(V_I4(&flags), 0x44);
    EXPECT_EQ(rec::last().arg(1).bits, 20u);

    // An [in] pointer takes the variable's value, converted; an enumeration is a long.
    rec::set_result("TolvexGetProperty", 1);
    rec::set_output("TolvexGetProperty", 2, 8.0f);  // GetColorFormat reads property COLOR_FORMAT
    VARIANT colour, in_flags;
    VariantInit(&colour);
    VariantInit(&in_flags);
    V_VT(&in_flags) = VT_BSTR;
    V_BSTR(&in_flags) = SysAllocString(L"5");
    ASSERT_EQ(invoke(dispid_of(L"GetColorFormat"), {i4(7), reference(&colour), reference(&in_flags)}, &result), S_OK);
    EXPECT_EQ(V_VT(&colour), VT_I4);
    EXPECT_EQ(V_I4(&colour), 8);
    EXPECT_EQ(V_VT(&in_flags), VT_BSTR) << "an [in] value is not written back";
    EXPECT_EQ(rec::last().arg(3).bytes.i32(0), 5);
    VariantClear(&in_flags);

    // A 64-bit count that a double holds exactly comes back as one (VBScript
    // has no 64-bit integer); a larger one keeps its type, and its value.
    for (const LONGLONG count : {90LL, (1LL << 53) + 1}) {
        rec::set_result("TolvexPreviewAVIGetFrameCount", 1);
        rec::set_output("TolvexPreviewAVIGetFrameCount", 1, count);
        VARIANT frames;
        VariantInit(&frames);
        ASSERT_EQ(invoke(dispid_of(L"PreviewAVIGetFrameCount"), {i4(3), reference(&frames)}, &result), S_OK);
        if (count == 90) {
            EXPECT_EQ(V_VT(&frames), VT_R8);
            EXPECT_EQ(V_R8(&frames), 90.0);
        } else {
            EXPECT_EQ(V_VT(&frames), VT_I8);
            EXPECT_EQ(V_I8(&frames), count);
        }
    }
}

// A value that does not convert, and an array parameter that one VARIANT
// cannot hold, are type mismatches at the argument's index in rgvarg;
// nothing reaches the SDK.
TEST_F(DispatchTest, TypeMismatchNamesTheArgument) {
    struct Case {
        const wchar_t* method;
        UINT arguments;
        UINT wrong;  // index in rgvarg, the last argument first
    };
    VARIANT text;
    VariantInit(&text);
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"not a number");
    VARIANT empty;
    VariantInit(&empty);
    const Case cases[] = {
        {L"GetColorFormat", 3, 0},           // [in] long* pFlags given text
        {L"EnumAvailableFrameRates", 3, 0},  // an array of rates
        {L"WriteRegister", 4, 0},            // numReg registers
    };
    for (const Case& c : cases) {
        rec::reset();
        VARIANT args[4];
        for (UINT i = 0; i < c.arguments; ++i) args[i] = i4(1);
        VARIANT variable = c.wrong == 0 && !wcscmp(c.method, L"GetColorFormat") ? text : empty;
        args[c.wrong] = reference(&variable);
        VARIANT out;
        VariantInit(&out);
        if (c.arguments > 1 && !wcscmp(c.method, L"GetColorFormat")) args[1] = reference(&out);
        DISPPARAMS params{args, nullptr, c.arguments, 0};
        UINT arg_error = 99;
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(object_->Invoke(dispid_of(c.method), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                  &result, nullptr, &arg_error),
                  DISP_E_TYPEMISMATCH)
            << c.method;
        EXPECT_EQ(arg_error, c.wrong) << c.method;
        EXPECT_EQ(rec::call_count(), 0u) << c.method;
    }
    VariantClear(&text);
}

// More variables than any method has (past those a call keeps in place): the
// call is refused for its count, and no variable is touched.
TEST_F(DispatchTest, TooManyVariablesAreRefused) {
    constexpr UINT kCount = 40;
    VARIANT variables[kCount], args[kCount];
    for (UINT i = 0; i < kCount; ++i) {
        VariantInit(&variables[i]);
        args[i] = reference(&variables[i]);
    }
    DISPPARAMS params{args, nullptr, kCount, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(object_->Invoke(dispid_of(L"GetProperty"), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                              &result, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    for (const VARIANT& variable : variables) EXPECT_EQ(V_VT(&variable), VT_EMPTY);
    EXPECT_EQ(rec::call_count(), 0u);
}

}  // namespace

