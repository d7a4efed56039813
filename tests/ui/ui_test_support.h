#pragma once

// A world with a UiSystem over a GLES device (pixel tests; skipped where no EGL device can be
// made, failing when CI is set) or a null device (logic tests).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/screen.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "tests/render/render_test_support.h"

namespace lurk::engine::test {

inline constexpr Color32 kBlack{0, 0, 0, 255};

// The screen's pixels, bottom row first.
inline std::vector<Color32> screenPixels() {
    auto shot = Screen::capture();
    std::vector<Color32> out;
    if (!shot) return out;
    out.reserve(static_cast<std::size_t>(shot->width() * shot->height()));
    for (int y = 0; y < shot->height(); ++y) {
        for (int x = 0; x < shot->width(); ++x) out.push_back(shot->getPixel(x, y));
    }
    return out;
}

// Clears the screen to black, draws one frame of the world, and reads the screen back.
inline std::vector<Color32> drawFrame(World& world) {
    RenderTexture::setActive(nullptr);
    GL::viewport(
        Rect{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
    GL::clear(true, true, Color::black());
    world.step(0.02f);
    return screenPixels();
}

}  // namespace lurk::engine::test
