#include "simulator/model/registry.h"

#include "simulator/failure.h"

namespace tolvexsim::model {

uintptr_t Registry::next_handle() {
    constexpr uint64_t kFirst = 0x10000, kStep = 16, kLimit = uint64_t{1} << 31;
    const uint64_t handle = kFirst + kStep * handles_made_;
    // Checked before the count goes up, so once the limit is reached all later calls fail too and
    // no handle wraps round.
    if (handle >= kLimit) fail(ERR_OUT_OF_MEMORY);
    ++handles_made_;
    return static_cast<uintptr_t>(handle);
}

std::shared_ptr<Camera> Registry::open(int32_t number, const CameraDescription& description) {
    std::lock_guard lock(mutex_);
    if (open_numbers_.count(number)) fail(ERR_CAMERA_BUSY);
    const uintptr_t handle = next_handle();
    auto camera = std::make_shared<Camera>(handle, number, description);
    cameras_.emplace(handle, camera);
    open_numbers_.insert(number);
    return camera;
}

std::shared_ptr<Camera> Registry::find(uintptr_t handle) const {
    std::lock_guard lock(mutex_);
    const auto it = cameras_.find(handle);
    return it == cameras_.end() ? nullptr : it->second;
}

bool Registry::close(uintptr_t handle) {
    // Declared outside the locked block so that shut_down() runs after the mutex is released and
    // other threads can use the registry meanwhile. Of two threads closing the same handle, one
    // finds the entry and the other gets false.
    std::shared_ptr<Camera> camera;
    {
        std::lock_guard lock(mutex_);
        const auto it = cameras_.find(handle);
        if (it == cameras_.end()) return false;
        camera = std::move(it->second);
        cameras_.erase(it);
        open_numbers_.erase(camera->number());
    }
    camera->shut_down();
    return true;
}

uintptr_t Registry::add_group(SyncGroup group) {
    auto shared = std::make_shared<const SyncGroup>(std::move(group));
    std::lock_guard lock(mutex_);
    const uintptr_t handle = next_handle();
    groups_.emplace(handle, std::move(shared));
    return handle;
}

std::shared_ptr<const SyncGroup> Registry::find_group(uintptr_t handle) const {
    std::lock_guard lock(mutex_);
    const auto it = groups_.find(handle);
    return it == groups_.end() ? nullptr : it->second;
}

bool Registry::remove_group(uintptr_t handle) {
    std::lock_guard lock(mutex_);
    return groups_.erase(handle) > 0;
}

Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

}  // namespace tolvexsim::model

namespace tolvexsim::model {

// Buffers and handles are all checked before the trigger wait and the first capture, so these
// errors leave no buffer written. `group.settings` must have an entry for each camera.
void take_synchronous_snapshots(const SyncGroup& group, void* const* buffers) {
    if (!buffers) fail(ERR_NULL_POINTER);
    const size_t n = group.cameras.size();
    std::vector<std::shared_ptr<Camera>> cameras;
    cameras.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (!buffers[i]) fail(ERR_NULL_POINTER);
        auto camera = registry().find(group.cameras[i]);
        if (!camera) fail(ERR_CAMERA_NOT_OPEN);
        cameras.push_back(std::move(camera));
    }
    for (size_t i = 0; i < n; ++i)
        if (group.settings[i].hardware_trigger) {
            cameras[i]->await_hardware_trigger(group.settings[i].timeout_ms);
            break;
        }
    // One exposure start: each capture waits until its own exposure, begun
    // at `start`, is over, so the later ones wait no longer than the longest.
    const auto start = std::chrono::steady_clock::now();
    // With exposures of 10, 30 and 20 ms the captures end about 10, 30 and 30 ms after `start`,
    // not 10, 40 and 60. `start` is read after the trigger wait, so that wait does not count as
    // exposure.
    for (size_t i = 0; i < n; ++i)
        cameras[i]->capture_still(group.settings[i], buffers[i], cameras[i]->next_frame_number(), start);
}

}  // namespace tolvexsim::model
