/*
 * Forwards the component's calls to the world's NavigationSystem, which does the planning and
 * moving and keeps its per-agent state in this object's private fields. The link is system_:
 * registerAgent() sets it, unregisterAgent() and the system's destructor clear it. While it is
 * null, queries answer false or zero.
 */
#include "engine/navigation/nav_mesh_agent.h"

#include "engine/core/log.h"
#include "engine/navigation/navigation_system.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine {

void NavMeshAgent::fields(FieldVisitor& v) {
    v("speed", speed);
    v("angularSpeed", angularSpeed);
    v("acceleration", acceleration);
    v("stoppingDistance", stoppingDistance);
    v("radius", radius);
    v("height", height);
    v("autoBraking", autoBraking);
    v("updateRotation", updateRotation);
    v("obstacleAvoidance", obstacleAvoidance);
}

NavigationSystem* NavMeshAgent::findSystem() {
    if (!system_) {
        // registerAgent() sets system_ itself and joins the crowd at once if one exists, which may
        // move the transform onto the mesh.
        if (auto* system = world().getSystem<NavigationSystem>()) system->registerAgent(*this);
    }
    return system_;
}

void NavMeshAgent::warnNoSystem() {
    if (warnedNoSystem_) return;
    warnedNoSystem_ = true;
    Log::warning("NavMeshAgent on '" + printable(gameObject().name()) +
                 "': the world has no NavigationSystem; the agent stays inert");
}

// The system may be added after the agent became active (a scene built before the systems):
// look again at start, the first moment a frame runs, before warning.
void NavMeshAgent::onEnable() { findSystem(); }

void NavMeshAgent::start() {
    if (!findSystem()) warnNoSystem();
}

void NavMeshAgent::onDisable() {
    // Clears system_ but not wantsDestination_ or requested_, so an agent enabled again plans its
    // old destination on joining a crowd.
    if (system_) system_->unregisterAgent(*this);
}

bool NavMeshAgent::setDestination(Vector3 target) {
    if (NavigationSystem* system = isActiveAndEnabled() ? findSystem() : nullptr) {
        return system->setDestination(*this, target);
    }
    // An inactive agent fails silently; in both cases the target is not stored.
    if (isActiveAndEnabled()) warnNoSystem();
    return false;
}

void NavMeshAgent::resetPath() {
    if (system_) {
        system_->resetPath(*this);
    } else {
        // Otherwise joinCrowd() would plan the old destination once the agent registers again.
        wantsDestination_ = false;
    }
}

bool NavMeshAgent::warp(Vector3 position) { return system_ && system_->warp(*this, position); }

float NavMeshAgent::remainingDistance() const {
    return system_ ? system_->remainingDistance(*this) : 0.0f;
}

bool NavMeshAgent::hasPath() const { return system_ && system_->hasPath(*this); }

bool NavMeshAgent::pathPending() const { return system_ && system_->pathPending(*this); }

bool NavMeshAgent::isOnNavMesh() const { return system_ && system_->isOnNavMesh(*this); }

Vector3 NavMeshAgent::velocity() const {
    return system_ ? system_->velocity(*this) : Vector3::zero();
}

}  // namespace lurk::engine
