/*
 * Keeps one class object per map entry, built on demand, and the callbacks to run at shutdown.
 * init() supplies the map that get_class_object() searches, so before it a lookup finds no class.
 * term() first releases the class objects and then runs what add_term_function() has gathered, in
 * the order it was added.
 */
#include "platform/module.h"

#include <new>

namespace platform {

ComModule g_module;

ComModule::ComModule() {
    InitializeCriticalSection(&static_data_lock_);
    InitializeCriticalSection(&object_map_lock_);
}

ComModule::~ComModule() {
    DeleteCriticalSection(&object_map_lock_);
    DeleteCriticalSection(&static_data_lock_);
}

// Keeps a view of the map and the bare pointers, without copying, so what they refer to must
// outlive their use here.
void ComModule::init(std::span<ObjectMapEntry> object_map, const GUID* libid, HINSTANCE instance) {
    object_map_ = object_map;
    libid_ = libid;
    instance_ = instance;
}

void ComModule::term() {
    if (terminated_) return;
    terminated_ = true;
    for (ObjectMapEntry& entry : object_map_) {
        // Clear the entry before releasing, so a re-entrant lookup never sees a dying object.
        if (IUnknown* class_object = entry.class_object.exchange(nullptr, std::memory_order_acq_rel))
            class_object->Release();
    }
    for (const TermFunction& term : term_functions_) term.function(term.data);
    term_functions_.clear();
}

HRESULT ComModule::get_class_object(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (ObjectMapEntry& entry : object_map_) {
        if (!IsEqualCLSID(*entry.clsid, rclsid)) continue;
        IUnknown* class_object = entry.class_object.load(std::memory_order_acquire);
        if (!class_object) {
            // Second look under the lock: two threads may both have read null above, and the later
            // one must reuse the stored object instead of creating another.
            CriticalSectionLock lock(object_map_lock_);
            class_object = entry.class_object.load(std::memory_order_acquire);
            if (!class_object) {
                HRESULT hr = entry.create_class_object(entry.create_instance, IID_IUnknown,
                                                       reinterpret_cast<void**>(&class_object));
                if (FAILED(hr)) return hr;
                entry.class_object.store(class_object, std::memory_order_release);
            }
        }
        // The map keeps the reference it was created with; the caller's own comes from
        // QueryInterface.
        return class_object->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// A thread that already holds static_data_lock() may call this, since a critical section can be
// re-entered by its owner.
HRESULT ComModule::add_term_function(void (*function)(void* data), void* data) noexcept {
    CriticalSectionLock lock(static_data_lock_);
    try {
        term_functions_.push_back({function, data});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace platform
