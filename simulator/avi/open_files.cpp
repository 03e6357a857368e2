/*
 * Keeps a mutex-guarded map from handles to shared players, so lookups and removals may come from
 * different threads.
 */
#include "simulator/avi/open_files.h"

namespace tolvexsim::avi {

uintptr_t OpenFiles::add(std::shared_ptr<AviPlayer> player) {
    std::lock_guard lock(mutex_);
    if (next_ > kLastHandle) return 0;
    const uintptr_t handle = next_++;
    files_.emplace(handle, std::move(player));
    return handle;
}

std::shared_ptr<AviPlayer> OpenFiles::find(uintptr_t handle) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(handle);
    return it == files_.end() ? nullptr : it->second;
}

std::shared_ptr<AviPlayer> OpenFiles::remove(uintptr_t handle) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(handle);
    if (it == files_.end()) return nullptr;
    // Moved out before the erase, so that dropping the last reference, and with it the player's
    // destruction, happens after the lock is released.
    auto player = std::move(it->second);
    files_.erase(it);
    return player;
}

}  // namespace tolvexsim::avi
