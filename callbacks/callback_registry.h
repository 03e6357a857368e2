#pragma once
// The object's callback registry: for each kind, the client interface and the
// current context record of every camera, keyed by the camera's 32-bit value,
// and every record that a registration of the SDK may still hold.
//
// Add, Remove and the last release change the tables under the object's
// lock, which is never held across an SDK call or a client call. A delivery
// never takes it: the record the SDK hands back points at its camera's slot
// (callbacks/client_slot.h), which holds the interface behind a lock of its
// own, so deliveries for different cameras run side by side. Everything the
// tables will hold is allocated before the lock is taken, so a failed
// allocation leaves the registry as it was.

#include <windows.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <type_traits>
#include <utility>

#include "callbacks/callback_kinds.h"
#include "callbacks/client_slot.h"
#include "callbacks/context_record.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace tolvex {

class CallbackRegistry {
    // A slot's address is fixed for as long as it is in the table.
    using SlotTable = std::map<long, ClientSlot>;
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
        ~Removal();
        Removal(const Removal&) = delete;
        Removal& operator=(const Removal&) = delete;
        // After the SDK's removal call: a refused removal leaves the claimed
        // records' registration in force, so they go back to the registry.
        void settle(BOOL removed) noexcept;

    private:
        friend class CallbackRegistry;
        CallbackRegistry& registry_;
        platform::ComPtr<IUnknown> interface_;
        RecordTable::node_type record_;
        RecordList claimed_;
    };

    // Remove, before its SDK call: takes the camera's interface and record
    // out, and claims the records of that camera whose registration
    // `callback_id` names. False, with nothing taken, when the camera has no
    // interface or no record of this kind.
    template <class Kind>
    bool take(long camera, LONG callback_id, Removal<Kind>& removal) noexcept;

private:
    struct Tables {
        SlotTable slots;
        RecordTable records;
        RecordList held;
    };
    // One Tables per kind, in the order of the kinds.
    template <class Kind>
    static constexpr size_t index_of() noexcept {
        if constexpr (std::is_same_v<Kind, RgbPreview>)
            return 0;
        else if constexpr (std::is_same_v<Kind, Snapshot>)
            return 1;
        else
            return 2;
    }
    template <class Kind>
    Tables& tables() noexcept {
        return tables_[index_of<Kind>()];
    }
    // Lets go of records no registration holds any longer, and of the slots
    // that no record points at and that hold no interface. Under the lock.
    static void forget(Tables& tables, RecordList& records) noexcept;
    template <class Kind>
    static void remove_from_sdk(const Tables& tables) noexcept;
    bool empty() const noexcept;

    platform::ComObjectRoot& owner_;
    Tables tables_[3];
};

namespace detail {

// A table entry made outside the lock, so that storing it allocates nothing.
template <class Table, class... Value>
typename Table::node_type make_node(long key, Value&&... value) {
    Table one;
    one.try_emplace(key, std::forward<Value>(value)...);
    return one.extract(one.begin());
}

}  // namespace detail

template <class Kind>
ContextRecord& CallbackRegistry::enter(long camera, typename Kind::Interface* callback, const void* client_context) {
    RecordList record;
    record.emplace_back(nullptr, reinterpret_cast<std::uintptr_t>(client_context), camera, std::nullopt);
    ContextRecord& entered = record.front();
    RecordTable::node_type record_node = detail::make_node<RecordTable>(camera, &entered);
    SlotTable::node_type slot_node = detail::make_node<SlotTable>(camera);
    platform::ComPtr<IUnknown> client;
    if (callback) callback->AddRef();
    client.reset(callback);

    platform::ComPtr<IUnknown> replaced;  // released after the lock
    {
        platform::ObjectLock lock(owner_);
        Tables& t = tables<Kind>();
        auto slot_entry = t.slots.insert(std::move(slot_node));
        slot_node = std::move(slot_entry.node);  // the camera had one: freed after the lock
        ClientSlot& slot = slot_entry.position->second;
        entered.slot = &slot;
        ++slot.records;
        t.held.splice(t.held.end(), record);
        auto stored = t.records.insert(std::move(record_node));
        if (!stored.inserted) stored.position->second = &entered;
        replaced = slot.exchange(std::move(client));
    }
    return entered;
}

inline void CallbackRegistry::registered(ContextRecord& record, LONG sdk_id) noexcept {
    platform::ObjectLock lock(owner_);
    record.sdk_id = sdk_id;
}

template <class Kind>
bool CallbackRegistry::take(long camera, LONG callback_id, Removal<Kind>& removal) noexcept {
    platform::ObjectLock lock(owner_);
    Tables& t = tables<Kind>();
    const auto found_slot = t.slots.find(camera);
    const auto found_record = t.records.find(camera);
    if (found_slot == t.slots.end() || !found_slot->second.has_client() || found_record == t.records.end())
        return false;
    removal.interface_ = found_slot->second.exchange({});  // frames from now on are dropped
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
CallbackRegistry::Removal<Kind>::~Removal() {
    if (claimed_.empty()) return;
    platform::ObjectLock lock(registry_.owner_);
    forget(registry_.tables<Kind>(), claimed_);
}

}  // namespace tolvex
