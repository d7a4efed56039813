/*
 * Steps a world with its systems one frame at a time and reports what happens as text lines
 * through a sink. start() seeds the world and loads a scene, then adoptScene() binds the session
 * to it: it finds the player, camera and enemies and adds what the scene lacks. frame() turns
 * events into commands and input, steps the world, takes a requested screenshot and ends in
 * observe(), which adopts a scene switched to during the step and logs enemy changes. The bindings
 * are refs that can be null, so the code tests them before use.
 */
#include "apps/lurk/play_session.h"

#include <cstdio>
#include <system_error>

#include "apps/lurk/registration.h"
#include "effects/glitch_image_effect.h"
#include "engine/core/platform.h"
#include "engine/core/preferences.h"
#include "effects/lens_effects_dirt_and_bloom.h"
#include "engine/animation/animation_system.h"
#include "engine/audio/audio_system.h"
#include "engine/navigation/navigation.h"
#include "engine/packages/packages.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/render/shader.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "gameplay/ai_controller.h"
#include "lighting/bg_main_light.h"
#include "lighting/bg_post_processing_behavior.h"
#include "lighting/bg_volumetric_lighting.h"
#include "projection/auto_oversampling_script.h"
#include "projection/orvix.h"
#include "projection/orvix_enums.h"
#include "projection/projection_components.h"
#include "startup/startup_services.h"

namespace lurk::app {

using namespace lurk::engine;
using gameplay::AIController;
using projection::Orvix;

namespace {

constexpr std::string_view kShaftShaderName = "Hidden/BGVolumetricLighting";

// Fixed at four decimals so that two runs can be compared as text: (1, 0.5, -2) gives "(1.0000,
// 0.5000, -2.0000)".
std::string formatVector(Vector3 v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.4f, %.4f, %.4f)", static_cast<double>(v.x),
                  static_cast<double>(v.y), static_cast<double>(v.z));
    return text;
}

// The eye camera of the player: CameraLook's camera object, else the first child with a Camera.
GameObject* eyeOf(GameObject& player) {
    // This object may have no Camera yet; adoptScene() then adds one. The fallback below can
    // return just an object that has one.
    if (auto* look = player.getComponent<CameraLook>(); look && look->cameraObject) {
        return look->cameraObject.get();
    }
    if (auto* camera = player.getComponentInChildren<Camera>()) return &camera->gameObject();
    return nullptr;
}

// The effect chain of the game in front of a new projection, then the projection.
void addProjectionChain(GameObject& eye) {
    // Remembered so that an eye that was inactive before stays inactive afterwards.
    const bool active = eye.activeSelf();
    // Configured while inactive, so the components' activation hooks see the final settings.
    eye.setActive(false);
    eye.addComponent<effects::LensEffectsDirtAndBloom>().setEnabled(false);
    eye.addComponent<effects::GlitchImageEffect>().setEnabled(false);
    eye.addComponent<lighting::BGPostProcessingBehavior>().setEnabled(false);
    auto& orvix = eye.addComponent<Orvix>();
    projection::assignDefaultShaders(orvix);
    orvix.projectionType = projection::OrvixType::AdaptivePannini;
    // Needs a Camera on `eye`, or this dereferences null; adoptScene() passes the object of a
    // camera it has found.
    orvix.fieldOfView = eye.getComponent<Camera>()->fieldOfView;
    auto& shafts = eye.addComponent<lighting::BGVolumetricLighting>();
    // Without the shader the component is still added, just with no material assigned here.
    if (Shader* shader = Shader::find(kShaftShaderName)) {
        shafts.volumetricLightingMaterial = std::make_shared<Material>(shader);
    }
    shafts.setEnabled(false);
    eye.setActive(active);
}

