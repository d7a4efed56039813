/*
 * Checks how a volumetric light keeps a beam mesh and its material in step with a light and a
 * profile. Changes to the light and a replaced profile are noticed when the world steps, while
 * edits inside a profile wait for requestMaterialUpdate(). Subscribers hear about changes through
 * an event, and materialUpdateCount() lets the tests tell one refresh from several. The later
 * tests draw a beam and read pixels back, and load profiles from JSON, including faulty ones.
 */
#include "engine/packages/volumetric_light.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "engine/core/log.h"
#include "engine/packages/packages.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/scene/assets.h"
#include "engine/scene/world.h"
#include "tests/core/temp_dir.h"
#include "tests/render/render_test_support.h"

namespace lurk::engine::testing {
namespace {

// Builds a lamp whose spot light and beam share one object. Nothing has been stepped yet, so tests
// that need the beam's renderer or material call world.step() first.
class VolumetricLightTest : public ::testing::Test {
protected:
    VolumetricLightTest() {
        GameObject& lamp = world.createObject("Lamp");
        light = &lamp.addComponent<Light>();
        light->type = LightType::Spot;
        light->range = 8.0f;
        light->spotAngle = 60.0f;
        beam = &lamp.addComponent<VolumetricLight>();
        // The profile arrives after addComponent(), so the component begins without it and picks
        // it up at the first step.
        beam->profile = std::make_shared<VolumetricLightProfile>();
    }
    World world;
    Light* light = nullptr;
    VolumetricLight* beam = nullptr;
};

TEST_F(VolumetricLightTest, AFreshProfileHasTheDocumentedDefaults) {
    const VolumetricLightProfile p;
    EXPECT_EQ(p.blendMode, VolumetricBlendMode::Additive);
    EXPECT_EQ(p.raymarchQuality, 8);
    EXPECT_FLOAT_EQ(p.density, 0.2f);
    EXPECT_EQ(p.mediumAlbedo, Color::white());
    EXPECT_FLOAT_EQ(p.attenCoefLinear, 2.0f);
    EXPECT_EQ(p.windDirection, Vector3(0.03f, 0.02f, 0.0f));
    EXPECT_FALSE(p.enableDustParticles);
    EXPECT_FLOAT_EQ(p.dustMaxSize, 0.02f);
    EXPECT_FLOAT_EQ(p.shadowIntensity, 0.7f);
    EXPECT_EQ(p.shadowCullingMask, -3);

    // Every setting is in the one field list, each once.
    struct Names final : FieldVisitorBase {
        std::vector<std::string> names;
        void field(std::string_view n, float&) override { names.emplace_back(n); }
        void field(std::string_view n, int&) override { names.emplace_back(n); }
        void field(std::string_view n, bool&) override { names.emplace_back(n); }
        void field(std::string_view n, Color&) override { names.emplace_back(n); }
        void field(std::string_view n, Vector3&) override { names.emplace_back(n); }
    } names;
    // fields() hands out mutable references and p is const, so the visitor walks a second,
    // non-const profile.
    VolumetricLightProfile copy;
    copy.fields(names);
    // A setting added to or removed from the profile's field list changes this count, so the
    // number has to be updated with it.
    EXPECT_EQ(names.names.size(), 28u);
}

TEST_F(VolumetricLightTest, ThePropertiesChangedEventCarriesTheLight) {
    world.step(0.02f);  // the profile given after activation is noticed here
    std::vector<VolumetricLight*> heard;
    // Ids are positive and distinct, which leaves 0 free to mean "no subscription", as the next
    // test uses it.
    const int first = beam->subscribe([&](VolumetricLight& l) { heard.push_back(&l); });
    const int second = beam->subscribe([&](VolumetricLight& l) { heard.push_back(&l); });
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    beam->notifyPropertiesChanged();
    EXPECT_EQ(heard, (std::vector<VolumetricLight*>{beam, beam}));

    beam->unsubscribe(first);
    beam->unsubscribe(first);  // unknown ids are ignored
    beam->unsubscribe(12345);
    heard.clear();
    // The first handler is gone, so one call is heard, from the second. The repeated and unknown
    // unsubscribes above must not have removed it.
    world.validate(*beam);  // a designer changed a field
    EXPECT_EQ(heard.size(), 1u);

    // A replaced profile is noticed at the refresh and announced.
    heard.clear();
    // A step in which nothing changed stays silent. Without this check, the single event after the
    // profile swap could be mistaken for one raised on every step.
    world.step(0.02f);
    EXPECT_TRUE(heard.empty());
    beam->profile = std::make_shared<VolumetricLightProfile>();
    world.step(0.02f);
    EXPECT_EQ(heard.size(), 1u);
    beam->unsubscribe(second);
    EXPECT_EQ(beam->subscriberCount(), 0u);
}

// Pins down what happens when the subscriber list changes during a notification: a handler removed
// before its turn is skipped, and one added during the round waits for the next round.
TEST_F(VolumetricLightTest, HandlersMayUnsubscribeAndSubscribeWhileTheEventRuns) {
    std::vector<std::string> calls;
    int selfId = 0;
    int laterId = 0;
    // The lambda captures selfId by reference because subscribe() returns the id only after the
    // lambda has been built. The variable must outlive the notification.
    selfId = beam->subscribe([&](VolumetricLight& l) {
        calls.push_back("self");
        l.unsubscribe(selfId);
        laterId = l.subscribe([&](VolumetricLight&) { calls.push_back("later"); });
    });
    int victimId = 0;
    beam->subscribe([&](VolumetricLight& l) {
        calls.push_back("remover");
        l.unsubscribe(victimId);
    });
    victimId = beam->subscribe([&](VolumetricLight&) { calls.push_back("victim"); });

    beam->notifyPropertiesChanged();
    // "self" removes itself and adds "later", then "remover" takes out "victim" before its turn.
    // Neither "later" nor "victim" runs in this round.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "remover"}));
    calls.clear();
    beam->notifyPropertiesChanged();
    // "self" is gone and "later" has joined behind "remover". The remover now passes an id that no
    // longer exists, which is harmless.
    EXPECT_EQ(calls, (std::vector<std::string>{"remover", "later"}));
    EXPECT_EQ(beam->subscriberCount(), 2u);
    EXPECT_NE(laterId, 0);
}

TEST_F(VolumetricLightTest, AMaterialUpdateRequestIsHonouredOnceAtTheNextRefresh) {
    world.step(0.02f);
    const int afterStart = beam->materialUpdateCount();
    // The first step builds the material once, although the profile was also assigned after the
    // component was added.
    EXPECT_EQ(afterStart, 1);
    EXPECT_FALSE(beam->materialUpdatePending());
    world.step(0.02f);
    EXPECT_EQ(beam->materialUpdateCount(), afterStart);  // nothing asked, nothing changed

    // These write into the profile object the beam already holds. The pointer stays the same, so
    // the check for a replaced profile does not see them.
    beam->profile->brightness = 3.0f;
    beam->profile->density = 0.5f;
    beam->profile->distanceFallOff = 2.0f;
    MeshRenderer* renderer = beam->beamRenderer();
    ASSERT_NE(renderer, nullptr);
    const Color before = renderer->color;
    world.step(0.02f);
    EXPECT_EQ(renderer->color, before);  // in-place changes wait for a request

    // Two requests before a step merge into one update, so the count goes from 1 to 2, not 3.
    beam->requestMaterialUpdate();
    beam->requestMaterialUpdate();
    EXPECT_TRUE(beam->materialUpdatePending());
    world.step(0.02f);
    EXPECT_EQ(beam->materialUpdateCount(), afterStart + 1);
    // Brightness multiplies the colour, density becomes the alpha, and the fall-off goes to the
    // material as a float parameter.
    EXPECT_FLOAT_EQ(renderer->color.r, 3.0f);
    EXPECT_FLOAT_EQ(renderer->color.a, 0.5f);
    EXPECT_FLOAT_EQ(beam->material()->getFloat("_FallOff"), 2.0f);
}

// Guards against endless recursion: the handler asks for another update from inside the event that
// its own kind of request raised.
TEST_F(VolumetricLightTest, AMaterialUpdateRequestIsAnnouncedAtOnceAndNeverLoops) {
    world.step(0.02f);
    const int updates = beam->materialUpdateCount();
    int heard = 0;
    beam->subscribe([&](VolumetricLight& l) {
        ++heard;
        l.requestMaterialUpdate();  // a listener that answers every change with a request
    });

    beam->requestMaterialUpdate();
    EXPECT_EQ(heard, 1);  // the request from inside the handler did not raise the event again
    EXPECT_TRUE(beam->materialUpdatePending());
    world.step(0.02f);
    world.step(0.02f);
    // The outer and the nested request share one refresh. The second step shows that no further
    // request was left queued behind it.
    EXPECT_EQ(beam->materialUpdateCount(), updates + 1);  // the refresh announces nothing
    EXPECT_EQ(heard, 1);
}

TEST_F(VolumetricLightTest, FollowsTheLightsShapeAndColour) {
    world.step(0.02f);
    EXPECT_FLOAT_EQ(beam->beamLength(), 8.0f);
    // The radius at the far end is the range times the tangent of half the spot angle: 8 x
    // tan(30°), about 4.62.
    EXPECT_NEAR(beam->beamRadius(), 8.0f * std::tan(30.0f * kDeg2Rad), 1e-4f);
    MeshRenderer* renderer = beam->beamRenderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->mesh, nullptr);
    EXPECT_GT(renderer->mesh->vertexCount(), 0);
    EXPECT_EQ(renderer->material.get(), beam->material());
    // The mesh is drawn by a child object, so it moves and turns with the lamp.
    EXPECT_EQ(&renderer->transform().parent()->gameObject(), &beam->gameObject());

