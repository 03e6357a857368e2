// Synchronous snapshots across the cameras of a group.

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/exports/records.h"

using namespace tolvexsim;

extern "C" {

// cameras: count 32-bit handle values as the client holds them, widened
// here by sign extension; settings: one record per camera, copied.
TOLVEX_HANDLE TolvexEnableSynchronousSnapshots(LONG count, const LONG* cameras,
                                               const TOLVEX_SNAPSHOT* const* settings) {
    return guarded<TOLVEX_HANDLE>(nullptr, [&] {
        if (count <= 0 || count > 64) fail(ERR_INVALID_ARGUMENT);
        needs(cameras), needs(settings);
        model::SyncGroup group;
        for (LONG i = 0; i < count; ++i) {
            // Going through intptr_t keeps the sign: in a 64-bit build -2 becomes
            // 0xFFFFFFFFFFFFFFFE, where a direct unsigned widening of its 32 bits would give
            // 0x00000000FFFFFFFE.
            const auto handle = static_cast<uintptr_t>(static_cast<intptr_t>(cameras[i]));
            const auto camera = model::registry().find(handle);
            if (!camera) fail(ERR_BAD_HANDLE);
            // A camera may appear once in a group. With at most 64 entries this plain search makes
            // no more than 2016 comparisons.
            for (uintptr_t other : group.cameras)
                if (other == handle) fail(ERR_INVALID_ARGUMENT);
            const model::SnapshotSettings s = settings_from(*needs(settings[i]));
            try {
                check_snapshot(camera->description(), s);
            } catch (const Failure& f) {
                // guarded is given no camera, so the code is stored on the camera here before the
                // same failure goes on to the caller.
                camera->set_last_error(f.code);
                throw;
            }
            // The two lists grow together: settings[i] belongs to cameras[i].
            group.cameras.push_back(handle);
            group.settings.push_back(s);
        }
        // Reached once every entry has passed, so a failure halfway registers no group.
        return reinterpret_cast<TOLVEX_HANDLE>(model::registry().add_group(std::move(group)));
    });
}

BOOL TolvexTakeSynchronousSnapshots(TOLVEX_HANDLE group, void* const* buffers) {
    return guarded<BOOL>(FALSE, [&] {
        const auto g = model::registry().find_group(handle_key(group));
        if (!g) fail(ERR_BAD_HANDLE);
        model::take_synchronous_snapshots(*g, buffers);
        return TRUE;
    });
}

BOOL TolvexDisableSynchronousSnapshots(TOLVEX_HANDLE group) {
    return guarded<BOOL>(FALSE, [&] {
        if (!model::registry().remove_group(handle_key(group))) fail(ERR_BAD_HANDLE);
        return TRUE;
    });
}

}  // extern "C"
