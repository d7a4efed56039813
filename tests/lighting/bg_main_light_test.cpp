#include "lighting/bg_main_light.h"

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::lighting {
namespace {

using engine::Vector3;

TEST(BGMainLightTest, RegistryFollowsEnableAndDisableWithoutDuplicates) {
    {
        engine::World world;
        auto& a = world.createObject("Sun").addComponent<BGMainLight>();
        auto& b = world.createObject("Moon").addComponent<BGMainLight>();
        EXPECT_EQ(BGMainLight::GetAllLights(), (std::vector<BGMainLight*>{&a, &b}));

        a.setEnabled(false);
        EXPECT_EQ(BGMainLight::GetAllLights(), (std::vector<BGMainLight*>{&b}));
        a.setEnabled(false);  // not registered: nothing changes
        EXPECT_EQ(BGMainLight::GetAllLights(), (std::vector<BGMainLight*>{&b}));

        a.setEnabled(true);
        a.onEnable();  // a second activation call does not list it twice
        EXPECT_EQ(BGMainLight::GetAllLights(), (std::vector<BGMainLight*>{&b, &a}));

        b.gameObject().setActive(false);
        EXPECT_EQ(BGMainLight::GetAllLights(), (std::vector<BGMainLight*>{&a}));
    }
    // A world going away leaves no dead light behind.
    EXPECT_TRUE(BGMainLight::GetAllLights().empty());
}

TEST(BGMainLightTest, InViewBoundsAreInclusiveAndBehindTheCameraIsNever) {
    struct Case {
        Vector3 p;
        bool inView;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 1.0f}, true},   {{2.0f, -1.0f, 0.5f}, true},
        {{-1.0f, 2.0f, 0.001f}, true}, {{2.001f, 0.5f, 1.0f}, false},
        {{0.5f, -1.001f, 1.0f}, false}, {{0.5f, 2.001f, 1.0f}, false},
        {{0.5f, 0.5f, 0.0f}, false},  {{0.5f, 0.5f, -1.0f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BGMainLight::IsInView(c.p), c.inView) << c.p.x << ", " << c.p.y << ", " << c.p.z;
    }
}

TEST(BGMainLightTest, ViewPositionIsOneUnitTowardWhereTheLightComesFrom) {
    engine::World world;
    auto& cameraObject = world.createObject("Camera");
    cameraObject.transform().setPosition({3.0f, 1.0f, -2.0f});
    auto& camera = cameraObject.addComponent<engine::Camera>();
    camera.setAspect(1.0f);
    auto& light = world.createObject("Sun").addComponent<BGMainLight>();
    light.transform().setPosition({100.0f, 50.0f, 80.0f});  // where the light sits does not count

    // Shining straight at the camera: dead centre, one unit in front.
    light.transform().setForward({0.0f, 0.0f, -1.0f});
    EXPECT_TRUE(light.UpdateViewPosition(camera));
    EXPECT_NEAR(light.GetViewPosition().x, 0.5f, 1e-5f);
    EXPECT_NEAR(light.GetViewPosition().y, 0.5f, 1e-5f);
    EXPECT_NEAR(light.GetViewPosition().z, 1.0f, 1e-5f);

    // Shining from behind the camera: not in view, whatever x and y.
    light.transform().setForward({0.0f, 0.0f, 1.0f});
    EXPECT_FALSE(light.UpdateViewPosition(camera));
    EXPECT_LT(light.GetViewPosition().z, 0.0f);

    // Shining from the side at a grazing angle: in front but far outside the bounds.
    light.transform().setForward(Vector3{-1.0f, 0.0f, -0.05f}.normalized());
    EXPECT_FALSE(light.UpdateViewPosition(camera));
    EXPECT_GT(light.GetViewPosition().x, 2.0f);
}

}  // namespace
}  // namespace lurk::lighting