// The player's own body: the eye camera sits inside it.
void hideBody(GameObject& object) {
    // Switches off renderers, not objects: the eye and the player's scripts sit in this hierarchy
    // and must keep running.
    for (MeshRenderer* renderer : object.getComponents<MeshRenderer>()) renderer->setEnabled(false);
    for (Transform* child : object.transform().children()) hideBody(child->gameObject());
}

}  // namespace

PlaySession::PlaySession(Sink sink) : sink_(std::move(sink)), world_(std::make_unique<World>()) {
    // Comes before SceneManager::fromContent() below, so the component types are known before a
    // scene is loaded.
    registerEverything();
    // The app draws its overlay after the cameras and presents the frame itself.
    world_->addSystem(std::make_unique<RenderSystem>()).presentEachFrame = false;
    world_->addSystem(std::make_unique<PhysicsWorld>());
    world_->addSystem(std::make_unique<NavigationSystem>());
    world_->addSystem(std::make_unique<AnimationSystem>());
    world_->addSystem(std::make_unique<AudioSystem>());
    // Stored flags in memory, so that a replay starts from what its recording did; no links
    // are opened from a play-through.
    world_->addSystem(std::make_unique<startup::PreferencesService>(Preferences::inMemory()));
    world_->addSystem(std::make_unique<startup::PlatformService>(Platform(Platform::Launcher{})));
    // A plain pointer into a system that the world owns, valid as long as world_ is.
    scenes_ = &world_->addSystem(SceneManager::fromContent(*world_));
    // The hiding zones say so in the log.
    logSink_ = Log::addSink([this](LogLevel level, std::string_view text) {
        // The match is on the whole text at Info level, so a longer message that merely contains
        // "123" is ignored.
        if (level != LogLevel::Info) return;
        if (text == "123") say("the player hides");
        if (text == "321") say("the player leaves the hiding place");
    });
}

// The sink goes first because its lambda holds `this` and say() reads world_, which reset() sets
// to null before the world is destroyed. A message logged during that teardown would otherwise
// dereference null.
PlaySession::~PlaySession() {
    Log::removeSink(logSink_);
    world_.reset();
}

bool PlaySession::start(std::string_view scene, unsigned seed) {
    // Seeded before loading, so random draws made while the scene loads repeat as well.
    world_->random().setSeed(seed);
    if (!scenes_->loadScene(scene)) return false;
    // Adopted here and not left to the first observe(), so the player's controls and the camera
    // are ready for the first step.
    adoptScene();
    return true;
}

bool PlaySession::enableSound() {
    auto* audio = world_->getSystem<AudioSystem>();
    return audio && audio->enableOutput();
}

// Stamps the line with frame count and game time in fixed-width columns: frame 42 at 1.5 s starts
// with "    42     1.500  ". Game time stands still during a pause while the frame count is read
// from the same clock object.
void PlaySession::say(const std::string& what) {
    if (!sink_) return;
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%6lld %9.3f  ",
                  static_cast<long long>(world_->time().frameCount()),
                  world_->time().timeAsDouble());
    sink_(stamp + what);
}

Camera* PlaySession::mainCamera() const { return camera_.get(); }

Orvix* PlaySession::projection() const {
    Camera* camera = camera_.get();
    return camera ? camera->gameObject().getComponent<Orvix>() : nullptr;
}

GameObject* PlaySession::player() const { return player_.get(); }

// Null refs are left out, so an index into this result need not match one into enemies_ or
// enemyStates_.
std::vector<AIController*> PlaySession::enemies() const {
    std::vector<AIController*> out;
    for (const auto& e : enemies_) {
        if (AIController* enemy = e.get()) out.push_back(enemy);
    }
    return out;
}

bool PlaySession::seesPlayer(const AIController& enemy) const {
    GameObject* player = player_.get();
    if (!player || !enemy.visible.isVisible) return false;
    for (const auto& target : enemy.visible.visibleTargets) {
        // Compares identity with the adopted player, so other visible targets don't count.
        if (target.get() == player) return true;
    }
    return false;
}

