// A C++ client of the registered server. Nothing here loads the module itself:
// COM finds it through the prefix's registry (the shared registration that
// regsvr32.sh sets up), from the CLSID or from either ProgID, in a
// single-threaded or a multithreaded apartment, and the object is called
// through its virtual table and through IDispatch. The recording SDK that
// the server loads is the one this program links, so rec:: sees its calls.

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "idl/tolvexAPICOM_idl.h"
#include "platform/com_ptr.h"
#include "tests/recording_sdk/recording_sdk.h"

namespace {

using platform::ComPtr;

constexpr uint64_t kHandle = 0xFFFFFFFF80001234;  // the SDK's; the client holds its low half
// What the recording SDK writes through GetCameraId's pointer (argument 1).
constexpr long kCameraId = 0x4C010000;

// Runs `body` on a thread of its own, inside an apartment of `model`.
void in_apartment(DWORD model, const std::function<void()>& body) {
    std::thread([&] {
        const HRESULT hr = CoInitializeEx(nullptr, model);
        ASSERT_EQ(hr, S_OK);
        body();
        CoUninitialize();
    }).join();
}

VARIANT i4(long value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

VARIANT i4_ref(long* value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BYREF | VT_I4;
    V_I4REF(&v) = value;
    return v;
}

// A late-bound method call by name; `args` in call order.
HRESULT invoke(IDispatch* object, const wchar_t* name, std::initializer_list<VARIANT> args, VARIANT* result) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    VARIANT reversed[4];
    UINT count = 0;
    for (const VARIANT& arg : args) reversed[args.size() - 1 - count++] = arg;
    DISPPARAMS params{reversed, nullptr, count, 0};
    VariantInit(result);
    EXCEPINFO exception{};
    UINT bad_argument = 0;
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &exception,
                          &bad_argument);
}

struct Creation {
    const char* name;
    const wchar_t* prog_id;  // null: by the CLSID
    DWORD apartment;
};

std::string name_of(const ::testing::TestParamInfo<Creation>& info) { return info.param.name; }

class ClientTest : public ::testing::TestWithParam<Creation> {};

// The class lives in either apartment as it is ("Both"): no proxy stands
// between, so every SDK call runs on the client's own thread, and the SDK
// writes an [out] value straight into the client's variable.
TEST_P(ClientTest, CreatesTheObjectAndCallsItEarlyAndLateBound) {
    const Creation& creation = GetParam();
    in_apartment(creation.apartment, [&] {
        CLSID clsid = CLSID_tolvexCOM;
        if (creation.prog_id) {
            clsid = GUID_NULL;
            ASSERT_EQ(CLSIDFromProgID(creation.prog_id, &clsid), S_OK);
            ASSERT_TRUE(IsEqualCLSID(clsid, CLSID_tolvexCOM));
        }
        ComPtr<ItolvexCOM> object;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ItolvexCOM,
                                   reinterpret_cast<void**>(object.put())),
                  S_OK);
        rec::reset();
        rec::set_result("TolvexCameraOpen", kHandle);
        rec::set_result("TolvexGetLastErrorForCamera", 0x80000005);

        long handle = 0;
        ASSERT_EQ(object->CameraOpen(7, &handle), S_OK);
        EXPECT_EQ(static_cast<uint32_t>(handle), 0x80001234u);
        long id = 0;
        VARIANT_BOOL found = 0;
        ASSERT_EQ(object->GetCameraId(handle, &id, &found), S_OK);
        EXPECT_EQ(found, 1);
        EXPECT_EQ(id, kCameraId);

        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put())), S_OK);
        VARIANT result;
        ASSERT_EQ(invoke(dispatch.get(), L"CameraClose", {i4(handle)}, &result), S_OK);
        EXPECT_EQ(V_VT(&result), VT_BOOL);
        EXPECT_EQ(V_BOOL(&result), 1);
        ASSERT_EQ(invoke(dispatch.get(), L"GetLastErrorForCamera", {i4(handle)}, &result), S_OK);
        EXPECT_EQ(V_VT(&result), VT_I4);
        EXPECT_EQ(V_I4(&result), static_cast<long>(0x80000005));
        long late_id = 0;
        ASSERT_EQ(invoke(dispatch.get(), L"GetCameraId", {i4(handle), i4_ref(&late_id)}, &result), S_OK);
        EXPECT_EQ(V_VT(&result), VT_BOOL);
        EXPECT_EQ(V_BOOL(&result), 1);
        EXPECT_EQ(late_id, kCameraId);

        const auto calls = rec::calls();
        ASSERT_EQ(calls.size(), 5u);
        const char* names[] = {"TolvexCameraOpen", "TolvexGetCameraId", "TolvexCameraClose",
                               "TolvexGetLastErrorForCamera", "TolvexGetCameraId"};
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(calls[i].name);
            EXPECT_EQ(calls[i].name, names[i]);
            // In a single-threaded apartment the close runs on a thread of
            // its own while the apartment's thread goes on serving it.
            if (calls[i].name != std::string("TolvexCameraClose") || creation.apartment != COINIT_APARTMENTTHREADED) {
                EXPECT_EQ(calls[i].thread, GetCurrentThreadId());
            }
            if (i > 0) {
                EXPECT_EQ(calls[i].arg(0).bits, kHandle);
            }
        }
        EXPECT_EQ(calls[0].arg(0).bits, 7u);
        EXPECT_EQ(calls[1].arg(1).bits, reinterpret_cast<uintptr_t>(&id));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Creations, ClientTest,
    ::testing::Values(Creation{"ClsidInSta", nullptr, COINIT_APARTMENTTHREADED},
                      Creation{"ClsidInMta", nullptr, COINIT_MULTITHREADED},
                      Creation{"ProgIdInSta", L"TolvexAPICOM.tolvexCOM", COINIT_APARTMENTTHREADED},
                      Creation{"ProgIdInMta", L"TolvexAPICOM.tolvexCOM", COINIT_MULTITHREADED},
                      Creation{"VersionedProgIdInSta", L"TolvexAPICOM.tolvexCOM.1", COINIT_APARTMENTTHREADED},
                      Creation{"VersionedProgIdInMta", L"TolvexAPICOM.tolvexCOM.1", COINIT_MULTITHREADED}),
    name_of);