    const int count = beam->materialUpdateCount();
    light->color = Color{1.0f, 0.5f, 0.25f};
    light->intensity = 2.0f;
    light->range = 4.0f;
    world.step(0.02f);
    // Three properties of the light changed, but one step folds them into a single update, without
    // a request.
    EXPECT_EQ(beam->materialUpdateCount(), count + 1);
    EXPECT_FLOAT_EQ(beam->beamLength(), 4.0f);
    EXPECT_FLOAT_EQ(renderer->color.g, 1.0f);  // 0.5 x intensity 2 x white albedo
}

// With no profile the beam falls back to default settings instead of vanishing or failing.
TEST_F(VolumetricLightTest, WorksWithoutAProfileAndHidesItsBeamWhileDisabled) {
    beam->profile.reset();
    world.step(0.02f);
    MeshRenderer* renderer = beam->beamRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_FLOAT_EQ(renderer->color.a, 0.2f);  // a fresh profile's density

    // The renderer lives on another object, so disabling the component has to be carried over to
    // it. No step is needed for that to take effect.
    beam->setEnabled(false);
    EXPECT_FALSE(renderer->isActiveAndEnabled());
    beam->setEnabled(true);
    EXPECT_TRUE(renderer->isActiveAndEnabled());

    GameObject& beamObject = renderer->gameObject();
    // The Ref turns false once its object is gone, so it can be tested after the step, when the
    // renderer pointer must no longer be used. Destroying the component has to take the child
    // object with it.
    const Ref<GameObject> beamRef(&beamObject);
    beam->destroy();
    world.step(0.02f);
    EXPECT_FALSE(beamRef);
}

// Does not derive from VolumetricLightTest, so the test below sets up its own world with a render
// system and a camera.
class VolumetricLightPixelTest : public test::GlesTest {};

TEST_F(VolumetricLightPixelTest, DrawsASoftBeamAddedToWhatIsBehindIt) {
    World world;
    world.addSystem(std::make_unique<RenderSystem>());
    auto& camera = world.createObject("Camera").addComponent<Camera>();
    camera.backgroundColor = Color{0.0f, 0.0f, 0.5f};
    // A beam crossing the view from left to right, 6 units in front of the camera.
    GameObject& lamp = world.createObject("Lamp");
    lamp.transform().setPosition({-4, 0, 6});
    // The beam starts at x = -4 and is 8 long, so it ends at x = 4 and its midpoint lies straight
    // ahead of the camera.
    lamp.transform().setForward({1, 0, 0});
    auto& light = lamp.addComponent<Light>();
    light.type = LightType::Spot;
    light.range = 8.0f;
    light.spotAngle = 20.0f;
    auto& beam = lamp.addComponent<VolumetricLight>();
    beam.profile = std::make_shared<VolumetricLightProfile>();
    beam.profile->density = 1.0f;
    beam.profile->distanceFallOff = 0.5f;
    // The step renders the frame, so the capture has to come after it.
    world.step(0.02f);

    auto shot = Screen::capture();
    ASSERT_NE(shot, nullptr);
    const Color32 inBeam = shot->getPixel(shot->width() / 2, shot->height() / 2);
    // The centre pixel looks through the middle of the beam. Row 2 is near the image's edge, clear
    // of the narrow cone, and must show the plain background, where 0.5 blue becomes 128.
    const Color32 outside = shot->getPixel(shot->width() / 2, 2);
    EXPECT_TRUE(test::colorNear(outside, Color32{0, 0, 128, 255}));
    // White light added to the blue background: brighter in every channel, blue kept.
    EXPECT_GT(inBeam.r, 40);
    // The background has no red or green, so white light must raise both by the same amount. A
    // difference would mean the beam is tinted.
    EXPECT_EQ(inBeam.r, inBeam.g);
    EXPECT_GE(inBeam.b, 128);
}

TEST(VolumetricLightProfileTest, LoadsProfilesFromContentAndReportsBadSettings) {
    TempDir dir;
    std::filesystem::create_directories(dir / "volumetric");
    std::ofstream(dir / "volumetric" / "dusty.json")
        << R"({ "density": 0.5, "mediumAlbedo": [1, 0.9, 0.8], "raymarchQuality": 16,
               "enableDustParticles": true, "windDirection": [0, 0, 1], "blendMode": 2 })";
    // The key is misspelled deliberately. An unknown setting must fail the load instead of being
    // skipped, or the profile would quietly keep its default density.
    std::ofstream(dir / "volumetric" / "typo.json") << R"({ "densty": 0.5 })";
    std::ofstream(dir / "volumetric" / "wrong.json") << R"({ "density": "thick" })";
    AssetRegistry assets{Content(dir.path())};
    registerPackageAssets(assets);

    auto dusty = assets.load<VolumetricLightProfile>("dusty");
    ASSERT_NE(dusty, nullptr);
    EXPECT_FLOAT_EQ(dusty->density, 0.5f);
    // The file gives three components; alpha is filled in as 1.
    EXPECT_EQ(dusty->mediumAlbedo, Color(1, 0.9f, 0.8f, 1));
    EXPECT_EQ(dusty->raymarchQuality, 16);
    EXPECT_TRUE(dusty->enableDustParticles);
    EXPECT_EQ(dusty->windDirection, Vector3(0, 0, 1));
    // The blend mode is stored as a number, and 2 stands for PreMultiply.
    EXPECT_EQ(dusty->blendMode, VolumetricBlendMode::PreMultiply);
    EXPECT_FLOAT_EQ(dusty->brightness, 1.0f);  // not given: the default

    // The capture has to exist before the loads, since they are what logs the errors. A faulty
    // file gives null, not a half-filled profile.
    LogCapture log;
    EXPECT_EQ(assets.load<VolumetricLightProfile>("typo"), nullptr);
    EXPECT_EQ(assets.load<VolumetricLightProfile>("wrong"), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "unknown setting 'densty'"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "'density' expects a number"));
}

}  // namespace
}  // namespace lurk::engine::testing
