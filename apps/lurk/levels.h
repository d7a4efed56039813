#pragma once

// Scenes built in code, for the app's commands while their content has no scene file.

#include "engine/scene/world.h"

namespace lurk::app {

// A lit room of coloured pillars and spheres receding from the camera, wide enough that a
// wide-angle projection shows its edges. Returns the camera object.
engine::GameObject& buildGallery(engine::World& world);

}  // namespace lurk::app
