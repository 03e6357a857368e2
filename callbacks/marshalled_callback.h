#pragma once
// A client's callback interface that the SDK's threads cannot call directly:
// a proxy, or an object of a single-threaded apartment. It is registered in
// the global interface table when it is added, and each delivery calls it
// through a proxy of the relay's worker (callbacks/delivery_relay.h), so that
// the frame reaches the client's apartment while that apartment pumps
// messages. The registry
// keeps this forwarder in the interface's place; the trampolines call it as
// they call any client.
//
// A delivery that fails on the way (an RPC error, an apartment that is gone)
// is counted, with its error; the figures go to the debugger output once, as
// the registration's interface is let go.

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <tuple>

#include "callbacks/callback_kinds.h"
#include "callbacks/delivery_relay.h"
#include "callbacks/module_hold.h"
#include "callbacks/pumping_call.h"
#include "platform/com_ptr.h"

namespace tolvex {

// Whether deliveries must go through the global interface table: the
// interface is a proxy, or the calling thread is in a single-threaded
// apartment and the object is not free-threaded. Every other interface is
// called directly, as it always was.
bool needs_marshalling(IUnknown* callback) noexcept;

// The calling thread in the multithreaded apartment for a scope, unless it
// already is in an apartment.
class MultithreadedScope {
public:
    MultithreadedScope() noexcept : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~MultithreadedScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    MultithreadedScope(const MultithreadedScope&) = delete;
    MultithreadedScope& operator=(const MultithreadedScope&) = delete;

private:
    HRESULT hr_;
};

// Whether the interface is a proxy of another apartment's object.
bool is_proxy(IUnknown* callback) noexcept;

// Whether a delivery's result says that the call never reached the client.
bool is_delivery_failure(HRESULT hr) noexcept;

// A delivery's failures: how many, and the latest error.
class DeliveryFailures {
public:
    void count(HRESULT hr) noexcept {
        last_.store(hr, std::memory_order_relaxed);
        count_.fetch_add(1, std::memory_order_relaxed);
    }
    long count() const noexcept { return count_.load(std::memory_order_relaxed); }
    HRESULT last() const noexcept { return last_.load(std::memory_order_relaxed); }
    // To the debugger output, when any delivery failed.
    void report(const char* kind, long camera) const noexcept;

private:
    std::atomic<long> count_{0};
    std::atomic<HRESULT> last_{S_OK};
};

// The kind's one client method, forwarded to Self::forward.
template <class Kind, class Self>
class ForwardedMethod;
template <class Self>
class ForwardedMethod<RgbPreview, Self> : public ItolvexCOMRGBPreviewCallback {
public:
    STDMETHODIMP RGBPreviewCallback(LONG context, LONG data, ULONG length, ULONG unused) override {
        return static_cast<Self*>(this)->forward(context, data, length, unused);
    }
};
template <class Self>
class ForwardedMethod<Snapshot, Self> : public ItolvexCOMSnapshotCallback {
public:
    STDMETHODIMP SnapshotCallback(LONG context, LONG data, ULONG length) override {
        return static_cast<Self*>(this)->forward(context, data, length);
    }
};
template <class Self>
class ForwardedMethod<Streaming, Self> : public ItolvexCOMStreamingCallback {
public:
    STDMETHODIMP StreamingCallback(LONG context, LONG data, ULONG length) override {
        return static_cast<Self*>(this)->forward(context, data, length);
    }
};

// A COM object of the kind's interface whose one method is Self::forward;
// destroyed with its last reference.
template <class Kind, class Self>
class Forwarder : public ForwardedMethod<Kind, Self> {
    using Interface = typename Kind::Interface;

public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, __uuidof(Interface))) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete static_cast<Self*>(this);
        return left;
    }

protected:
    Forwarder() = default;
    ~Forwarder() = default;

private:
    std::atomic<ULONG> references_{1};
};

