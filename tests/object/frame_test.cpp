// What every method shares: identity, the module state scope, the widening
// of handles, the storing of results and the refusal of null result pointers.

#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/server_module.h"

namespace {

using test::ComPtr;
using test::ServerModule;

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec::reset();
        object_ = ServerModule::get().create();
        ASSERT_TRUE(object_);
    }

    // Declared before object_ so that it is destroyed after it, and the object's last release
    // happens inside the apartment.
    test::ComApartment apartment_;
    ComPtr<ItolvexCOM> object_;
};

TEST_F(FrameTest, IdentityAndInterfaceMap) {
    IUnknown* unknown = nullptr;
    IDispatch* dispatch = nullptr;
    ItolvexCOM* itf = nullptr;
    ASSERT_EQ(object_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    ASSERT_EQ(object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    ASSERT_EQ(object_->QueryInterface(IID_ItolvexCOM, reinterpret_cast<void**>(&itf)), S_OK);
    // The three interfaces must share one address. ItolvexCOM extends IDispatch, which extends
    // IUnknown, so a single pointer can serve them all.
    EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(object_.get()));
    EXPECT_EQ(static_cast<void*>(dispatch), static_cast<void*>(object_.get()));
    EXPECT_EQ(itf, object_.get());
    unknown->Release();
    dispatch->Release();
    itf->Release();

    for (const IID* absent : {&IID_IConnectionPointContainer, &IID_ISupportErrorInfo, &IID_IProvideClassInfo,
                              &IID_IMarshal, &IID_IClassFactory}) {
        // Starts non-null, because a refused QueryInterface must also set the pointer to null.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(object_->QueryInterface(*absent, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(FrameTest, HandlesAreSignExtended) {
    struct Case {
        long handle;
        std::uint64_t reaches_sdk;
    };
    // A client keeps a handle in a 32-bit long while the SDK takes 64 bits. Copying the top bit
    // upwards turns LONG_MIN into 0xFFFFFFFF80000000; filling with zeros would give
    // 0x0000000080000000, a different handle. Values with a clear top bit, such as 0x7FFFFFFF, are
    // the same either way.
    for (const Case& c : {Case{LONG_MIN, 0xFFFFFFFF80000000ull}, Case{0x7FFFFFFF, 0x000000007FFFFFFFull},
                          Case{-1, 0xFFFFFFFFFFFFFFFFull}, Case{0, 0}, Case{0x12345678, 0x12345678}}) {
        rec::reset();
        VARIANT_BOOL result = 7;
        ASSERT_EQ(object_->CameraClose(c.handle, &result), S_OK);
        const rec::Call call = rec::last();
        EXPECT_EQ(call.name, "TolvexCameraClose");
        EXPECT_EQ(call.arg(0).bits, c.reaches_sdk) << "handle " << c.handle;
    }
}

TEST_F(FrameTest, ResultsAreStoredByTheirKind) {
    struct Case {
        std::uint64_t sdk_result;
        VARIANT_BOOL stored;
    };
    // The SDK's boolean keeps its low 16 bits: success is 1, never VARIANT_TRUE.
    for (const Case& c :
         {Case{1, 1}, Case{0, 0}, Case{0xFFFFFFFF, VARIANT_TRUE}, Case{0x00010000, 0}, Case{0x00020003, 3}}) {
        // Only the low half counts: 0xFFFFFFFF becomes 0xFFFF, which is -1 and so VARIANT_TRUE,
        // 0x00020003 becomes 3, and 0x00010000 becomes 0 although the SDK's number was not zero.
        rec::set_result("TolvexCameraReset", c.sdk_result);
        // 99 is not among the expected values, so a result that was never stored can't pass for a
        // correct one.
        VARIANT_BOOL result = 99;
        ASSERT_EQ(object_->CameraReset(5, &result), S_OK);
        EXPECT_EQ(result, c.stored) << "SDK result " << c.sdk_result;
    }

    // A 32-bit number goes whole; a handle as its low 32 bits.
    rec::set_result("TolvexGetLastError", 0x80001234);
    long number = 0;
    ASSERT_EQ(object_->GetLastError(&number), S_OK);
    EXPECT_EQ(static_cast<std::uint32_t>(number), 0x80001234u);
    // The upper half, 0x00000ABC, is dropped. Widening the stored value again gives
    // 0xFFFFFFFF80001234, so only handles whose upper half repeats bit 31 survive the round trip.
    rec::set_result("TolvexCameraOpen", 0x00000ABC80001234ull);
    long handle = 0;
    ASSERT_EQ(object_->CameraOpen(1, &handle), S_OK);
    EXPECT_EQ(static_cast<std::uint32_t>(handle), 0x80001234u);
}

TEST_F(FrameTest, NullResultPointerMakesNoSdkCall) {
    TOLVEX_VERSION_COM version{};
    long id = 0;
    // The pointer has to be checked before the SDK is called. Otherwise CameraOpen could open a
    // camera whose handle nobody receives. The last two-pointer calls pass a valid record or id,
    // so the refusal is due to the result pointer alone.
    EXPECT_EQ(object_->NumCameras(nullptr), E_POINTER);
    EXPECT_EQ(object_->CameraOpen(0, nullptr), E_POINTER);
    EXPECT_EQ(object_->CameraClose(1, nullptr), E_POINTER);
    EXPECT_EQ(object_->GetCameraId(1, &id, nullptr), E_POINTER);
    EXPECT_EQ(object_->QueryVersion(1, &version, nullptr), E_POINTER);
    EXPECT_EQ(object_->EnumCameras(&version, 1, nullptr), E_POINTER);
    EXPECT_EQ(object_->GetLastErrorForCamera(1, nullptr), E_POINTER);
    EXPECT_EQ(rec::call_count(), 0u);
}

TEST_F(FrameTest, MethodsWithoutSdkCallChangeNothing) {
    // Two different start values, so that a write to either variable or a swap would show. As
    // these methods return S_OK without storing a result, callers see whatever they put there
    // beforehand.
    VARIANT_BOOL first = 7, second = 8;
    EXPECT_EQ(object_->ConvertMsRgb24ToStdRgb24(0x1000, 640, 480, &first), S_OK);
    EXPECT_EQ(object_->RgbCallbackEvent(&first, &second), S_OK);
    EXPECT_EQ(object_->TheCallbackEvent(&first), S_OK);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 8);
    EXPECT_EQ(rec::call_count(), 0u);
}

std::uint64_t current_activation_context() {
    HANDLE context = nullptr;
    if (!GetCurrentActCtx(&context)) return 0;
    // GetCurrentActCtx adds a reference, which is given back at once. The number returned is
    // therefore good for comparing only, not for use as a handle; 0 means no active context or a
    // failed query.
    if (context) ReleaseActCtx(context);
    return reinterpret_cast<std::uint64_t>(context);
}

// A context of the caller's own, made from the server's manifest resource:
// the same text, but not the module's context.
class CallerActivationContext {
public:
    CallerActivationContext() {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(ServerModule::get().handle(), path, MAX_PATH);
        ACTCTXW description{};
        description.cbSize = sizeof(description);
        // The flags tell CreateActCtxW which optional fields to read; without them lpResourceName
        // and hModule would be ignored.
        description.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
        description.lpSource = path;
        // Resource 2 is the conventional id of a DLL's manifest.
        description.lpResourceName = MAKEINTRESOURCEW(2);
        description.hModule = ServerModule::get().handle();
        context_ = CreateActCtxW(&description);
        // Activation is tried only on a context that was created, so active() is false after
        // either failure and the test can stop there.
        if (context_ != INVALID_HANDLE_VALUE) activated_ = ActivateActCtx(context_, &cookie_);
    }
    ~CallerActivationContext() {
        // The cookie identifies this activation, which must end before the handle is released and
        // on the thread that began it. This holds because the object is a local variable of the
        // test.
        if (activated_) DeactivateActCtx(0, cookie_);
        if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
    }
    bool active() const { return activated_; }
    std::uint64_t handle() const { return reinterpret_cast<std::uint64_t>(context_); }

private:
    HANDLE context_ = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie_ = 0;
    bool activated_ = false;
};

TEST_F(FrameTest, MethodsRunInTheModulesActivationContext) {
    VARIANT_BOOL result = 0;
    // Taken before the call to serve both checks: the method must run in a different context, and
    // this one must be back afterwards.
    const std::uint64_t caller = current_activation_context();
    ASSERT_EQ(object_->CameraClose(1, &result), S_OK);
    const rec::Call call = rec::last();
    const std::uint64_t module_context = call.actctx;
    EXPECT_NE(module_context, 0u);
    EXPECT_NE(module_context, caller);
    wchar_t server_path[MAX_PATH];
    GetModuleFileNameW(ServerModule::get().handle(), server_path, MAX_PATH);
    EXPECT_EQ(call.actctx_manifest, std::wstring(server_path)) << "made from the module's own manifest";
    EXPECT_EQ(current_activation_context(), caller);

    // The scope is left on every path, a failed camera call included, and the
    // context is the same one every time.
    CallerActivationContext own;
    ASSERT_TRUE(own.active());
    ASSERT_EQ(current_activation_context(), own.handle());
    rec::set_result("TolvexCameraReset", 0);
    ASSERT_EQ(object_->CameraReset(1, &result), S_OK);
    EXPECT_EQ(result, 0);
    // The recorder notes the context seen during the SDK call, so this compares the context inside
    // the method with the one from the first call.
    EXPECT_EQ(rec::last().actctx, module_context);
    EXPECT_EQ(current_activation_context(), own.handle());
    // The refusal of a null pointer returns early, and that path must restore the context as well.
    EXPECT_EQ(object_->CameraReset(1, nullptr), E_POINTER);
    EXPECT_EQ(current_activation_context(), own.handle());
}

}  // namespace
