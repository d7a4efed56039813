#pragma once

// AIController: the enemy. It patrols its waypoints, looks for targets inside a view cone a few
// times per second, runs after what it saw, attacks within striking distance and gives up when
// the target is far away. It drives only the animator's parameters (and one forced state
// change), the navigation agent's destination and speed, and four audio sources.
//
//   auto& enemy = object.addComponent<AIController>();   // next to an Animator, a NavMeshAgent
//   enemy.waypoints.behavior = AIBehavior::Patrol;
//   enemy.waypoints.points = {&wp0, &wp1, &wp2};
//   enemy.visible.viewRadius = 10;  enemy.visible.viewAngle = 90;
//   enemy.visible.targetMask = layerMask(kPlayerLayer);
//
// Per frame, the frame tick uses distances and animator reads only; the physics queries (one
// sphere overlap, at most one ray per candidate inside the cone) run in the vision task, once
// per findTargetDelay seconds. Nothing allocates per frame.
//
// The enemy's animator content ("walk", "run", "attack", states "attack" and "idle" on layer 0)
// calls StartAttack and EndAttack through animation events. Hiding zones (TriggerHide) write
// visible.isVisible and waypoints.behavior. Missing content (no animator, agent, waypoints,
// "Player" object, audio sources or clips) is reported once with a warning and the enemy goes
// on without it (docs/gameplay.md).

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/vector3.h"
#include "engine/scene/component.h"
#include "engine/scene/task.h"
#include "gameplay/ai_records.h"

namespace lurk::engine {
class Collider;
}

namespace lurk::gameplay {

class AIController final : public engine::Component {
public:
    // Designer records.
    AIConfiguration configuration;
    AIWaypoints waypoints;
    AIVisible visible;
    AISound sound;
    AIAdvanced advanced;

    std::string_view typeName() const override { return "AIController"; }
    void fields(engine::FieldVisitor& v) override;

    // Registers the animation callbacks StartAttack and EndAttack.
    void awake() override;
    // Finds the animator, agent and "Player" object, sets up the waypoints and starts the
    // vision task.
    void start() override;
    // The behaviour step: contact, patrol, ambient voice, chase.
    void update() override;

    // The vision task: waits `delay` seconds, scans, and so on for as long as the component
    // lives. [Units: s of game time]
    engine::Task FindTargetsWithDelay(float delay);
    // One vision scan.
    void FindVisibleTargets();
    // Applies the movement mode ("walk" wins over "run") to the agent's speed and plays
    // footsteps.
    void Move();
    // Steps to the next waypoint when `distance` to the current one is below 1 (reached).
    // [Units: world units]
    void DistanceWaypoint(float distance);
    // Wraps wayIndex past the last waypoint back to 0 and sets wayTarget.
    void TargetWaypoint();
    // Animation callbacks: the attack begins (behaviour Stay) / ends (behaviour Chase, hit sound).
    void StartAttack();
    void EndAttack();
    // The horizontal direction at `angleInDegrees` of yaw, relative to the enemy's own yaw unless
    // `angleIsGlobal`.
    engine::Vector3 DirFromAngle(float angleInDegrees, bool angleIsGlobal) const;

    // How many sphere overlaps the vision has run (for benchmarks and tests).
    std::int64_t scanCount() const { return scanCount_; }

private:
    enum Warning : std::uint32_t {
        kNoAnimator = 1u << 0,
        kNoAgent = 1u << 1,
        kNoWaypoints = 1u << 2,
        kMissingWaypoint = 1u << 3,
        kNoPlayer = 1u << 4,
        kNoPhysics = 1u << 5,
        kStartsInChase = 1u << 6,
        kBadWayIndex = 1u << 7,
        kScanFull = 1u << 8,
        // One bit per audio source and per clip set (see soundWarning).
        kSoundBase = 1u << 9,
    };

    void warnOnce(std::uint32_t warning, std::string_view text);
    std::string owner() const;

    engine::Animator* animator() const { return configuration.animator.get(); }
    engine::NavMeshAgent* agent() const { return configuration.agent.get(); }
    // The movement mode bools: the animator's when there is one, otherwise kept here so that an
    // enemy without an animator still walks and runs at the right speeds.
    void setMode(bool walk, bool run);
    bool modeBool(std::string_view name, bool fallback) const;
    bool inAttackState() const;
    void setAgentSpeed(float speed);
    void setAgentDestination(engine::Vector3 target);
    // The waypoint at `index`, or nullptr when the index is out of range or the object is gone.
    engine::GameObject* waypointAt(int index) const;
    // Plays a random clip of `clips` as a one-shot on `source`. Missing sources and empty sets
    // were reported at start and play nothing; a null clip inside a set plays nothing.
    void playRandom(engine::AudioSource* source, const AIClipSet& clips);
    void checkContent();

    std::vector<engine::Collider*> hits_;  // overlap results, reused by every scan
    std::int64_t scanCount_ = 0;
    std::uint32_t warned_ = 0;
    bool walk_ = false;  // the mode without an animator
    bool run_ = false;
};

}  // namespace lurk::gameplay
