#pragma once
// The object's callback registry: for each kind, the client interface and the
// current context record of every camera, keyed by the camera's 32-bit value,
// and every record that a registration of the SDK may still hold.
//
// The tables are read and written only under the object's lock, which is
// never held across an SDK call or a client call other than the AddRef that a
// delivery takes. Everything the tables will hold is allocated before the lock
// is taken, so a failed allocation leaves the registry as it was.

#include <windows.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <tuple>
#include <utility>

#include "callbacks/callback_kinds.h"
#include "callbacks/context_record.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace tolvex {

class CallbackRegistry {
    template <class Kind>
    using InterfaceTable = std::map<long, platform::ComPtr<typename Kind::Interface>>;
    // The camera's current record: one of the kind's held records.
    using RecordTable = std::map<long, ContextRecord*>;
    // Owns its records; a list, so that records keep their addresses and move
    // between lists without allocating.
    using RecordList = std::list<ContextRecord>;

public:
    // `owner` is the object whose lock guards the tables.
    explicit CallbackRegistry(platform::ComObjectRoot& owner) noexcept : owner_(owner) {}
    // Removes from the SDK whatever registrations the client left in force.
    ~CallbackRegistry();
    CallbackRegistry(const CallbackRegistry&) = delete;
    CallbackRegistry& operator=(const CallbackRegistry&) = delete;

    // Add, before its SDK call: stores `callback` (counted; none when null) and
    // a new record as the camera's, replacing and releasing what was there.
    // The record that is replaced stays held: the SDK still delivers through
    // it. Returns the new record, for the SDK. Throws only std::bad_alloc,
    // with nothing changed.
    template <class Kind>
    ContextRecord& enter(long camera, typename Kind::Interface* callback, const void* client_context);

    // Add, after its SDK call: the identifier of the record's registration.
    void registered(ContextRecord& record, LONG sdk_id) noexcept;

    // What a Remove has taken out of the registry. Dropping it frees the
    // records it claimed and then releases the interface, without the lock.
    template <class Kind>
    class Removal {
    public:
        explicit Removal(CallbackRegistry& registry) noexcept : registry_(registry) {}
        // After the SDK's removal call: a refused removal leaves the claimed
        // records' registration in force, so they go back to the registry.
        void settle(BOOL removed) noexcept;

    private:
        friend class CallbackRegistry;
        CallbackRegistry& registry_;
        typename InterfaceTable<Kind>::node_type interface_;
        RecordTable::node_type record_;
        RecordList claimed_;
    };

    // Remove, before its SDK call: takes the camera's interface and record
    // out, and claims the records of that camera whose registration
    // `callback_id` names. False, with nothing taken, when the camera has no
    // interface or no record of this kind.
    template <class Kind>
    bool take(long camera, LONG callback_id, Removal<Kind>& removal) noexcept;

    // Delivery: the camera's interface with a reference for the caller, or
    // none. Creates no entry and allocates nothing.
    template <class Kind>
    platform::ComPtr<typename Kind::Interface> find(long camera) noexcept;

private:
    template <class Kind>
    struct Tables {
        InterfaceTable<Kind> interfaces;
        RecordTable records;
        RecordList held;
    };

    template <class Kind>
    Tables<Kind>& tables() noexcept {
        return std::get<Tables<Kind>>(tables_);
    }
    template <class Kind>
    static void remove_from_sdk(const Tables<Kind>& tables) noexcept;
    bool empty() const noexcept;

    platform::ComObjectRoot& owner_;
    std::tuple<Tables<RgbPreview>, Tables<Snapshot>, Tables<Streaming>> tables_;
};

namespace detail {

template <class Interface>
platform::ComPtr<Interface> counted(Interface* pointer) noexcept {
    platform::ComPtr<Interface> reference;
    if (pointer) pointer->AddRef();
    reference.reset(pointer);
    return reference;
}

// A table entry made outside the lock, so that storing it allocates nothing.
template <class Table, class Value>
typename Table::node_type make_node(long key, Value&& value) {
    Table one;
    one.emplace(key, std::forward<Value>(value));
    return one.extract(one.begin());
}

// Stores `node`; an entry the table held for that key ends up in `node`, for
// the caller to let go of after the lock.
template <class Table>
void store(Table& table, typename Table::node_type& node) noexcept {
    auto result = table.insert(std::move(node));
    if (!result.inserted) std::swap(result.position->second, result.node.mapped());
    node = std::move(result.node);
}

}  // namespace detail

template <class Kind>
ContextRecord& CallbackRegistry::enter(long camera, typename Kind::Interface* callback, const void* client_context) {
    RecordList record;
    record.push_back({this, reinterpret_cast<std::uintptr_t>(client_context), camera, std::nullopt});
    ContextRecord& entered = record.front();
    RecordTable::node_type record_node = detail::make_node<RecordTable>(camera, &entered);
    typename InterfaceTable<Kind>::node_type interface_node;
    if (callback) interface_node = detail::make_node<InterfaceTable<Kind>>(camera, detail::counted(callback));

    {
        platform::ObjectLock lock(owner_);
        Tables<Kind>& t = tables<Kind>();
        t.held.splice(t.held.end(), record);
        detail::store(t.records, record_node);
        if (callback) {
            detail::store(t.interfaces, interface_node);
        } else if (auto found = t.interfaces.find(camera); found != t.interfaces.end()) {
            interface_node = t.interfaces.extract(found);
        }
    }
    // The interface replaced, now in interface_node, is released here, after the lock.
    return entered;
}

inline void CallbackRegistry::registered(ContextRecord& record, LONG sdk_id) noexcept {
    platform::ObjectLock lock(owner_);
    record.sdk_id = sdk_id;
}

template <class Kind>
bool CallbackRegistry::take(long camera, LONG callback_id, Removal<Kind>& removal) noexcept {
    platform::ObjectLock lock(owner_);
    Tables<Kind>& t = tables<Kind>();
    const auto found_interface = t.interfaces.find(camera);
    const auto found_record = t.records.find(camera);
    if (found_interface == t.interfaces.end() || found_record == t.records.end()) return false;
    removal.interface_ = t.interfaces.extract(found_interface);
    removal.record_ = t.records.extract(found_record);
    // Claimed now, so that a second Remove naming the same registration cannot
    // free them too; a record whose Add has not yet returned is never claimed.
    for (auto held = t.held.begin(); held != t.held.end();) {
        const auto next = std::next(held);
        if (held->camera == camera && held->sdk_id == callback_id)
            removal.claimed_.splice(removal.claimed_.end(), t.held, held);
        held = next;
    }
    return true;
}

template <class Kind>
void CallbackRegistry::Removal<Kind>::settle(BOOL removed) noexcept {
    if (removed || claimed_.empty()) return;
    platform::ObjectLock lock(registry_.owner_);
    RecordList& held = registry_.tables<Kind>().held;
    held.splice(held.end(), claimed_);
}

template <class Kind>
platform::ComPtr<typename Kind::Interface> CallbackRegistry::find(long camera) noexcept {
    platform::ObjectLock lock(owner_);
    const InterfaceTable<Kind>& interfaces = tables<Kind>().interfaces;
    const auto found = interfaces.find(camera);
    if (found == interfaces.end()) return {};
    // Counted under the lock, so that a Remove on another thread cannot
    // release the last reference between the lookup and the call.
    return detail::counted(found->second.get());
}

}  // namespace tolvex