void PlaySession::adoptScene() {
    // Recorded first, so observe() doesn't adopt the same scene again on the next frame.
    adoptedScene_ = scenes_->activeSceneId();
    say("scene \"" + scenes_->activeSceneName() + "\"");
    World& world = *world_;

    GameObject* player = world.findWithTag("Player");
    player_ = player;
    GameObject* eye = player ? eyeOf(*player) : nullptr;
    if (player) {
        if (auto* walker = player->getComponent<FirstPersonController>()) walker->useInput = true;
        if (auto* look = player->getComponent<CameraLook>()) look->mouseLook = true;
    }
    // Reached when CameraLook names an object without a Camera, since the other way of finding the
    // eye requires one.
    if (eye && !eye->getComponent<Camera>()) {
        // The scene watches from elsewhere; the game is played through the player's eyes.
        for (Camera* other : world.findObjectsOfType<Camera>()) {
            // Cameras that draw into a texture stay on, because their picture is used inside the
            // scene and not on the screen.
            if (!other->targetTexture) other->setEnabled(false);
        }
        hideBody(*player);
        auto& camera = eye->addComponent<Camera>();
        camera.backgroundColor = {0.05f, 0.05f, 0.07f, 1.0f};
        camera.nearClipPlane = 0.1f;
        camera.fieldOfView = 70.0f;
        eye->setTag("MainCamera");
    }
    Camera* camera = eye ? eye->getComponent<Camera>() : nullptr;
    // Covers a scene with no player or no eye. A tagged object without a Camera leaves `camera`
    // null too, and the search goes on to the first camera in the world.
    if (!camera) {
        GameObject* tagged = world.findWithTag("MainCamera");
        camera = tagged ? tagged->getComponent<Camera>() : nullptr;
    }
    if (!camera) camera = world.findObjectOfType<Camera>();
    // Assigned even when null, so that the previous scene's camera doesn't stay bound.
    camera_ = camera;
    // A camera that brings its own Orvix keeps its settings and gets none of the effects, so the
    // toggle keys may answer "no ... on this camera".
    if (camera && !camera->gameObject().getComponent<Orvix>()) {
        addProjectionChain(camera->gameObject());
    }
    // Looks for the Orvix again, so it covers one just added above as well as one from the scene.
    if (camera && camera->gameObject().getComponent<Orvix>() &&
        !camera->gameObject().getComponent<projection::AutoOversamplingScript>()) {
        camera->gameObject().addComponent<projection::AutoOversamplingScript>();
    }
    if (world.findObjectsOfType<lighting::BGMainLight>().empty()) {
        Light* brightest = nullptr;
        for (Light* light : world.findObjectsOfType<Light>()) {
            if (light->type != LightType::Directional) continue;
            // The strict comparison keeps the first of equals: intensities 0.8, 1.2, 1.2 pick the
            // second light. With no directional light nothing is added.
            if (!brightest || light->intensity > brightest->intensity) brightest = light;
        }
        if (brightest) brightest->gameObject().addComponent<lighting::BGMainLight>();
    }

    // The two vectors run in parallel, one state per enemy at the same index, and must be cleared
    // and filled together. Enemies that appear later in the same scene are not tracked, as this is
    // where the list is built.
    enemies_.clear();
    enemyStates_.clear();
    for (AIController* enemy : world.findObjectsOfType<AIController>()) {
        enemies_.emplace_back(enemy);
        // Starts at behaviour -1 and not seeing, so a first behaviour of 0 already counts as a
        // change and is logged, while sight is logged once it becomes true.
        enemyStates_.push_back({});
    }
    if (!camera) Log::warning("lurk play: the scene has no camera; nothing is drawn");
}

void PlaySession::setPaused(bool paused) {
    // Repeated focus events must stop here. A second loss would save the paused scale 0 over the
    // real one, say 1, and resuming would then restore 0.
    if (paused == paused_) return;
    paused_ = paused;
    GameTime& time = world_->time();
    if (paused) {
        timeScale_ = time.timeScale();
        time.setTimeScale(0.0f);
    } else {
        time.setTimeScale(timeScale_);
    }
    say(paused ? "paused (the window lost the focus)" : "resumed");
}

