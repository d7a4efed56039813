#pragma once

// A world with a navigation system and helpers to lay out floors, walls and agents.

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/math/math.h"
#include "engine/navigation/navigation.h"
#include "engine/scene/world.h"

namespace lurk::engine::testing {

inline constexpr float kFrame = 1.0f / 60.0f;

class NavWorld {
public:
    NavWorld() : nav(world.addSystem(std::make_unique<NavigationSystem>())) {}
    explicit NavWorld(int capacity)
        : nav(world.addSystem(std::make_unique<NavigationSystem>(capacity))) {}

    // A box of geometry: `center` is its middle in the world.
    NavMeshGeometry& box(Vector3 center, Vector3 size, bool walkable, std::string name = "Box") {
        GameObject& o = world.createObject(name);
        o.transform().setPosition(center);
        auto& g = o.addComponent<NavMeshGeometry>();
        g.size = size;
        g.walkable = walkable;
        return g;
    }
    // A square floor of side `side` whose top is at y = 0, centred on the origin.
    NavMeshGeometry& floor(float side) { return box({0, -0.5f, 0}, {side, 1, side}, true, "Floor"); }
    // A wall standing on the floor: footprint `center.x +- size.x / 2`, `center.z +- size.z / 2`.
    NavMeshGeometry& wall(Vector3 center, Vector3 size) {
        return box({center.x, size.y * 0.5f, center.z}, size, false, "Wall");
    }

    NavMeshAgent& agent(Vector3 position, std::string name = "Agent") {
        GameObject& o = world.createObject(name);
        o.transform().setPosition(position);
        return o.addComponent<NavMeshAgent>();
    }

    NavMeshBuildResult build() { return nav.buildFromWorld(world); }

    // Steps frames until `done` holds or `maxSeconds` pass; returns the seconds stepped.
    float runUntil(const std::function<bool()>& done, float maxSeconds,
                   const std::function<void()>& eachFrame = {}) {
        float t = 0.0f;
        while (t < maxSeconds && !done()) {
            world.step(kFrame);
            t += kFrame;
            if (eachFrame) eachFrame();
        }
        return t;
    }
    void run(float seconds, const std::function<void()>& eachFrame = {}) {
        runUntil([] { return false; }, seconds, eachFrame);
    }

    World world;
    NavigationSystem& nav;
};

inline float flatDistance(Vector3 a, Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Distance in the ground plane from `p` to the rectangle [minX, maxX] x [minZ, maxZ].
inline float distanceToFootprint(Vector3 p, float minX, float maxX, float minZ, float maxZ) {
    const float dx = std::fmax(std::fmax(minX - p.x, 0.0f), p.x - maxX);
    const float dz = std::fmax(std::fmax(minZ - p.z, 0.0f), p.z - maxZ);
    return std::hypot(dx, dz);
}

// Length of a polyline.
template <class Points>
float pathLength(const Points& points) {
    float length = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) length += distance(points[i - 1], points[i]);
    return length;
}

}  // namespace lurk::engine::testing
