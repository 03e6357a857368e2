#pragma once
// A client's callback object that lives on its owner's stack: the one
// interface it implements and IUnknown, with a count of the references
// others hold on it (the server takes one while a registration lasts).

#include <windows.h>
#include <unknwn.h>

#include <atomic>

template <class Interface>
class CallbackClient : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, __uuidof(Interface))) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        this->AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    std::atomic<long> references{0};
};
