#pragma once
// The COM module: why the library stays loaded, the locks for one-time
// initialisation, the map of creatable classes and what runs at termination.

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <span>
#include <vector>

namespace platform {

// Creates an instance of a class, aggregated when `outer` is not null: E_POINTER
// for a null `ppv`, CLASS_E_NOAGGREGATION for an aggregate asked for more than IUnknown.
using CreatorFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);
// Creates the class object that hands out instances through `create_instance`.
using ClassObjectCreator = HRESULT (*)(CreatorFunction create_instance, REFIID riid, void** ppv);

struct ObjectMapEntry {
    const CLSID* clsid;
    HRESULT (*update_registry)(bool do_register);
    ClassObjectCreator create_class_object;
    CreatorFunction create_instance;
    // Created on first request, released at termination.
    std::atomic<IUnknown*> class_object{nullptr};
};

class ComModule {
public:
    ComModule();
    ~ComModule();
    ComModule(const ComModule&) = delete;
    ComModule& operator=(const ComModule&) = delete;

    void init(std::span<ObjectMapEntry> object_map, const GUID* libid, HINSTANCE instance);
    void term();

    long lock() { return lock_count_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    long unlock() { return lock_count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    long lock_count() const { return lock_count_.load(std::memory_order_acquire); }

    HRESULT get_class_object(REFCLSID rclsid, REFIID riid, void** ppv);
    HRESULT add_term_function(void (*function)(void* data), void* data) noexcept;

    std::span<ObjectMapEntry> object_map() const { return object_map_; }
    const GUID* libid() const { return libid_; }
    HINSTANCE instance() const { return instance_; }
    CRITICAL_SECTION& static_data_lock() { return static_data_lock_; }

private:
    struct TermFunction {
        void (*function)(void*);
        void* data;
    };

    std::atomic<long> lock_count_{0};
    CRITICAL_SECTION static_data_lock_;
    CRITICAL_SECTION object_map_lock_;
    std::span<ObjectMapEntry> object_map_;
    const GUID* libid_ = nullptr;
    HINSTANCE instance_ = nullptr;
    std::vector<TermFunction> term_functions_;
    bool terminated_ = false;
};

// The one module of this library.
extern ComModule g_module;

// Holds a critical section for a scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~CriticalSectionLock() { LeaveCriticalSection(&section_); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

}  // namespace platform
