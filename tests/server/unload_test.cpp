// The library unloads cleanly once nothing holds it, and loads again.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "idl/tolvexAPICOM_idl.h"
#include "platform/com_ptr.h"
#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/server_module.h"

namespace {

using platform::ComPtr;
using test::export_of;

// Loads the server, uses everything the module keeps (the class object and
// the type information), lets go of it all and unloads the library.
void use_and_unload() {
    HMODULE server = LoadLibraryW(L"tolvexAPICOM.dll");
    ASSERT_NE(server, nullptr);
    auto get_class_object = export_of<decltype(&DllGetClassObject)>(server, "DllGetClassObject");
    auto can_unload_now = export_of<decltype(&DllCanUnloadNow)>(server, "DllCanUnloadNow");
    auto register_server = export_of<HRESULT(STDAPICALLTYPE*)()>(server, "DllRegisterServer");
    ASSERT_EQ(register_server(), S_OK);
    {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(get_class_object(CLSID_tolvexCOM, IID_IClassFactory, reinterpret_cast<void**>(factory.put())), S_OK);
        ComPtr<ItolvexCOM> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_ItolvexCOM, reinterpret_cast<void**>(object.put())), S_OK);
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()), S_OK);
        long count = 0;
        EXPECT_EQ(object->NumCameras(&count), S_OK);
    }
    EXPECT_EQ(can_unload_now(), S_OK);
    EXPECT_TRUE(FreeLibrary(server));
    EXPECT_EQ(GetModuleHandleW(L"tolvexAPICOM.dll"), nullptr);
}

TEST(Unload, TheLibraryUnloadsAndLoadsAgain) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
        test::RegistrySandbox sandbox;
        use_and_unload();
        use_and_unload();
    }
    EXPECT_EQ(rec::calls("TolvexNumCameras").size(), 2u);
    CoUninitialize();
}

}  // namespace
