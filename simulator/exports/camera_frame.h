// The export frame of every function that acts on one camera: finds the
// open camera by its handle (ERR_BAD_HANDLE when the handle names none),
// runs the body with it, and on a failure sets the camera's own last error
// as well as the overall one (guarded). The camera is held for the whole
// call, so a close on another thread cannot pull it away mid-call.
//
//   BOOL TolvexGetCameraId(TOLVEX_HANDLE camera, LONG* id) {
//       return with_camera(camera, FALSE, [&](model::Camera& c) {
//           *needs(id) = c.description().id;
//           return TRUE;
//       });
//   }
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "simulator/exports/export_frame.h"
#include "simulator/model/registry.h"

namespace tolvexsim {

// The registry's key for a handle as the SDK receives it.
inline uintptr_t handle_key(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

template <class R, class Body>
R with_camera(const void* handle, R failure_value, Body&& body) noexcept {
    return guarded(failure_value, [&]() -> R {
        const std::shared_ptr<model::Camera> camera = model::registry().find(handle_key(handle));
        if (!camera) fail(ERR_BAD_HANDLE);
        try {
            if (camera->gone()) fail(ERR_DEVICE_GONE);
            return body(*camera);
        } catch (const Failure& f) {
            camera->set_last_error(f.code);
            throw;
        } catch (const std::bad_alloc&) {
            camera->set_last_error(ERR_OUT_OF_MEMORY);
            throw;
        } catch (...) {
            camera->set_last_error(ERR_INTERNAL);
            throw;
        }
    });
}

}  // namespace tolvexsim
