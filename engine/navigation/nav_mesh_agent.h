#pragma once

// An agent that walks the navigation mesh: give it a destination and a speed, and the world's
// NavigationSystem moves it there with Detour's crowd (paths, steering, avoidance of other
// agents) and writes its position (and, with updateRotation, its rotation) to the transform
// every frame.
//
//   world.addSystem(std::make_unique<NavigationSystem>());
//   auto& agent = enemy.addComponent<NavMeshAgent>();
//   agent.setDestination(waypoint.position());
//   agent.speed = 4.0f;          // takes effect in this frame's navigation update
//
// Behaviour worth knowing:
// - Paths are planned inside setDestination(): hasPath() and remainingDistance() are right at
//   once and pathPending() is false after it. Setting the same destination again (as a patrol
//   does every frame) costs nothing; a destination that moved a little (a chased target) slides
//   the end of the current path along the mesh instead of planning again.
// - A destination off the mesh is replaced by the nearest point on it (searched up to 64 units
//   around the destination; beyond that setDestination returns false). When that point cannot be
//   reached, the agent walks to the reachable point nearest to it.
// - Arrival: once the path left is no longer than stoppingDistance, the agent holds there (its
//   path stays; hasPath() stays true) until it gets a new destination. With autoBraking it
//   slows down at `acceleration` so that it comes to rest at stoppingDistance; without, it
//   keeps its speed to the end and then stops at `acceleration`, overshooting a little.
// - speed, acceleration, radius, height, obstacleAvoidance and isStopped are read every frame:
//   changes act in the next navigation update. isStopped keeps the path and brakes.
// - Agents join the crowd when the world has a navigation mesh; those added before it is built
//   join when it is built, and a destination set before that is planned then.
// - Moving the transform by hand teleports the agent: the system notices that the transform is
//   no longer where it put it and warps the agent there (a path in progress is planned again
//   from the new place).
// - Without a NavigationSystem in the world the agent warns once and stays inert.

#include <string_view>

#include "engine/math/vector3.h"
#include "engine/scene/component.h"

namespace lurk::engine {

class NavigationSystem;

// How carefully an agent steers around other agents; more care costs more time per frame.
enum class ObstacleAvoidance {
    None = 0,  // walks through other agents
    Low = 1,
    Medium = 2,
    Good = 3,
    High = 4,
};

class NavMeshAgent final : public Component {
public:
    // Designer fields.
    float speed = 3.5f;           // top speed [Units: units/s] [Limit: >= 0]
    float angularSpeed = 120.0f;  // turn rate with updateRotation [Units: degrees/s] [Limit: >= 0]
    float acceleration = 8.0f;    // [Units: units/s^2] [Limit: >= 0]
    float stoppingDistance = 0.0f;  // stop this far before the end [Units: units] [Limit: >= 0]
    float radius = 0.5f;          // for avoiding other agents [Units: units] [Limit: >= 0.01]
    float height = 2.0f;          // [Units: units] [Limit: >= 0.01]
    bool autoBraking = true;      // slow down to stop at the destination
    bool updateRotation = true;   // turn the transform to face the direction of motion
    ObstacleAvoidance obstacleAvoidance = ObstacleAvoidance::Good;

    // Run-time control, not saved: holds the agent where it is without dropping its path.
    bool isStopped = false;

    std::string_view typeName() const override { return "NavMeshAgent"; }
    void fields(FieldVisitor& visitor) override;

    void onEnable() override;
    void start() override;
    void onDisable() override;

    // Sends the agent to `target` (see above). False when no path can be planned now: no
    // navigation mesh yet (the destination is kept and planned when the agent joins one), the
    // agent is off the mesh, `target` is not finite or there is no mesh within reach of it.
    bool setDestination(Vector3 target);
    // Where the agent is going: the point on the mesh nearest to the requested destination once
    // it is planned, the requested point before that.
    Vector3 destination() const { return destination_; }
    // Drops the path; the agent brakes to a stop.
    void resetPath();
    // Moves the agent to the point on the mesh nearest to `position` (within twice its radius
    // sideways and its height up or down); a path in progress is planned again from there.
    // False, changing nothing, when no mesh is that near.
    bool warp(Vector3 position);

    // The length of the path from the agent to its end; 0 without a path.
    float remainingDistance() const;
    bool hasPath() const;
    // Whether a path is being computed and not yet usable.
    bool pathPending() const;
    // Whether the agent is on a navigation mesh (and so can move).
    bool isOnNavMesh() const;
    // [Units: units/s]
    Vector3 velocity() const;

private:
    friend class NavigationSystem;

    NavigationSystem* findSystem();
    void warnNoSystem();

    NavigationSystem* system_ = nullptr;
    int slot_ = -1;        // index in the system's agent list
    int crowdIndex_ = -1;  // index in Detour's crowd, -1 when not in one
    Vector3 destination_;
    Vector3 requested_;              // the destination as given to setDestination
    bool wantsDestination_ = false;  // a destination is set and not reset
    bool arrived_ = false;           // within stoppingDistance: holding
    bool unreachable_ = false;       // the path ends at the point nearest to an unreachable goal
    Vector3 writtenPosition_;        // the transform position the system wrote last
    bool warnedNoSystem_ = false;
    bool warnedOffMesh_ = false;
};

}  // namespace lurk::engine