// Flips the component of type T on the main camera and reports the state read back from it. `what`
// is the name used in the log line.
template <class T>
void PlaySession::toggle(const char* what) {
    Camera* camera = camera_.get();
    T* component = camera ? camera->gameObject().getComponent<T>() : nullptr;
    if (!component) {
        say(std::string("no ") + what + " on this camera");
        return;
    }
    component->setEnabled(!component->enabled());
    say(std::string(what) + (component->enabled() ? " on" : " off"));
}

void PlaySession::toggleLens() { toggle<effects::LensEffectsDirtAndBloom>("lens effect"); }
void PlaySession::toggleGlitch() { toggle<effects::GlitchImageEffect>("glitch"); }
void PlaySession::toggleShafts() { toggle<lighting::BGVolumetricLighting>("light shafts"); }

// Steps through the enum by number, which relies on its values having no gaps. Past the last one
// it wraps to 1, so cycling doesn't land on 0.
void PlaySession::cycleProjection() {
    Orvix* orvix = projection();
    if (!orvix) return;
    int next = static_cast<int>(orvix->projectionType) + 1;
    if (next > static_cast<int>(projection::OrvixType::PseudoOrthographic)) next = 1;
    orvix->projectionType = static_cast<projection::OrvixType>(next);
    // The field was written directly, so the component is validated by hand. The name is read
    // afterwards, so the line shows the value it ends up with.
    world_->validate(*orvix);
    say("projection " + projection::nameOf(orvix->projectionType));
}

void PlaySession::cycleFilter() {
    Orvix* orvix = projection();
    if (!orvix) return;
    int next = static_cast<int>(orvix->filterMode) + 1;
    // Wraps to 0, unlike the projection type: here the first value is part of the cycle.
    if (next > static_cast<int>(projection::OrvixFilterMode::UniformBilinear)) next = 0;
    orvix->filterMode = static_cast<projection::OrvixFilterMode>(next);
    world_->validate(*orvix);
    say("filter " + std::string(projection::toString(orvix->filterMode)));
}

void PlaySession::screenshot() {
    std::error_code error;
    // The error isn't checked at this point; the same variable takes the result of the write
    // below, which decides success.
    std::filesystem::create_directories(shots_, error);
    std::filesystem::path path;
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "lurk-shot-%04d.png", n);
        path = shots_ / name;
        // Takes the first free number: with 0001 and 0002 present it picks 0003. symlink_status
        // doesn't follow links, so a dangling link also counts as taken.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) break;
    }
    if (Orvix* orvix = projection(); orvix && orvix->isActiveAndEnabled()) {
        // Supersampled: a camera set to a single pass takes this one in four jittered passes.
        const projection::ScreenshotPassCount passes = orvix->screenshotPassCount;
        if (passes == projection::ScreenshotPassCount::Normal) {
            orvix->screenshotPassCount = projection::ScreenshotPassCount::x4;
        }
        error = orvix->OffsreenScreenshot(path);
        // Put back whether or not the write succeeded, so the override lasts for this one shot.
        orvix->screenshotPassCount = passes;
    } else {
        error = Screen::saveToPNG(path);
    }
    if (error) {
        Log::error("lurk play: cannot write the screenshot " + path.string() + ": " +
                   error.message());
        return;
    }
    written_.push_back(path);
    say("screenshot");
    // The path goes out without a stamp because it depends on the files already in the folder,
    // which a replay may not share.
    if (sink_) sink_("screenshot " + path.string());
}

