// The open cameras and synchronous-snapshot groups, by handle.
//
// Handles are small pointer-width values, 0x10000 + 16 n for the n-th
// camera or group opened in the process (one counter for both): below
// 2^31, so each equals the sign extension of its low 32 bits and survives
// the trip through a 32-bit interface. They are never reused: a closed
// camera's handle names nothing for the rest of the process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "simulator/model/camera.h"

namespace tolvexsim::model {

// A synchronous-snapshot group: cameras and their settings, in the order given.
struct SyncGroup {
    std::vector<uintptr_t> cameras;
    std::vector<SnapshotSettings> settings;
};

class Registry {
public:
    // ERR_CAMERA_BUSY when camera `number` is open already.
    std::shared_ptr<Camera> open(int32_t number, const CameraDescription& description);
    std::shared_ptr<Camera> find(uintptr_t handle) const;  // null when none
    // Closes the camera (Camera::shut_down) after taking it out of the
    // registry; false when the handle names no open camera.
    bool close(uintptr_t handle);

    uintptr_t add_group(SyncGroup group);
    std::shared_ptr<const SyncGroup> find_group(uintptr_t handle) const;
    bool remove_group(uintptr_t handle);

private:
    uintptr_t next_handle();  // under mutex_

    mutable std::mutex mutex_;
    uint64_t handles_made_ = 0;
    std::map<uintptr_t, std::shared_ptr<Camera>> cameras_;
    std::set<int32_t> open_numbers_;
    std::map<uintptr_t, std::shared_ptr<const SyncGroup>> groups_;
};

// The process's registry. It is never destroyed: cameras still open when
// the process ends are not shut down from the loader's lock.
Registry& registry();

// Captures one frame on each camera of a group with one exposure start (a
// hardware trigger, when any camera's settings ask for one, is waited for on
// the first such camera). ERR_CAMERA_NOT_OPEN when a camera of the group has
// been closed.
void take_synchronous_snapshots(const SyncGroup& group, void* const* buffers);

}  // namespace tolvexsim::model
