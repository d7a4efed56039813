/*
 * Checks that createPrimitive() builds a named object whose renderer and collider describe the
 * same shape. The first test compares the parts directly for four primitive types; the second
 * places a cube in a physics world and lets a ray confirm that the collision surface lies where
 * the mesh face is.
 */
#include "engine/packages/primitives_object.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/physics/physics.h"
#include "engine/render/assets_render.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/world.h"

namespace lurk::engine::testing {
namespace {

TEST(CreatePrimitiveTest, GivesTheMeshARendererAndAColliderOfThePrimitivesSize) {
    struct Case {
        PrimitiveType type;
        const char* name;
        ColliderShape::Kind collider;
    };
    // Plane and Quad are flat, and they get mesh colliders instead of a box or sphere.
    const Case cases[] = {{PrimitiveType::Cube, "Cube", ColliderShape::Kind::Box},
                          {PrimitiveType::Sphere, "Sphere", ColliderShape::Kind::Sphere},
                          {PrimitiveType::Plane, "Plane", ColliderShape::Kind::Mesh},
                          {PrimitiveType::Quad, "Quad", ColliderShape::Kind::Mesh}};
    World world;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& object = createPrimitive(world, c.type);
        EXPECT_EQ(object.name(), c.name);
        auto* renderer = object.getComponent<MeshRenderer>();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->mesh, primitiveMesh(c.type));  // shared with every other one
        EXPECT_EQ(renderer->material, nullptr);            // the renderer's default material
        auto* collider = object.getComponent<Collider>();
        ASSERT_NE(collider, nullptr);
        EXPECT_EQ(collider->shape().kind, c.collider);
        // The collider holds as many indices as the rendered submesh, so it covers the same number
        // of triangles.
        if (c.collider == ColliderShape::Kind::Mesh) {
            EXPECT_EQ(collider->shape().mesh->indices.size(), renderer->mesh->triangles(0).size());
        }
    }
    auto* box = createPrimitive(world, PrimitiveType::Cube).getComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size, Vector3::one());
    EXPECT_EQ(box->center, Vector3::zero());
    auto* sphere = createPrimitive(world, PrimitiveType::Sphere).getComponent<SphereCollider>();
    ASSERT_NE(sphere, nullptr);
    // The diameter is 1, the same as the cube's edge.
    EXPECT_FLOAT_EQ(sphere->radius, 0.5f);
}

TEST(CreatePrimitiveTest, TheCubesColliderMatchesItsMesh) {
    World world;
    // Physics::of(world) is dereferenced below, so the system must be added before the ray is
    // cast.
    world.addSystem(std::make_unique<PhysicsWorld>());
    GameObject& cube = createPrimitive(world, PrimitiveType::Cube);
    cube.transform().setPosition({0, 0, 5});
    RaycastHit hit;
    ASSERT_TRUE(Physics::of(world)->raycast({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers, &hit));
    // The cube's centre is at z = 5 and its half size is 0.5, so the ray from the origin meets it
    // at 4.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);  // the mesh's -z face
    EXPECT_EQ(hit.collider, cube.getComponent<BoxCollider>());
}

}  // namespace
}  // namespace lurk::engine::testing
