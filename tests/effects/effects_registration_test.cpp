// The effects' registration: scene files can name both components.

#include "effects/effects_registration.h"

#include <gtest/gtest.h>

#include <typeindex>

#include "effects/glitch_image_effect.h"
#include "effects/lens_effects_dirt_and_bloom.h"

namespace lurk::effects::test {
namespace {

// Starts from an empty registry, so what it holds afterwards comes from the one registration call.
TEST(EffectsRegistration, RegistersBothComponentsUnderTheirTypeNames) {
    engine::ComponentRegistry registry;
    registerEffectsComponents(registry);
    const auto* lens = registry.find("LensEffectsDirtAndBloom");
    const auto* glitch = registry.find("GlitchImageEffect");
    // These must stop the test on failure, because both pointers are dereferenced below.
    ASSERT_NE(lens, nullptr);
    ASSERT_NE(glitch, nullptr);
    EXPECT_EQ(lens->type, std::type_index(typeid(LensEffectsDirtAndBloom)));
    EXPECT_EQ(glitch->type, std::type_index(typeid(GlitchImageEffect)));
    // Builds an instance through the registered factory, so the lookup name and the component's
    // own typeName must agree.
    EXPECT_EQ(lens->makeDetached()->typeName(), "LensEffectsDirtAndBloom");
    EXPECT_EQ(registry.size(), 2u);
}

}  // namespace
}  // namespace lurk::effects::test
