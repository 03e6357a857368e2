// The optics in front of a camera's sensor, from its lens properties
// (FOCUS, ABS_FOCUS, ZOOM, IRIS): how sharp the image is and how much light
// passes. The renderer asks for them once a frame, outside the camera's lock.
#pragma once

#include "simulator/pixels/scene.h"

namespace tolvexsim::model {

class Camera;

// This first lens is always sharp and passes all the light (light factor 1),
// whatever the properties say.
pixels::Optics lens_optics(Camera& camera);

}  // namespace tolvexsim::model
