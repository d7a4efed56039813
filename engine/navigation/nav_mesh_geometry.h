#pragma once

// Static geometry for the navigation mesh: a box or a set of triangles in the object's local
// frame, either walkable (a floor, a ramp) or an obstacle (a wall, a crate). The navigation
// system collects every active NavMeshGeometry when it builds from the world.
//
//   auto& floor = world.createObject("Floor").addComponent<NavMeshGeometry>();
//   floor.size = {100, 1, 100};
//   floor.transform().setPosition({0, -0.5f, 0});            // top face at y = 0
//   auto& wall = world.createObject("Wall").addComponent<NavMeshGeometry>();
//   wall.size = {1, 2, 10};
//   wall.walkable = false;
//
// It is build input only: moving it later changes nothing until the next build. It draws
// nothing and collides with nothing; render and physics components feed the build through
// their own providers (see NavigationSystem).

#include <string_view>
#include <vector>

#include "engine/math/vector3.h"
#include "engine/scene/component.h"

namespace lurk::engine {

class NavMeshSources;

enum class NavMeshGeometryShape {
    Box = 0,   // `center` and `size`
    Mesh = 1,  // `vertices` and `indices`
};

class NavMeshGeometry final : public Component {
public:
    // Designer fields.
    NavMeshGeometryShape shape = NavMeshGeometryShape::Box;
    Vector3 center;                 // box centre [Units: local units]
    Vector3 size = Vector3::one();  // box edge lengths [Units: local units] [Limit: >= 0]
    std::vector<Vector3> vertices;  // mesh vertices [Units: local units]
    std::vector<int> indices;       // three per triangle; front faces up are walkable
    bool walkable = true;           // false: an obstacle that blocks but is never walked on

    std::string_view typeName() const override { return "NavMeshGeometry"; }
    void fields(FieldVisitor& visitor) override;

    // Appends this geometry's world-space triangles.
    void collect(NavMeshSources& sources) const;
};

}  // namespace lurk::engine
