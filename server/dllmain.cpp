// Placeholder entry points until the module lands.
#include <windows.h>
#include <objbase.h>
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_OK; }
// Clearing the caller's pointer keeps the COM rule that a failed call leaves null in ppv; a null
// ppv is skipped.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID, void** ppv) { if (ppv) *ppv = nullptr; return CLASS_E_CLASSNOTAVAILABLE; }
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return E_NOTIMPL; }
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return E_NOTIMPL; }
