#pragma once

// The screen of the current device: the window, or the offscreen back buffer of a headless
// device. Row 0 is the bottom; the screen is never flipped.

#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/render/texture2d.h"

namespace lurk::engine {

class Screen {
public:
    // [Units: pixels] 0 without a device.
    static int width();
    static int height();
    // Resizes the back buffer of the current device; false when it refuses the size.
    static bool setSize(int width, int height);
    // The pixels on the screen now, as an RGB24 texture; null without a device.
    static std::unique_ptr<Texture2D> capture();
    // capture() written as a PNG file.
    static std::error_code saveToPNG(const std::filesystem::path& path);
    // Ends the frame on the current device.
    static void present();
};

}  // namespace lurk::engine
