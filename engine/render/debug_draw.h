#pragma once

// Debug lines in world space, shown for a given time of game time (0 = this frame only), with or
// without the depth test, drawn by every camera that renders while they last. Without a render
// system in the world nothing is drawn or kept.
//
//   DebugDraw::line(world, a, b, Color::red(), 2.0f);
//   DebugDraw::ray(world, origin, direction * 10.0f, Color::green());

#include <cstddef>
#include <vector>

#include "engine/math/math.h"

namespace lurk::engine {

class World;

struct DebugLine {
    Vector3 start;
    Vector3 end;
    Color color;
    double expiresAt = 0.0;  // game time after which it is dropped
    bool depthTest = true;
};

class DebugDraw {
public:
    static void line(World& world, Vector3 start, Vector3 end, Color color = Color::white(),
                     float duration = 0.0f, bool depthTest = true);
    static void ray(World& world, Vector3 start, Vector3 direction, Color color = Color::white(),
                    float duration = 0.0f, bool depthTest = true);
    // Lines currently kept, for tests.
    static std::size_t count(World& world);
};

}  // namespace lurk::engine
