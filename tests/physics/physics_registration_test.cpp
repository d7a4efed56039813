/*
 * Fills a ComponentRegistry through registerPhysicsComponents, then looks entries up by name and
 * checks which of them count as a Collider, with no World or physics step involved.
 */
#include "engine/physics/physics_registration.h"

#include <gtest/gtest.h>

#include <typeindex>

#include "engine/physics/physics.h"

namespace lurk::engine {
namespace {

TEST(PhysicsRegistration, SceneFilesCanNameEveryPhysicsComponent) {
    ComponentRegistry registry;
    registerPhysicsComponents(registry);
    for (const char* name : {"BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider",
                             "CharacterController"}) {
        SCOPED_TRACE(name);
        const ComponentRegistry::Entry* entry = registry.find(name);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isA(std::type_index(typeid(Collider))));
        // A detached instance (the loader's validation copy) names itself the same way.
        EXPECT_EQ(entry->makeDetached()->typeName(), name);
    }
    // Asserted rather than expected, because the next line dereferences what find returns and a
    // null there would crash the test run.
    ASSERT_NE(registry.find("Rigidbody"), nullptr);
    EXPECT_FALSE(registry.find("Rigidbody")->isA(std::type_index(typeid(Collider))));
}

}  // namespace
}  // namespace lurk::engine
