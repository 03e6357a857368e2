#pragma once
// Reference counting and identity for our COM classes: the root that a class
// derives from, and the wrappers that make it a plain or an aggregated object.

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <new>

#include "platform/module.h"

namespace platform {

// Pins the reference count while an object is torn down, so that references
// taken and released by the teardown cannot start a second destruction.
inline constexpr long kTeardownRefCount = -1073741823;  // 0xC0000001

// One row of a class's interface map: an IID and how to reach that interface.
struct InterfaceEntry {
    const IID* iid;
    IUnknown* (*get)(void* object);
};

// Casts the class to one of its interfaces, for an interface map row.
template <class Class, class Interface>
IUnknown* interface_of(void* object) {
    return static_cast<Interface*>(static_cast<Class*>(object));
}

// Base of every class: reference count, the object's critical section, and
// the lookup through the class's interface map. The class itself stays
// abstract in IUnknown; ComObject, ContainedObject and AggObject finish it.
class ComObjectRoot {
public:
    ComObjectRoot() = default;
    ~ComObjectRoot() {
        if (critical_section_ready_) DeleteCriticalSection(&critical_section_);
    }
    ComObjectRoot(const ComObjectRoot&) = delete;
    ComObjectRoot& operator=(const ComObjectRoot&) = delete;

    // Readies the critical section; the platform reports a failure as out of memory.
    HRESULT init_critical_section() {
        if (!InitializeCriticalSectionEx(&critical_section_, 0, 0)) return E_OUTOFMEMORY;
        critical_section_ready_ = true;
        return S_OK;
    }
    CRITICAL_SECTION& critical_section() { return critical_section_; }

    long internal_add_ref() { return ref_count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    long internal_release() { return ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    void pin_for_teardown() { ref_count_.store(kTeardownRefCount, std::memory_order_relaxed); }

    // Finds `riid` in the map; IUnknown is the first row's interface.
    template <class Class>
    static HRESULT query_map(Class* object, REFIID riid, void** ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        const InterfaceEntry* map = Class::interface_map();
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = map[0].get(object);
        } else {
            for (const InterfaceEntry* row = map; row->iid; ++row) {
                if (IsEqualIID(riid, *row->iid)) {
                    *ppv = row->get(object);
                    break;
                }
            }
        }
        if (!*ppv) return E_NOINTERFACE;
        static_cast<IUnknown*>(*ppv)->AddRef();
        return S_OK;
    }

private:
    std::atomic<long> ref_count_{0};
    CRITICAL_SECTION critical_section_{};
    bool critical_section_ready_ = false;
};

// Holds the object's critical section for a scope.
class ObjectLock {
public:
    explicit ObjectLock(ComObjectRoot& object) : lock_(object.critical_section()) {}

private:
    CriticalSectionLock lock_;
};

// A free-standing object: its own reference count keeps it alive, and it
// keeps the module locked for as long as it lives.
template <class Base>
class ComObject final : public Base {
public:
    ComObject() { g_module.lock(); }
    ~ComObject() { g_module.unlock(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return Base::query_map(this, riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return this->internal_add_ref(); }
    STDMETHODIMP_(ULONG) Release() override {
        long count = this->internal_release();
        if (count == 0) destroy(this);
        return count;
    }

    static void destroy(ComObject* object) {
        object->pin_for_teardown();
        delete object;
    }
};

// The class inside an aggregate: its IUnknown is the outer object's.
template <class Base>
class ContainedObject final : public Base {
public:
    explicit ContainedObject(IUnknown* outer) : outer_(outer) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

    HRESULT query_inner(REFIID riid, void** ppv) { return Base::query_map(this, riid, ppv); }

private:
    IUnknown* outer_;  // not counted: the outer object owns us
};

// An aggregate: the non-delegating IUnknown that the outer object holds, with
// its own reference count, around the contained class.
template <class Base>
class AggObject final : public IUnknown {
public:
    explicit AggObject(IUnknown* outer) : contained_(outer) { g_module.lock(); }
    ~AggObject() { g_module.unlock(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return contained_.query_inner(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ref_count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    STDMETHODIMP_(ULONG) Release() override {
        long count = ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) destroy(this);
        return count;
    }

    HRESULT init_critical_section() { return contained_.init_critical_section(); }
    long internal_add_ref() { return AddRef(); }
    long internal_release() { return ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

    static void destroy(AggObject* object) {
        object->ref_count_.store(kTeardownRefCount, std::memory_order_relaxed);
        delete object;
    }

private:
    std::atomic<long> ref_count_{0};
    ContainedObject<Base> contained_;
};

namespace detail {

// Builds an object, readies its critical section with a reference held, and
// hands out `riid`; any failure destroys the object again.
template <class Object, class... Args>
HRESULT create_object(REFIID riid, void** ppv, Args... args) {
    Object* object = new (std::nothrow) Object(args...);
    if (!object) return E_OUTOFMEMORY;
    object->internal_add_ref();
    HRESULT hr = object->init_critical_section();
    object->internal_release();
    if (SUCCEEDED(hr)) hr = object->QueryInterface(riid, ppv);
    if (FAILED(hr)) Object::destroy(object);
    return hr;
}

}  // namespace detail

// The instance creator of an object map row.
template <class Class>
HRESULT create_instance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!outer) return detail::create_object<ComObject<Class>>(riid, ppv);
    if (!IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return detail::create_object<AggObject<Class>>(riid, ppv, outer);
}

}  // namespace platform
