// The AVI files open for playback, by handle. A handle is a number below
// 2^31 (so that its sign extension from 32 bits is itself), counted up and
// never used twice in a process, so that a stale handle names nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "simulator/avi/avi_player.h"

namespace tolvexsim::avi {

class OpenFiles {
public:
    // The handle of a newly opened file, or 0 when the handles are used up.
    uintptr_t add(std::shared_ptr<AviPlayer> player);
    // The file, kept alive for the caller even if another thread closes it.
    std::shared_ptr<AviPlayer> find(uintptr_t handle) const;
    // Takes the file out; it closes when its last user lets it go.
    std::shared_ptr<AviPlayer> remove(uintptr_t handle);

    static constexpr uintptr_t kFirstHandle = 0x5A000001;
    static constexpr uintptr_t kLastHandle = 0x7FFFFFFF;

private:
    mutable std::mutex mutex_;
    std::map<uintptr_t, std::shared_ptr<AviPlayer>> files_;
    uintptr_t next_ = kFirstHandle;
};

}  // namespace tolvexsim::avi
