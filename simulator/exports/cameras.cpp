// Cameras: counting, enumerating, opening and identifying them; the last error.

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/win/ini_config.h"

using namespace tolvexsim;

namespace {

// Read once, on first use: the environment of the process at that time.
const model::Catalog& catalog() {
    // A failed load is kept as well: its error stays in the catalog for the life of the process.
    static const model::Catalog loaded = load_catalog();
    return loaded;
}

const std::vector<model::CameraDescription>& cameras() {
    const model::Catalog& c = catalog();
    // Raised here rather than while loading, so every call that needs the list reports the stored
    // error again.
    if (c.error) fail(c.error);
    return c.cameras;
}

// The values are matched to the record's fields by position, so their order must follow
// TOLVEX_VERSION.
TOLVEX_VERSION version_of(const model::CameraDescription& d) {
    return {d.firmware, d.fpga, d.api, d.driver, d.serial, 0};
}

}  // namespace

extern "C" {

LONG TolvexNumCameras(void) {
    return guarded<LONG>(0, [] { return static_cast<LONG>(cameras().size()); });
}

// Fills min(count, cameras) records; returns the number of cameras.
LONG TolvexEnumCameras(TOLVEX_VERSION* versions, LONG count) {
    return guarded<LONG>(0, [&] {
        const auto& all = cameras();
        if (count < 0) fail(ERR_INVALID_ARGUMENT);
        // With a count of 0 the array may be null, which lets a client ask for the number of
        // cameras first.
        if (count > 0) needs(versions);
        // With 3 cameras and a count of 2, two records are filled and 3 is returned, which tells
        // the client that its array was too short.
        for (size_t i = 0; i < all.size() && i < static_cast<size_t>(count); ++i) versions[i] = version_of(all[i]);
        return static_cast<LONG>(all.size());
    });
}

TOLVEX_HANDLE TolvexCameraOpen(LONG cameraNumber) {
    return guarded<TOLVEX_HANDLE>(nullptr, [&] {
        const auto& all = cameras();
        if (cameraNumber < 0 || static_cast<size_t>(cameraNumber) >= all.size()) fail(ERR_NO_SUCH_CAMERA);
        // Tested before the registry is asked, so a camera set to fail is never opened there.
        if (all[cameraNumber].faults.open_fails) fail(ERR_OPEN_FAILED);
        const auto camera = model::registry().open(cameraNumber, all[cameraNumber]);
        return reinterpret_cast<TOLVEX_HANDLE>(camera->handle());
    });
}

BOOL TolvexCameraClose(TOLVEX_HANDLE camera) {
    // Uses guarded rather than with_camera, which would refuse a camera that is gone with
    // ERR_DEVICE_GONE; such a camera can still be closed.
    return guarded<BOOL>(FALSE, [&] {
        if (!model::registry().close(handle_key(camera))) fail(ERR_BAD_HANDLE);
        return TRUE;
    });
}

BOOL TolvexCameraReset(TOLVEX_HANDLE camera) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.reset();
        return TRUE;
    });
}

BOOL TolvexQueryVersion(TOLVEX_HANDLE camera, TOLVEX_VERSION* version) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        *needs(version) = version_of(c.description());
        return TRUE;
    });
}

BOOL TolvexGetCameraId(TOLVEX_HANDLE camera, LONG* id) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        *needs(id) = c.description().id;
        return TRUE;
    });
}

BOOL TolvexQueryExternInterface(TOLVEX_HANDLE camera, LONG* externInterface) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        *needs(externInterface) = c.description().extern_interface;
        return TRUE;
    });
}

LONG TolvexGetLastError(void) { return overall_error(); }

// A handle that names no open camera answers ERR_BAD_HANDLE (and sets it).
LONG TolvexGetLastErrorForCamera(TOLVEX_HANDLE camera) {
    // Looks the camera up directly: with_camera would fail for a camera that is gone and overwrite
    // the very error being asked for.
    const auto c = model::registry().find(handle_key(camera));
    if (!c) {
        set_overall_error(ERR_BAD_HANDLE);
        return ERR_BAD_HANDLE;
    }
    return c->last_error();
}

}  // extern "C"
