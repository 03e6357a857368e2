/*
 * Loads an interface's type information on first use and answers name lookups and calls through it
 * from then on. Each request borrows the held pointer; when there is none yet, it is loaded under
 * the module's lock, together with the plan for converting arguments, and its cleanup is
 * registered with the module.
 */
#include "platform/type_info_holder.h"

#include <memory>
#include <utility>

#include "platform/com_ptr.h"
#include "platform/module.h"

namespace platform {

HRESULT TypeInfoHolder::load(LCID lcid) {
    CriticalSectionLock lock(g_module.static_data_lock());
    // Another thread may have finished the load while this one waited for the lock.
    if (info_.load(std::memory_order_acquire)) return S_OK;

    ComPtr<ITypeLib> library;
    HRESULT hr = LoadRegTypeLib(*libid_, major_, minor_, lcid, library.put());
    if (FAILED(hr)) return hr;
    ComPtr<ITypeInfo> info;
    hr = library->GetTypeInfoOfGuid(*iid_, info.put());
    if (FAILED(hr)) return hr;
    ComPtr<ITypeInfo> info2;
    if (SUCCEEDED(info->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(info2.put())))) info = std::move(info2);

    auto plan = std::make_unique<ByRefPlan>();
    hr = plan->build(info.get(), unconverted_);
    if (FAILED(hr)) return hr;

    // Registered before anything is published: on failure the local smart pointers still own both
    // objects and free them, and the holder stays empty for the next try.
    hr = g_module.add_term_function(&TypeInfoHolder::release, this);
    if (FAILED(hr)) return hr;
    plan_ = plan.release();
    // Pairs with the acquire load in lent: a thread that sees info_ also sees plan_, which invoke
    // reads without the lock.
    info_.store(info.detach(), std::memory_order_release);
    return S_OK;
}

void TypeInfoHolder::release(void* holder) {
    auto* self = static_cast<TypeInfoHolder*>(holder);
    if (ITypeInfo* info = self->info_.exchange(nullptr, std::memory_order_acq_rel)) info->Release();
    delete std::exchange(self->plan_, nullptr);
}

HRESULT TypeInfoHolder::lent(LCID lcid, ITypeInfo*& info) {
    info = info_.load(std::memory_order_acquire);
    if (info) return S_OK;
    const HRESULT hr = load(lcid);
    info = info_.load(std::memory_order_acquire);
    return hr;
}

HRESULT TypeInfoHolder::get(LCID lcid, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    ITypeInfo* held = nullptr;
    const HRESULT hr = lent(lcid, held);
    if (FAILED(hr)) return hr;
    // lent adds no reference, so the caller's own is added here.
    held->AddRef();
    *info = held;
    return S_OK;
}

HRESULT TypeInfoHolder::get_ids_of_names(LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
    ITypeInfo* info = nullptr;
    const HRESULT hr = lent(lcid, info);
    if (FAILED(hr)) return hr;
    return info->GetIDsOfNames(names, count, ids);
}

HRESULT TypeInfoHolder::invoke(IDispatch* object, DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* arg_error) {
    ITypeInfo* info = nullptr;
    const HRESULT hr = lent(lcid, info);
    if (FAILED(hr)) return hr;
    if (!may_stand_in(params)) return info->Invoke(object, id, flags, params, result, exception, arg_error);
    try {
        return invoke_converting(info, *plan_, object, id, flags, params, result, exception, arg_error);
    } catch (...) {  // room for the stand-ins of a call of many arguments
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform
