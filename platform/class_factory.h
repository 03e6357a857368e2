#pragma once
// The class object of an object map row: created once, cached by the module,
// and counted so that only the references clients hold keep the module loaded.

#include <windows.h>
#include <objbase.h>

#include <atomic>

#include "platform/module.h"

namespace platform {

class CachedClassFactory final : public IClassFactory {
public:
    // The class object creator of an object map row.
    static HRESULT create(CreatorFunction create_instance, REFIID riid, void** ppv);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    explicit CachedClassFactory(CreatorFunction create_instance) : create_instance_(create_instance) {}
    ~CachedClassFactory() = default;

    std::atomic<long> ref_count_{0};
    CreatorFunction create_instance_;
};

}  // namespace platform
