#pragma once

// The demo level behind `lurk demo`: the scene "demo" (content/scenes/demo.json) played
// headless at a fixed frame rate with a scripted player, and the timeline of what happened.

#include <functional>
#include <string>
#include <vector>

#include "apps/lurk/app.h"

namespace lurk::app {

// What a timeline line reports, in the order the demo's story tells it.
enum class DemoEvent {
    Patrols,        // the enemy walks its waypoints (at start)
    Walks,          // the scripted player sets off somewhere
    HeadsFor,       // the enemy turns to its next waypoint
    Sees,           // the enemy saw the player and chases
    Screams,        // the scare cry
    Attacks,        // StartAttack
    Hits,           // EndAttack, with the hit sound
    BreaksOff,      // the player backed off during the swing: "idle", then the chase again
    Hides,          // the player entered the hiding zone (log "123")
    LosesPlayer,    // the enemy went back to its own behaviour
    LeavesHiding,   // the player left the hiding zone (log "321")
    Boards,         // the player is carried by the elevator cabin (head bob off)
    ElevatorMoves,  // the cabin starts up
    ElevatorStops,  // the cabin is at the top
    StepsOut,       // the player left the cabin (head bob given back)
    GivesUp,        // the enemy gave up a chase beyond the far distance
    Ends,           // the run is over
};

struct DemoTimelineEntry {
    float time = 0.0f;  // [Units: s of game time]
    DemoEvent event = DemoEvent::Ends;
    std::string text;
};

// Plays the level for options.seconds of game time at options.frameRate, with options.seed for
// every random draw, and calls `onEvent` for each timeline entry as it happens. Returns false
// (after logging why) when the level cannot be loaded.
bool playDemoLevel(const DemoOptions& options,
                   const std::function<void(const DemoTimelineEntry&)>& onEvent);

}  // namespace lurk::app
