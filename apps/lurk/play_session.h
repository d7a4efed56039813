#pragma once

// The game as `lurk play` runs it, without the window: the world with every system, the scene,
// the player's controls, the projection camera and the keys' commands, fed one frame at a time
// with the input events of that frame. The window, the overlay and recording live around it
// (play.cpp); tests drive it directly.
//
//   PlaySession session(print);                    // a graphics device exists already
//   if (!session.start("demo", 7)) return 2;
//   while (!session.quitRequested()) session.frame(dt, events);
//
// What each scene gets when it becomes active (the start scene's loader may switch to the
// level on its own):
// - the player (tag "Player") walks from the input axes and looks with the mouse;
// - the main camera is the player's eye camera, given a Camera when the scene made none (then
//   the scene's other screen cameras are switched off: the game is played in first person),
//   else the camera tagged "MainCamera", else the first camera;
// - a main camera without an Orvix gets the effect chain of the game, before the projection so
//   the projection composes last: LensEffectsDirtAndBloom, GlitchImageEffect and the light
//   shafts (BGPostProcessingBehavior with its BGVolumetricLighting) switched off, then Orvix
//   (AdaptivePannini); a scene without a BGMainLight gets one
//   on its brightest directional light;
// - an Orvix without an AutoOversamplingScript gets one: the game adapts its oversampling
//   factor to the frame rate.
//
// Keys (a press in the frame's events): P next projection type, F next filter mode, 1 lens
// effect, 2 glitch, 3 light shafts, F12 screenshot, F1 overlay, Esc quit. Losing the focus
// pauses the game (time scale 0, mouse look off); getting it back resumes.
//
// The timeline: each thing that happens is one line "<frame> <game time>  <what>" through the
// sink: scene changes, the commands, each enemy's behaviour and whether it sees the player, the
// player hiding. Replaying the same events gives the same lines. Other lines (screenshot paths,
// sizes) have no time stamp.

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/object.h"
#include "engine/window/input_event.h"

namespace lurk::engine {
class Camera;
class GameObject;
class SceneManager;
class World;
}  // namespace lurk::engine
namespace lurk::gameplay {
class AIController;
}
namespace lurk::projection {
class Orvix;
}

namespace lurk::app {

// The scene `lurk play` starts with when none is named: the game's first scene, whose loader
// goes on to the level.
inline constexpr std::string_view kDefaultPlayScene = "start";

class PlaySession {
public:
    using Sink = std::function<void(std::string_view line)>;

    explicit PlaySession(Sink sink);
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    // Seeds the world and loads the scene; false (logged) when it cannot be loaded.
    bool start(std::string_view scene, unsigned seed);
    // Opens the sound device; false (logged) when there is none: the game plays silent.
    bool enableSound();
    // Where F12 writes its screenshots. [Default: the current folder]
    void setShotsFolder(std::filesystem::path folder) { shots_ = std::move(folder); }

    // One frame: the events (commands, then the input state), the world step of `dt` real
    // seconds, an F12 screenshot, the timeline.
    void frame(float dt, std::span<const engine::InputEvent> events);

    bool quitRequested() const { return quit_; }
    bool paused() const { return paused_; }
    bool overlayVisible() const { return overlay_; }
    engine::World& world() { return *world_; }
    engine::SceneManager& scenes() { return *scenes_; }
    engine::Camera* mainCamera() const;
    projection::Orvix* projection() const;
    // The enemies of the current scene.
    std::vector<gameplay::AIController*> enemies() const;
    engine::GameObject* player() const;
    // Whether an enemy sees the player now: its last scan found the player and the player is
    // not hidden.
    bool seesPlayer(const gameplay::AIController& enemy) const;
    // The screenshots written so far.
    const std::vector<std::filesystem::path>& screenshots() const { return written_; }

    // One line per object that moves in the game: the player and each enemy, by name, with its
    // position, for comparing the ends of two runs.
    std::string finalPositions() const;

    // The commands of the keys, also for the overlay's buttons.
    void cycleProjection();
    void cycleFilter();
    void toggleLens();
    void toggleGlitch();
    void toggleShafts();
    // Writes a supersampled screenshot of the main camera into the shots folder: through its
    // Orvix, in its screenshotPassCount jittered passes, four when it is set to one.
    void screenshot();
    void toggleOverlay() { overlay_ = !overlay_; }

private:
    void command(engine::KeyCode key);
    void setPaused(bool paused);
    void adoptScene();
    void observe();
    void say(const std::string& what);
    template <class T>
    void toggle(const char* what);

    Sink sink_;
    std::unique_ptr<engine::World> world_;
    engine::SceneManager* scenes_ = nullptr;
    engine::Log::SinkId logSink_ = 0;
    int adoptedScene_ = -1;
    engine::Ref<engine::Camera> camera_;
    engine::Ref<engine::GameObject> player_;
    std::vector<engine::Ref<gameplay::AIController>> enemies_;
    struct EnemyState {
        int behavior = -1;
        bool sees = false;
    };
    std::vector<EnemyState> enemyStates_;
    std::filesystem::path shots_ = ".";
    std::vector<std::filesystem::path> written_;
    bool quit_ = false;
    bool paused_ = false;
    bool overlay_ = false;
    bool shotRequested_ = false;
    float timeScale_ = 1.0f;
};

}  // namespace lurk::app
