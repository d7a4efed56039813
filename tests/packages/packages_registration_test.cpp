// The package and ui components and assets as scene files use them: registered by name, their
// designer fields read from a scene, their assets found by name.

#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/log.h"
#include "engine/packages/packages.h"
#include "engine/physics/physics_registration.h"
#include "engine/physics/physics_world.h"
#include "engine/render/assets_render.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/png.h"
#include "engine/render/render_registration.h"
#include "engine/scene/assets.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/ui.h"
#include "tests/core/temp_dir.h"

namespace lurk::engine::testing {
namespace {

// Both functions fill the same registry, so package and UI components share one set of names.
// These are the strings a scene writes under "type"; a null from find() means the name was not
// registered, and the streamed name tells which lookup failed.
TEST(PackagesRegistrationTest, RegistersTheComponentsByName) {
    ComponentRegistry registry;
    registerPackageComponents(registry);
    registerUiComponents(registry);
    for (const char* name : {"FirstPersonController", "CameraLook", "PlaceholderAdOverlay",
                             "VolumetricLight", "RawImage", "Image"}) {
        EXPECT_NE(registry.find(name), nullptr) << name;
    }
}

// Writes a texture, a profile and a mesh to a temporary content folder, parses a scene that refers
// to them by bare name, instantiates it, then reads the fields back from the live components.
TEST(PackagesRegistrationTest, ASceneFileBuildsAPlayerALightAndItsUi) {
    TempDir dir;
    std::filesystem::create_directories(dir / "textures");
    std::filesystem::create_directories(dir / "volumetric");
    std::filesystem::create_directories(dir / "meshes");
    Texture2D dot(2, 2, TextureFormat::RGB24, false);
    ASSERT_FALSE(writeFile(dir / "textures" / "dot.png", encodeToPNG(dot)));
    // The ofstream is a temporary that dies at the end of its statement, so the file is flushed
    // and closed before the asset registry reads it. The mesh file below relies on the same rule.
    std::ofstream(dir / "volumetric" / "dusty.json") << R"({ "density": 0.5 })";
    std::ofstream(dir / "meshes" / "cube.json") << R"({ "primitive": "cube" })";

    ComponentRegistry components;
    registerRenderComponents(components);
    registerPhysicsComponents(components);
    registerUiComponents(components);
    registerPackageComponents(components);
    AssetRegistry assets{Content(dir.path())};
    registerRenderAssets(assets);
    registerPackageAssets(assets);

    // cameraObject holds the id "eye", not the name "Camera", while profile, mesh and
    // sourceTexture hold asset names without folder or extension. The fillAmount of 1.5 lies above
    // what the image keeps.
    const char* scene = R"({ "objects": [
      { "name": "Player", "id": "player", "tag": "Player", "transform": {"position": [0, 1.08, 0]},
        "components": [ {"type": "CharacterController"},
                        {"type": "FirstPersonController", "fields": {"walkSpeed": 3}},
                        {"type": "CameraLook", "fields": {"cameraObject": "eye",
                                                          "landingDip": 0, "landingTilt": 4}} ] },
      { "name": "Camera", "id": "eye", "parent": "player", "transform": {"position": [0, 0.8, 0]},
        "components": [ {"type": "Camera"} ] },
      { "name": "Lamp", "components": [ {"type": "Light"},
          {"type": "VolumetricLight", "fields": {"profile": "dusty"}} ] },
      { "name": "Crate", "components": [ {"type": "MeshRenderer", "fields": {"mesh": "cube"}} ] },
      { "name": "Bar", "components": [ {"type": "Image",
          "fields": {"rect": [10, 10, 200, 12], "fillAmount": 1.5, "sortingOrder": 2}} ] },
      { "name": "Shot", "components": [ {"type": "RawImage",
          "fields": {"sourceTexture": "dot", "fullScreen": true, "uvRect": [0, 0, 0.5, 1]}} ] },
      { "name": "AdOverlay", "components": [ {"type": "PlaceholderAdOverlay",
          "fields": {"duration": 5}} ] }
    ] })";
    // Asset names are resolved during the parse, so both registries must be filled by now. A
    // missing asset fails here, before a world is built.
    SceneFileResult parsed = SceneFile::parse(scene, "packages.json", components, assets);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    World world;
    // The physics system goes in first, so it already exists when the scene's CharacterController
    // is created.
    world.addSystem(std::make_unique<PhysicsWorld>());
    instantiateScene(world, parsed.file, 1);

    auto* controller = world.findObjectOfType<FirstPersonController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_FLOAT_EQ(controller->walkSpeed, 3.0f);
    auto* look = world.findObjectOfType<CameraLook>();
    ASSERT_NE(look, nullptr);
    EXPECT_FLOAT_EQ(look->landingDip, 0.0f);
    EXPECT_FLOAT_EQ(look->landingTilt, 4.0f);
    // The scene gave an id; the reference must lead to the same object that a lookup by name
    // finds.
    EXPECT_EQ(look->cameraObject.get(), world.find("Camera"));
    auto* beam = world.findObjectOfType<VolumetricLight>();
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(beam->profile, nullptr);
    EXPECT_FLOAT_EQ(beam->profile->density, 0.5f);
    auto* crate = world.find("Crate")->getComponent<MeshRenderer>();
    // This compares pointers: the mesh loaded through cube.json must be the shared primitive, not
    // an equal copy.
    EXPECT_EQ(crate->mesh, primitiveMesh(PrimitiveType::Cube));
    auto* bar = world.findObjectOfType<Image>();
    ASSERT_NE(bar, nullptr);
    // The scene's 1.5 is clamped to 1.
    EXPECT_EQ(bar->fillAmount(), 1.0f);
    EXPECT_EQ(bar->rect, Rect(10, 10, 200, 12));
    auto* shot = world.findObjectOfType<RawImage>();
    ASSERT_NE(shot, nullptr);
    // Loading "dot" again returns the texture the scene already uses, which is why comparing
    // pointers works.
    EXPECT_EQ(shot->texture(), assets.load<Texture2D>("dot").get());
    EXPECT_EQ(shot->uvRect, Rect(0, 0, 0.5f, 1));
    EXPECT_FLOAT_EQ(world.findObjectOfType<PlaceholderAdOverlay>()->duration, 5.0f);
}

// The error must name both the asset that was not found and the object that wanted it, so that a
// designer can locate the bad entry in the scene.
TEST(PackagesRegistrationTest, AMissingProfileStopsTheSceneWithItsName) {
    TempDir dir;
    ComponentRegistry components;
    registerPackageComponents(components);
    AssetRegistry assets{Content(dir.path())};
    registerPackageAssets(assets);
    const char* scene = R"({ "objects": [ { "name": "Lamp", "components": [
        {"type": "VolumetricLight", "fields": {"profile": "foggy"}} ] } ] })";
    SceneFileResult parsed = SceneFile::parse(scene, "lamp.json", components, assets);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error.find("foggy"), std::string::npos) << parsed.error;
    EXPECT_NE(parsed.error.find("Lamp"), std::string::npos) << parsed.error;
}

}  // namespace
}  // namespace lurk::engine::testing
