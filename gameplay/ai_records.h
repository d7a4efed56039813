#pragma once

// The enemy's behaviour enumeration and the five designer records that AIController owns.
// The records are plain data: public fields with their defaults, and the one fields() list
// that the scene loader, the editor and tests read them through.
//
// "Transform references" of the game's data model are held as handles to the scene objects
// that carry those transforms (a transform is part of its object and has no identity of its
// own). A destroyed object reads as absent through its handle.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"
#include "engine/scene/object.h"

namespace lurk::gameplay {

// Stored as a 32-bit signed integer (scene files write the number).
enum class AIBehavior : std::int32_t {
    Stay = 0,          // no movement commands; also the state during an attack
    Patrol = 1,        // walk the waypoints in order
    RandomPatrol = 2,  // walk the waypoints, jumping ahead by a random step
    Chase = 3,         // run after the last-seen target (entered at run time)
};

const char* toString(AIBehavior behavior);

struct AIConfiguration {
    // Set at start to the components on the enemy's own scene object.
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::NavMeshAgent> agent;
    float walkSpeed = 2.0f;  // agent speed while walking [Units: world units/s]
    float runSpeed = 4.0f;   // agent speed while running [Units: world units/s]
    // Run time: the last-seen target is within striking distance; Move holds the agent at 0.
    bool stopAgent = false;

    void fields(engine::FieldVisitor& v) {
        v("animator", animator);
        v("agent", agent);
        v("walkSpeed", walkSpeed);
        v("runSpeed", runSpeed);
        v("stopAgent", stopAgent);
    }
};

struct AIWaypoints {
    AIBehavior behavior = AIBehavior::Stay;      // current; the designer sets the starting one
    AIBehavior lastBehavior = AIBehavior::Stay;  // copied from behavior at start
    std::vector<engine::Ref<engine::GameObject>> points;  // the waypoints, in patrol order
    int wayIndex = 0;                           // index into points of the current waypoint
    int wayLastIndex = 0;                       // set at start to count(points) - 1
    engine::Ref<engine::GameObject> wayTarget;  // the waypoint the agent is sent to

    void fields(engine::FieldVisitor& v) {
        v("behavior", behavior);
        v("lastBehavior", lastBehavior);
        v("points", points);
        v("wayIndex", wayIndex);
        v("wayLastIndex", wayLastIndex);
        v("wayTarget", wayTarget);
    }
};

struct AIVisible {
    // Whether the player can be attacked and chased; hiding zones clear it while the player hides.
    bool isVisible = true;
    float viewRadius = 0.0f;  // radius of the vision sphere [Units: world units] [Limit: >= 0]
    float viewAngle = 0.0f;   // full opening of the view cone [Units: degrees] [Limit: 0 to 360]
    int targetMask = 0;       // layers whose colliders can be seen as targets
    int obstacleMask = 0;     // layers whose colliders block sight
    // Found by the last vision scan; cleared at the start of each scan.
    std::vector<engine::Ref<engine::GameObject>> visibleTargets;
    // The last target the vision saw, followed live; cleared only when a chase is given up.
    engine::Ref<engine::GameObject> lastPlayerTr;

    void fields(engine::FieldVisitor& v) {
        v("isVisible", isVisible);
        v("viewRadius", viewRadius);
        v("viewAngle", viewAngle);
        v("targetMask", targetMask);
        v("obstacleMask", obstacleMask);
        v("visibleTargets", visibleTargets);
        v("lastPlayerTr", lastPlayerTr);
    }
};

// A clip set: one clip of it is picked uniformly at random each time it plays.
using AIClipSet = std::vector<std::shared_ptr<engine::AudioClip>>;

struct AISound {
    engine::Ref<engine::AudioSource> sourceFoot;         // footsteps
    engine::Ref<engine::AudioSource> sourceBody;         // the hit sound
    engine::Ref<engine::AudioSource> sourceHeadChase;    // the scare cry
    engine::Ref<engine::AudioSource> sourceHeadDefault;  // the ambient voice
    AIClipSet clipsDefault;                              // ambient voice, on sourceHeadDefault
    AIClipSet clipsChase;                                // scare cries, on sourceHeadChase
    AIClipSet clipsWalk;                                 // walking footsteps, on sourceFoot
    AIClipSet clipsRun;                                  // running footsteps, on sourceFoot
    AIClipSet clipsDamage;                               // hit sounds, on sourceBody
    // Armed: the scare cry plays at most once until the player has again been far away.
    bool onceScare = true;

    void fields(engine::FieldVisitor& v) {
        v("sourceFoot", sourceFoot);
        v("sourceBody", sourceBody);
        v("sourceHeadChase", sourceHeadChase);
        v("sourceHeadDefault", sourceHeadDefault);
        v("clipsDefault", clipsDefault);
        v("clipsChase", clipsChase);
        v("clipsWalk", clipsWalk);
        v("clipsRun", clipsRun);
        v("clipsDamage", clipsDamage);
        v("onceScare", onceScare);
    }
};

struct AIAdvanced {
    float findTargetDelay = 0.2f;      // between two vision scans [Units: s of game time]
    float distanceChasePlayer = 5.0f;  // added to viewRadius: the far distance [Units: world units]
    float distanceAttack = 0.25f;      // attack when strictly closer [Units: world units]
    // Set at start to the object tagged "Player"; used only for the ambient-voice distance.
    engine::Ref<engine::GameObject> playerHideTrans;

    void fields(engine::FieldVisitor& v) {
        v("findTargetDelay", findTargetDelay);
        v("distanceChasePlayer", distanceChasePlayer);
        v("distanceAttack", distanceAttack);
        v("playerHideTrans", playerHideTrans);
    }
};

}  // namespace lurk::gameplay
