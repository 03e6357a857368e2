// The server's object as a benchmark makes it: the DLL loaded from the
// program's folder (beside the SDK it runs over) and its class object asked
// directly, with no registration.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "idl/tolvexAPICOM_idl.h"
#include "platform/com_ptr.h"

namespace bench {

inline platform::ComPtr<ItolvexCOM> load_server_object() {
    platform::ComPtr<ItolvexCOM> object;
    HMODULE server = LoadLibraryW(L"tolvexAPICOM.dll");
    if (!server) return object;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void (*)()>(GetProcAddress(server, "DllGetClassObject")));
    platform::ComPtr<IClassFactory> factory;
    if (!get || FAILED(get(CLSID_tolvexCOM, IID_IClassFactory, reinterpret_cast<void**>(factory.put())))) return object;
    factory->CreateInstance(nullptr, IID_ItolvexCOM, reinterpret_cast<void**>(object.put()));
    return object;
}

}  // namespace bench
