#pragma once

// The demo behind `lurk demo`: the game's start scene ("start", content/scenes/start.json),
// whose loader brings in the level ("level", content/scenes/level.json) behind its loading bar,
// played at a fixed frame rate with a scripted player, and the timeline of what happened. A
// DemoCapture (demo_frames.h) may ride along and draw some of the frames.

#include <functional>
#include <string>
#include <vector>

#include "apps/lurk/app.h"

namespace lurk::engine {
class World;
}

namespace lurk::app {

// What a timeline line reports, roughly in the order the demo's story tells it.
enum class DemoEvent {
    StartsUp,       // the start scene ran its start-up: flags cleared, ad service initialised
    Loading,        // the loading bar is half full
    Loaded,         // the level replaced the start scene
    AdShown,        // an interstitial was shown (InterADS at the level's start)
    AdButton,       // the ad button was pressed (Button_ads)
    Patrols,        // an enemy walks its waypoints (at the level's start)
    Walks,          // the scripted player sets off somewhere
    HeadsFor,       // an enemy turns to its next waypoint
    Sees,           // an enemy saw the player and chases
    Screams,        // the scare cry
    Chases,         // the enemy runs after the player
    Attacks,        // StartAttack
    Hits,           // EndAttack, with the hit sound
    Glitches,       // the player is struck: the glitch effect is on
    BreaksOff,      // the player backed off during the swing: "idle", then the chase again
    Hides,          // the player entered a hiding zone (log "123")
    LosesPlayer,    // an enemy went back to its own behaviour
    LeavesHiding,   // the player left a hiding zone (log "321")
    Boards,         // the player is carried by the elevator cabin (head bob off)
    ElevatorMoves,  // the cabin starts up
    ElevatorStops,  // the cabin is at the top
    StepsOut,       // the player left the cabin (head bob given back)
    GivesUp,        // an enemy gave up a chase beyond the far distance
    Ends,           // the run is over
};

struct DemoTimelineEntry {
    float time = 0.0f;  // [Units: s of game time]
    DemoEvent event = DemoEvent::Ends;
    std::string text;
};

// What rides along a demo run to draw frames: it adds the device's systems before the first
// scene loads, says which steps are drawn, and looks at the world after each step.
class DemoCapture {
public:
    virtual ~DemoCapture() = default;
    // Before the start scene loads: add the render and user-interface systems.
    virtual void attach(engine::World& world) = 0;
    // Whether the step that ends at game time `time` is drawn. [Units: s]
    virtual bool drawsStepEndingAt(double time) = 0;
    // After a step; `drawn` tells whether it was drawn.
    virtual void afterStep(engine::World& world, bool drawn) = 0;
    // Each timeline entry, as it happens.
    virtual void onEvent(const DemoTimelineEntry& entry) { (void)entry; }
    // After the last step, with the world still alive. Returns false when it failed (logged).
    virtual bool finish(engine::World& world) = 0;
};

// Plays the demo for options.seconds of game time at options.frameRate, with options.seed for
// every random draw, and calls `onEvent` for each timeline entry as it happens. Returns false
// (after logging why) when a scene cannot be loaded or the capture failed.
// `onStep`, when set, hears the game time after each step (a progress bar).
bool playDemoLevel(const DemoOptions& options,
                   const std::function<void(const DemoTimelineEntry&)>& onEvent,
                   DemoCapture* capture = nullptr,
                   const std::function<void(float)>& onStep = {});

}  // namespace lurk::app
