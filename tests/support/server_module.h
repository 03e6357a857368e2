#pragma once
// The server DLL as a test loads it: beside the test program, with the
// recording camera SDK beside both.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "idl/tolvexAPICOM_idl.h"
#include "platform/com_ptr.h"

namespace test {

using platform::ComPtr;

// An export of a loaded module, as the function type it has.
template <class Function>
Function export_of(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class ServerModule {
public:
    static ServerModule& get() {
        static ServerModule module;
        return module;
    }

    HMODULE handle() const { return dll_; }

    HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** ppv) const {
        return get_class_object_(clsid, iid, ppv);
    }
    HRESULT can_unload_now() const { return can_unload_now_(); }

    ComPtr<IClassFactory> class_factory() const {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(get_class_object(CLSID_tolvexCOM, IID_IClassFactory, reinterpret_cast<void**>(factory.put())), S_OK);
        return factory;
    }

    ComPtr<ItolvexCOM> create() const {
        ComPtr<ItolvexCOM> object;
        EXPECT_EQ(class_factory()->CreateInstance(nullptr, IID_ItolvexCOM, reinterpret_cast<void**>(object.put())),
                  S_OK);
        return object;
    }

private:
    ServerModule() : dll_(LoadLibraryW(L"tolvexAPICOM.dll")) {
        if (!dll_) ADD_FAILURE() << "tolvexAPICOM.dll did not load: error " << GetLastError();
        get_class_object_ = export_of<decltype(&DllGetClassObject)>(dll_, "DllGetClassObject");
        can_unload_now_ = export_of<decltype(&DllCanUnloadNow)>(dll_, "DllCanUnloadNow");
    }

    HMODULE dll_;
    decltype(&DllGetClassObject) get_class_object_ = nullptr;
    decltype(&DllCanUnloadNow) can_unload_now_ = nullptr;
};

// Initialises COM on the test's thread for the life of the fixture.
class ComApartment {
public:
    explicit ComApartment(DWORD model = COINIT_MULTITHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
    ~ComApartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }

private:
    HRESULT hr_;
};

}  // namespace test
