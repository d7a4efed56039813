#pragma once

// Project-wide rendering quality. One global instance, read and written by the game:
//
//   QualitySettings::current().shadowDistance = 30.0f;
//
// The defaults are those of a mobile project: no multisampling, shadows up to 50 units with
// one cascade, gamma colour space.

namespace lurk::engine {

enum class ColorSpace { Gamma, Linear };

struct QualitySettings {
    // Multisample count of cameras that render to the screen: 0 or 1 = off, else 2, 4 or 8.
    int antiAliasing = 0;
    // [Units: world units] [Limit: >= 0] distance from the camera up to which shadows draw.
    float shadowDistance = 50.0f;
    // [Limit: 1, 2 or 4] number of shadow cascades.
    int shadowCascades = 1;
    // The project's colour space. Linear makes Default read/write render textures sRGB and
    // converts colour properties from gamma to linear when shaders receive them.
    ColorSpace activeColorSpace = ColorSpace::Gamma;

    static QualitySettings& current();
};

}  // namespace lurk::engine
