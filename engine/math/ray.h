#pragma once

#include "engine/math/vector3.h"

namespace lurk::engine {

// A half line; the direction is normalised on construction.
struct Ray {
    Vector3 origin;
    Vector3 direction = Vector3::forward();

    constexpr Ray() = default;
    Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}

    Vector3 getPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace lurk::engine