void PlaySession::command(KeyCode key) {
    switch (key) {
        case KeyCode::P: cycleProjection(); break;
        case KeyCode::F: cycleFilter(); break;
        case KeyCode::Alpha1: toggleLens(); break;
        case KeyCode::Alpha2: toggleGlitch(); break;
        case KeyCode::Alpha3: toggleShafts(); break;
        // Just a request: frame() takes the picture after the step, so it shows the frame that
        // this key press belongs to.
        case KeyCode::F12: shotRequested_ = true; break;
        case KeyCode::F1: overlay_ = !overlay_; break;
        case KeyCode::Escape: quit_ = true; break;
        default: break;
    }
}

void PlaySession::frame(float dt, std::span<const InputEvent> events) {
    Input& input = world_->input();
    bool resized = false;
    for (const InputEvent& event : events) {
        switch (event.kind) {
            case InputEvent::Kind::Quit: quit_ = true; break;
            // For a focus event, `pressed` means the focus was gained.
            case InputEvent::Kind::Focus: setPaused(!event.pressed); break;
            case InputEvent::Kind::Resize:
                if (Screen::setSize(event.width(), event.height())) {
                    say("window " + std::to_string(event.width()) + "x" +
                        std::to_string(event.height()));
                    resized = true;
                }
                break;
            case InputEvent::Kind::Key:
                // Acts on the press; the release still reaches the input state below.
                if (event.pressed) command(event.keyCode());
                break;
            default: break;
        }
        // Runs for command keys too, so the game's input sees those same events.
        applyInputEvent(event, input);
    }
    // Has to follow the event loop, which may have set these axes from mouse movement in this
    // frame. The world is still stepped while paused.
    if (paused_) {
        // Nothing turns while the game stands still.
        input.setAxis("Mouse X", 0.0f);
        input.setAxis("Mouse Y", 0.0f);
    }
    world_->step(dt);
    // Read after the step, once the world has run with the new screen size.
    if (Orvix* orvix = projection(); resized && orvix && sink_) {
        // Not on the timeline: the size follows the automatic factor, which follows the clock.
        sink_("projection target " + std::to_string(orvix->RenderTargetWidth()) + "x" +
              std::to_string(orvix->RenderTargetHeight()));
    }
    if (shotRequested_) {
        // A flag and not a counter: several F12 presses in one frame give one picture.
        shotRequested_ = false;
        screenshot();
    }
    observe();
}

void PlaySession::observe() {
    // Catches a scene switch made during the step. Adopting rebuilds the enemy lists before the
    // loop, so the loop below already reports on the new scene.
    if (scenes_->activeSceneId() != adoptedScene_) adoptScene();
    for (std::size_t i = 0; i < enemies_.size(); ++i) {
        AIController* enemy = enemies_[i].get();
        // A missing enemy keeps its slot, so the later indices still match their states.
        if (!enemy) continue;
        EnemyState& state = enemyStates_[i];
        const int behavior = static_cast<int>(enemy->waypoints.behavior);
        const bool sees = seesPlayer(*enemy);
        const std::string& name = enemy->gameObject().name();
        // Logs changes, not states: an enemy that sees the player for 100 frames in a row gives
        // one line at the start and one when it ends.
        if (behavior != state.behavior) {
            say(name + ": " + gameplay::toString(enemy->waypoints.behavior));
            state.behavior = behavior;
        }
        if (sees != state.sees) {
            say(name + (sees ? " sees the player" : " no longer sees the player"));
            state.sees = sees;
        }
    }
}

// The player comes first, then the enemies in the order they were found on adoption. Missing
// objects leave no line, so a run that lost an enemy has a shorter text.
std::string PlaySession::finalPositions() const {
    std::string out;
    if (GameObject* p = player_.get()) {
        out += p->name() + " " + formatVector(p->transform().position()) + "\n";
    }
    for (const auto& e : enemies_) {
        if (AIController* enemy = e.get()) {
            out += enemy->gameObject().name() + " " +
                   formatVector(enemy->gameObject().transform().position()) + "\n";
        }
    }
    return out;
}

}  // namespace lurk::app
