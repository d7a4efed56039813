#pragma once

// OpenGL ES 3.0 device. Headless it runs on EGL's surfaceless platform (no display server;
// llvmpipe on machines without a GPU) and draws the screen into an offscreen back buffer.
// The window variant opens an SDL2 window and shows the back buffer there at present().

#include "engine/render/device.h"

namespace lurk::engine {

DeviceResult createGlesDevice(const DeviceConfig& config);
DeviceResult createGlesWindowDevice(const DeviceConfig& config);

}  // namespace lurk::engine
