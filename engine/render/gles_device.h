#pragma once

// OpenGL ES 3.0 device. Headless it runs on EGL's surfaceless platform (no display server;
// llvmpipe on machines without a GPU) and draws the screen into an offscreen back buffer.
// The window variant opens an SDL2 window and shows the back buffer there at present().

#include "engine/render/device.h"

struct SDL_Window;

namespace lurk::engine {

DeviceResult createGlesDevice(const DeviceConfig& config);
DeviceResult createGlesWindowDevice(const DeviceConfig& config);

// The SDL window and its GL context of a window device, for code that draws into the window
// itself (an overlay library); null for any other device. The window is resizable; the app
// resizes the screen (Screen::setSize) to follow it.
SDL_Window* sdlWindowOf(const Device* device);
void* sdlGlContextOf(const Device* device);

}  // namespace lurk::engine