// The apartment's side of a delivery into a single-threaded apartment: an
// object of that apartment, registered in the table in place of the client's
// interface, that marks its thread as inside the delivery while it calls the
// client, so that what the client calls from there may run where the SDK's
// delivery does (callbacks/delivery_relay.h).
template <class Kind>
class ApartmentCallback final : public Forwarder<Kind, ApartmentCallback<Kind>> {
    using Interface = typename Kind::Interface;
    friend class Forwarder<Kind, ApartmentCallback<Kind>>;

public:
    ApartmentCallback(Interface* client, DeliveryRelay& relay) noexcept : client_(client), relay_(relay) {
        client->AddRef();
    }

    template <class... Args>
    HRESULT forward(Args... args) noexcept {
        const DeliveryRelay::Inside inside(relay_);
        return (client_->*Kind::client_method)(args...);
    }

private:
    ~ApartmentCallback() { client_->Release(); }

    Interface* const client_;
    DeliveryRelay& relay_;
};

template <class Kind>
class MarshalledCallback final : public Forwarder<Kind, MarshalledCallback<Kind>> {
    using Interface = typename Kind::Interface;
    friend class Forwarder<Kind, MarshalledCallback<Kind>>;

public:
    // `callback` registered in the global interface table, as a forwarder
    // with one reference; the table's failure with nothing registered. An
    // object of the calling thread's apartment is registered behind an
    // ApartmentCallback of that apartment.
    static HRESULT create(Interface* callback, long camera, Interface** forwarder) noexcept {
        *forwarder = nullptr;
        platform::ComPtr<IGlobalInterfaceTable> table;
        HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGlobalInterfaceTable, reinterpret_cast<void**>(table.put()));
        if (FAILED(hr)) return hr;
        platform::ComPtr<MarshalledCallback> made;
        made.reset(new (std::nothrow) MarshalledCallback(camera));
        if (!made) return E_OUTOFMEMORY;
        platform::ComPtr<Interface> registered;
        if (is_proxy(callback)) {
            callback->AddRef();
            registered.reset(callback);
        } else {
            registered.reset(new (std::nothrow) ApartmentCallback<Kind>(callback, made->relay_));
            if (!registered) return E_OUTOFMEMORY;
        }
        hr = table->RegisterInterfaceInGlobal(registered.get(), __uuidof(Interface), &made->cookie_);
        if (FAILED(hr)) return hr;
        made->table_ = std::move(table);
        *forwarder = made.detach();
        return S_OK;
    }

    // On the SDK's thread, through the relay; in place on a thread of a
    // single-threaded apartment (a snapshot taken there), which the relay's
    // call would need to be serving.
    template <class... Args>
    HRESULT forward(Args... args) noexcept {
        if (!relay_ || in_single_threaded_apartment()) return call(args...);
        struct Call {
            MarshalledCallback& self;
            std::tuple<Args...> args;
        } pending{*this, {args...}};
        return relay_.deliver(
            [](void* context) -> HRESULT {
                Call& c = *static_cast<Call*>(context);
                return std::apply([&c](Args... a) { return c.self.call(a...); }, c.args);
            },
            &pending);
    }

    const DeliveryFailures& failures() const noexcept { return failures_; }

private:
    explicit MarshalledCallback(long camera) noexcept : camera_(camera) {}
    ~MarshalledCallback() {
        if (table_) {
            const MultithreadedScope com;
            table_->RevokeInterfaceFromGlobal(cookie_);
            table_.reset();
        }
        failures_.report(Kind::name, camera_);
    }

    template <class... Args>
    HRESULT call(Args... args) noexcept {
        const MultithreadedScope com;
        platform::ComPtr<Interface> target;
        HRESULT hr =
            table_->GetInterfaceFromGlobal(cookie_, __uuidof(Interface), reinterpret_cast<void**>(target.put()));
        if (FAILED(hr)) {
            failures_.count(hr);
            return hr;
        }
        hr = (target.get()->*Kind::client_method)(args...);
        if (is_delivery_failure(hr)) failures_.count(hr);
        return hr;
    }

    // Whatever still runs here after the registry has let go: the SDK's
    // thread on its way back from a delivery, the relay's worker.
    const ModuleHold hold_;
    platform::ComPtr<IGlobalInterfaceTable> table_;
    DWORD cookie_ = 0;
    const long camera_;
    DeliveryFailures failures_;
    DeliveryRelay relay_;
};

}  // namespace tolvex
