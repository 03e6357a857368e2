#include "platform/class_factory.h"

#include <new>

namespace platform {

HRESULT CachedClassFactory::create(CreatorFunction create_instance, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* factory = new (std::nothrow) CachedClassFactory(create_instance);
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    if (FAILED(hr)) delete factory;
    return hr;
}

STDMETHODIMP CachedClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The module's own reference is the first; each one beyond it is a client's
// and locks the module.
STDMETHODIMP_(ULONG) CachedClassFactory::AddRef() {
    long count = ref_count_.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (count == 2) g_module.lock();
    return count;
}

STDMETHODIMP_(ULONG) CachedClassFactory::Release() {
    long count = ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 1) g_module.unlock();
    if (count == 0) delete this;
    return count;
}

// The instance creator checks the pointer and the aggregation rule.
STDMETHODIMP CachedClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    return create_instance_(outer, riid, ppv);
}

STDMETHODIMP CachedClassFactory::LockServer(BOOL lock) {
    if (lock)
        g_module.lock();
    else
        g_module.unlock();
    return S_OK;
}

}  // namespace platform