// From another apartment the object is reached through a proxy, which only
// the type library's registration of the interface makes possible; the calls
// run in the object's apartment and [out] values travel back.
TEST(ClientMarshalling, AnotherApartmentCallsThroughAProxy) {
    in_apartment(COINIT_MULTITHREADED, [] {
        ComPtr<ItolvexCOM> object;
        ASSERT_EQ(CoCreateInstance(CLSID_tolvexCOM, nullptr, CLSCTX_INPROC_SERVER, IID_ItolvexCOM,
                                   reinterpret_cast<void**>(object.put())),
                  S_OK);
        rec::reset();
        rec::set_result("TolvexCameraOpen", kHandle);
        IStream* stream = nullptr;
        ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_ItolvexCOM, object.get(), &stream), S_OK);

        DWORD client_thread = 0;
        in_apartment(COINIT_APARTMENTTHREADED, [&] {
            client_thread = GetCurrentThreadId();
            ComPtr<ItolvexCOM> proxy;
            ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_ItolvexCOM, reinterpret_cast<void**>(proxy.put())),
                      S_OK);
            EXPECT_NE(proxy.get(), object.get());

            long handle = 0;
            ASSERT_EQ(proxy->CameraOpen(7, &handle), S_OK);
            EXPECT_EQ(static_cast<uint32_t>(handle), 0x80001234u);
            long id = 0;
            VARIANT_BOOL found = 0;
            ASSERT_EQ(proxy->GetCameraId(handle, &id, &found), S_OK);
            EXPECT_EQ(found, 1);
            EXPECT_EQ(id, kCameraId);

            ComPtr<IDispatch> dispatch;
            ASSERT_EQ(proxy->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put())), S_OK);
            VARIANT result;
            ASSERT_EQ(invoke(dispatch.get(), L"CameraClose", {i4(handle)}, &result), S_OK);
            EXPECT_EQ(V_VT(&result), VT_BOOL);
            EXPECT_EQ(V_BOOL(&result), 1);
        });

        const auto calls = rec::calls();
        ASSERT_EQ(calls.size(), 3u);
        for (const rec::Call& call : calls) EXPECT_NE(call.thread, client_thread) << call.name;
        EXPECT_EQ(calls[1].name, "TolvexGetCameraId");
        EXPECT_EQ(calls[1].arg(0).bits, kHandle);
        EXPECT_EQ(calls[2].name, "TolvexCameraClose");
        EXPECT_EQ(calls[2].arg(0).bits, kHandle);
    });
}

}  // namespace
