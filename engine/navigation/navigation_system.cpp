#include "engine/navigation/navigation_system.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/navigation/nav_mesh_geometry.h"
#include "engine/scene/scene_manager.h"

namespace lurk::engine {

namespace {

// An agent within this of the end of its path (beyond stoppingDistance) has arrived.
constexpr float kArrivalTolerance = 0.01f;
// A destination that moved less than this since the last one is the same destination.
constexpr float kSameDestination = 1e-4f;
// A destination that moved at most this far slides the end of the current path along the mesh
// instead of planning anew: cheap for a chased target that moves a little every frame.
constexpr float kSlideDistance = 1.0f;
// How far the transform may drift from where the system put it before it counts as moved by
// hand. Above the rounding of writing a world position through a parent chain and reading it
// back.
constexpr float kTeleportThreshold = 1e-3f;
// Corners read to measure the path left for remainingDistance().
constexpr int kMeasureCorners = 32;
// Detour's crowd slows an agent linearly within two radii of the end of its path (speed x
// distance / (2 radius)). The system undoes that so that the speed an agent gets is the one its
// fields and braking ask for; this caps the undoing for the last few centimetres.
constexpr float kMaxSlowdownUndo = 20.0f;

Vector3 toVector(const float* v) { return {v[0], v[1], v[2]}; }

float nonNegative(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

bool isFinite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool followsPath(const dtCrowdAgent& ag) {
    return ag.targetState == DT_CROWDAGENT_TARGET_VALID ||
           (ag.targetReplan && (ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
                                ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
                                ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH));
}

// Whether the end of the corridor is where the agent means to stop: the destination itself, or
// the reachable point nearest to an unreachable one (whose polygon then is the target polygon).
// A corridor cut short by the path limit ends elsewhere; the crowd plans the rest on the way.
bool corridorEndsAtGoal(const dtCrowdAgent& ag) {
    return ag.corridor.getPathCount() > 0 && ag.corridor.getLastPoly() == ag.targetRef;
}

// The path length along the crowd's corners from `position`; `reachesEnd` tells whether the
// last of them is the end of the path (no corners left means the agent is at the end).
float cornerDistance(const dtCrowdAgent& ag, const float* position, bool& reachesEnd) {
    if (ag.ncorners == 0) {
        reachesEnd = true;
        return 0.0f;
    }
    reachesEnd = (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
    float d = dtVdist(position, &ag.cornerVerts[0]);
    for (int i = 1; i < ag.ncorners; ++i) {
        d += dtVdist(&ag.cornerVerts[(i - 1) * 3], &ag.cornerVerts[i * 3]);
    }
    return d;
}

// Detour's obstacle avoidance settings for Low, Medium, Good and High: the sampling pattern of
// candidate velocities gets finer (and dearer) from one to the next.
void setAvoidanceLevels(dtCrowd& crowd) {
    dtObstacleAvoidanceParams params;
    std::memcpy(&params, crowd.getObstacleAvoidanceParams(0), sizeof params);
    struct Level {
        unsigned char divs, rings, depth;
    };
    constexpr Level kLevels[4] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i) {
        params.velBias = 0.5f;
        params.adaptiveDivs = kLevels[i].divs;
        params.adaptiveRings = kLevels[i].rings;
        params.adaptiveDepth = kLevels[i].depth;
        crowd.setObstacleAvoidanceParams(i, &params);
    }
}

// The crowd parameters of an agent's fields, with maxSpeed left to the caller.
dtCrowdAgentParams baseParams(const NavMeshAgent& agent) {
    dtCrowdAgentParams p;
    std::memset(&p, 0, sizeof p);
    // A radius of 0 would divide by zero in the crowd's end-of-path slowdown.
    p.radius = std::max(nonNegative(agent.radius), 0.01f);
    p.height = std::max(nonNegative(agent.height), 0.01f);
    p.maxAcceleration = nonNegative(agent.acceleration);
    p.maxSpeed = nonNegative(agent.speed);
    p.collisionQueryRange = p.radius * 8.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_SEPARATION;
    const int avoidance = static_cast<int>(agent.obstacleAvoidance);
    if (avoidance > 0) {
        p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        p.obstacleAvoidanceType = static_cast<unsigned char>(std::min(avoidance, 4) - 1);
    }
    p.queryFilterType = 0;
    return p;
}

// Where an agent may be placed: the mesh within its radius sideways and its height up or down.
Vector3 placementExtents(const NavMeshAgent& agent) {
    const float r = std::max(nonNegative(agent.radius), 0.5f);
    const float h = std::max(nonNegative(agent.height), 1.0f);
    return {r * 2.0f, h, r * 2.0f};
}

std::string describe(Vector3 p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", static_cast<double>(p.x),
                  static_cast<double>(p.y), static_cast<double>(p.z));
    return text;
}

}  // namespace

void NavigationSystem::CrowdDeleter::operator()(dtCrowd* crowd) const { dtFreeCrowd(crowd); }

NavigationSystem::NavigationSystem(int agentCapacity)
    : capacity_(std::clamp(agentCapacity, 1, kMaxCapacity)) {}

NavigationSystem::~NavigationSystem() {
    for (NavMeshAgent* agent : agents_) {
        agent->system_ = nullptr;
        agent->slot_ = -1;
        agent->crowdIndex_ = -1;
    }
}

// --- Geometry and builds ----------------------------------------------------------------------

int NavigationSystem::addSourceProvider(std::string name, NavMeshSourceProvider provider) {
    if (!provider) return 0;
    const int id = nextProviderId_++;
    providers_.push_back({id, std::move(name), std::move(provider)});
    return id;
}

bool NavigationSystem::removeSourceProvider(int id) {
    auto it = std::find_if(providers_.begin(), providers_.end(),
                           [id](const Provider& p) { return p.id == id; });
    if (it == providers_.end()) return false;
    providers_.erase(it);
    return true;
}

void NavigationSystem::collectSources(World& world, NavMeshSources& sources) const {
    for (NavMeshGeometry* geometry : world.findObjectsOfType<NavMeshGeometry>()) {
        geometry->collect(sources);
    }
    for (const Provider& p : providers_) p.provide(world, sources);
}

NavMeshBuildResult NavigationSystem::buildFromWorld(World& world) {
    NavMeshSources sources;
    collectSources(world, sources);
    return build(sources);
}

NavMeshBuildResult NavigationSystem::build(const NavMeshSources& sources) {
    auto next = std::make_unique<NavMesh>();
    NavMeshBuildResult result = next->build(sources, buildSettings);
    if (!result.ok()) {
        const std::string text = std::string("Navigation mesh not built (") +
                                 toString(result.status) + "): " + result.message;
        if (result.status == NavMeshBuildStatus::NoGeometry) {
            Log::warning(text);
        } else {
            Log::error(text);
        }
        clearNavMesh();
        return result;
    }
    dropCrowd();
    mesh_ = std::move(next);
    if (createCrowd()) {
        for (NavMeshAgent* agent : agents_) joinCrowd(*agent);
    }
    return result;
}

void NavigationSystem::clearNavMesh() {
    dropCrowd();
    mesh_.reset();
}

void NavigationSystem::buildForScene(World& world) {
    NavMeshSources sources;
    collectSources(world, sources);
    if (sources.empty() && sources.problem().empty()) {
        // A menu or loading scene: nothing to walk on, nothing to report.
        clearNavMesh();
        Log::info("Navigation: the scene has no navigation geometry");
        return;
    }
    build(sources);
}

// --- The crowd --------------------------------------------------------------------------------

bool NavigationSystem::createCrowd() {
    crowd_.reset(dtAllocCrowd());
    // The radius sizes the crowd's neighbour grid; agents of any radius may join.
    const float radius = std::max(mesh_->settings().agentRadius * 2.0f, 0.1f);
    if (!crowd_ || !crowd_->init(capacity_, radius, mesh_->detourNavMesh())) {
        Log::error("Navigation: cannot create a crowd of " + std::to_string(capacity_) +
                   " agents");
        crowd_.reset();
        return false;
    }
    crowd_->getEditableFilter(0)->setIncludeFlags(NavMesh::kWalkableFlag);
    crowd_->getEditableFilter(0)->setExcludeFlags(0);
    setAvoidanceLevels(*crowd_);
    return true;
}

void NavigationSystem::dropCrowd() {
    for (NavMeshAgent* agent : agents_) agent->crowdIndex_ = -1;
    crowd_.reset();
}

dtCrowdAgent* NavigationSystem::crowdAgent(const NavMeshAgent& agent) const {
    if (!crowd_ || agent.crowdIndex_ < 0) return nullptr;
    dtCrowdAgent* ag = crowd_->getEditableAgent(agent.crowdIndex_);
    if (!ag || !ag->active || ag->state == DT_CROWDAGENT_STATE_INVALID) return nullptr;
    return ag;
}

void NavigationSystem::joinCrowd(NavMeshAgent& agent) {
    if (!crowd_ || agent.crowdIndex_ >= 0) return;
    Transform& t = agent.transform();
    const Vector3 at = t.position();
    NavMeshPoint placed;
    const bool onMesh = isFinite(at) && mesh_->findNearestPoint(at, placementExtents(agent), placed);
    const Vector3 start = onMesh ? placed.position : (isFinite(at) ? at : Vector3::zero());
    const float pos[3] = {start.x, start.y, start.z};
    dtCrowdAgentParams params = baseParams(agent);
    const int index = crowd_->addAgent(pos, &params);
    if (index < 0) {
        if (capacity_ >= kMaxCapacity) {
            Log::error("Navigation: the crowd is full (" + std::to_string(capacity_) +
                       " agents); NavMeshAgent on '" + printable(agent.gameObject().name()) +
                       "' stays inert");
            return;
        }
        // Make the crowd again, twice as large; that joins every agent, this one included.
        capacity_ = std::min(capacity_ * 2, kMaxCapacity);
        dropCrowd();
        if (createCrowd()) {
            for (NavMeshAgent* a : agents_) joinCrowd(*a);
        }
        return;
    }
    agent.crowdIndex_ = index;
    agent.arrived_ = false;
    if (onMesh) {
        t.setPosition(placed.position);
        agent.warnedOffMesh_ = false;
    }
    agent.writtenPosition_ = t.position();
    if (onMesh && agent.wantsDestination_) plan(agent, agent.requested_);
}

void NavigationSystem::leaveCrowd(NavMeshAgent& agent) {
    if (crowd_ && agent.crowdIndex_ >= 0) crowd_->removeAgent(agent.crowdIndex_);
    agent.crowdIndex_ = -1;
}

// --- Agents -----------------------------------------------------------------------------------

void NavigationSystem::registerAgent(NavMeshAgent& agent) {
    if (agent.system_ == this) return;
    agent.system_ = this;
    agent.slot_ = static_cast<int>(agents_.size());
    agents_.push_back(&agent);
    joinCrowd(agent);
}

void NavigationSystem::unregisterAgent(NavMeshAgent& agent) {
    if (agent.system_ != this) return;
    leaveCrowd(agent);
    const auto slot = static_cast<std::size_t>(agent.slot_);
    if (slot < agents_.size() && agents_[slot] == &agent) {
        agents_[slot] = agents_.back();
        agents_[slot]->slot_ = static_cast<int>(slot);
        agents_.pop_back();
    }
    agent.system_ = nullptr;
    agent.slot_ = -1;
}

bool NavigationSystem::findDestination(Vector3 target, NavMeshPoint& point) const {
    // Grow the search box: most destinations are on the mesh or just above it, and a small box
    // touches few polygons.
    for (float r = 2.0f; r <= kDestinationSearchRange; r *= 4.0f) {
        if (mesh_->findNearestPoint(target, {r, r, r}, point)) return true;
    }
    return mesh_->findNearestPoint(
        target, {kDestinationSearchRange, kDestinationSearchRange, kDestinationSearchRange}, point);
}

bool NavigationSystem::setDestination(NavMeshAgent& agent, Vector3 target) {
    if (!isFinite(target)) return false;
    dtCrowdAgent* ag = crowdAgent(agent);
    if (ag && agent.wantsDestination_ && followsPath(*ag) &&
        (target - agent.requested_).sqrMagnitude() <= kSameDestination * kSameDestination) {
        return true;
    }
    agent.requested_ = target;
    agent.wantsDestination_ = true;
    if (!ag) {
        agent.destination_ = target;
        return false;
    }
    return plan(agent, target);
}

bool NavigationSystem::plan(NavMeshAgent& agent, Vector3 target) {
    dtCrowdAgent* ag = crowdAgent(agent);
    if (!ag) return false;
    NavMeshPoint goal;
    if (!findDestination(target, goal)) return false;
    dtNavMeshQuery* query = mesh_->detourQuery();
    const dtQueryFilter* filter = &mesh_->queryFilter();
    const float goalPos[3] = {goal.position.x, goal.position.y, goal.position.z};

    auto refreshCorners = [&] {
        ag->ncorners = ag->corridor.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys,
                                                DT_CROWDAGENT_MAX_CORNERS, query, filter);
    };

    // A destination that moved a little: slide the end of the path to it.
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && !agent.unreachable_ &&
        corridorEndsAtGoal(*ag) && dtVdist(ag->corridor.getTarget(), goalPos) <= kSlideDistance &&
        ag->corridor.moveTargetPosition(goalPos, query, filter)) {
        const float* end = ag->corridor.getTarget();
        if (ag->corridor.getLastPoly() == goal.polygon && dtVdist2DSqr(end, goalPos) < 1e-4f) {
            ag->targetRef = goal.polygon;
            dtVcopy(ag->targetPos, goalPos);
            refreshCorners();
            agent.destination_ = goal.position;
            agent.arrived_ = false;
            return true;
        }
        // Blocked on the way (a wall between the old end and the new one): plan anew below.
    }

    dtPolyRef path[NavMesh::kMaxPathPolygons];
    int count = 0;
    const dtStatus status = query->findPath(ag->corridor.getFirstPoly(), goal.polygon, ag->npos,
                                            goalPos, filter, path, &count,
                                            NavMesh::kMaxPathPolygons);
    if (dtStatusFailed(status) || count == 0) return false;
    const bool complete = path[count - 1] == goal.polygon;
    // A partial path either ends as near the goal as the mesh allows (the goal is on an island
    // the agent cannot reach) or was cut short by the search or path limits.
    const bool cutShort =
        !complete && (dtStatusDetail(status, DT_OUT_OF_NODES) || count >= NavMesh::kMaxPathPolygons);
    float end[3];
    dtVcopy(end, goalPos);
    if (!complete) {
        bool inside = false;
        query->closestPointOnPoly(path[count - 1], goalPos, end, &inside);
    }
    ag->corridor.setCorridor(end, path, count);
    ag->boundary.reset();
    ag->partial = !complete;
    if (complete || cutShort) {
        // The crowd plans the rest of a cut-short path when the agent nears its end.
        ag->targetRef = goal.polygon;
        dtVcopy(ag->targetPos, goalPos);
    } else {
        // Unreachable: the nearest reachable point is the goal now, so that the crowd does not
        // keep planning again for a goal it cannot reach.
        ag->targetRef = path[count - 1];
        dtVcopy(ag->targetPos, end);
    }
    ag->targetState = DT_CROWDAGENT_TARGET_VALID;
    ag->targetReplan = false;
    ag->targetReplanTime = 0.0f;
    ag->targetPathqRef = DT_PATHQ_INVALID;
    refreshCorners();
    agent.destination_ = complete || cutShort ? goal.position : toVector(end);
    agent.unreachable_ = !complete && !cutShort;
    agent.arrived_ = false;
    return true;
}

void NavigationSystem::resetPath(NavMeshAgent& agent) {
    agent.wantsDestination_ = false;
    agent.arrived_ = false;
    agent.unreachable_ = false;
    if (crowdAgent(agent)) crowd_->resetMoveTarget(agent.crowdIndex_);
}

bool NavigationSystem::warp(NavMeshAgent& agent, Vector3 position) {
    if (!crowd_ || agent.crowdIndex_ < 0 || !isFinite(position)) return false;
    NavMeshPoint placed;
    if (!mesh_->findNearestPoint(position, placementExtents(agent), placed)) return false;
    leaveCrowd(agent);
    agent.transform().setPosition(placed.position);
    joinCrowd(agent);
    return crowdAgent(agent) != nullptr;
}

float NavigationSystem::remainingDistance(const NavMeshAgent& agent) const {
    dtCrowdAgent* ag = crowdAgent(agent);
    if (!ag || !followsPath(*ag)) return 0.0f;
    float verts[kMeasureCorners * 3];
    unsigned char flags[kMeasureCorners];
    dtPolyRef polys[kMeasureCorners];
    const int n = ag->corridor.findCorners(verts, flags, polys, kMeasureCorners,
                                           mesh_->detourQuery(), &mesh_->queryFilter());
    if (n == 0) return 0.0f;
    float d = dtVdist(ag->npos, verts);
    for (int i = 1; i < n; ++i) d += dtVdist(&verts[(i - 1) * 3], &verts[i * 3]);
    // More corners than measured: the straight line from the last one is a lower bound.
    if (!(flags[n - 1] & DT_STRAIGHTPATH_END)) {
        d += dtVdist(&verts[(n - 1) * 3], ag->corridor.getTarget());
    }
    return d;
}

bool NavigationSystem::hasPath(const NavMeshAgent& agent) const {
    const dtCrowdAgent* ag = crowdAgent(agent);
    return ag && followsPath(*ag);
}

bool NavigationSystem::pathPending(const NavMeshAgent& agent) const {
    const dtCrowdAgent* ag = crowdAgent(agent);
    if (!ag || ag->targetReplan) return false;
    return ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
           ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool NavigationSystem::isOnNavMesh(const NavMeshAgent& agent) const {
    return crowdAgent(agent) != nullptr;
}

Vector3 NavigationSystem::velocity(const NavMeshAgent& agent) const {
    const dtCrowdAgent* ag = crowdAgent(agent);
    return ag ? toVector(ag->vel) : Vector3::zero();
}

// --- The frame --------------------------------------------------------------------------------

void NavigationSystem::update(World& world) {
    if (!adopted_) {
        // Agents that became active before this system was added join now.
        adopted_ = true;
        for (NavMeshAgent* agent : world.findObjectsOfType<NavMeshAgent>()) {
            if (!agent->system_) registerAgent(*agent);
        }
    }
    if (buildOnSceneLoad) {
        if (const auto* scenes = world.getSystem<SceneManager>();
            scenes && scenes->activeSceneId() != seenSceneId_) {
            seenSceneId_ = scenes->activeSceneId();
            buildForScene(world);
        }
    }
    if (!crowd_) return;
    const float dt = world.time().deltaTime();
    // Index loops: a teleport may grow the crowd, which joins every agent again.
    for (std::size_t i = 0; i < agents_.size(); ++i) prepare(*agents_[i], dt);
    if (!crowd_) return;
    if (dt > 0.0f) crowd_->update(dt, nullptr);
    for (std::size_t i = 0; i < agents_.size(); ++i) finish(*agents_[i], dt);
}

void NavigationSystem::prepare(NavMeshAgent& agent, float dt) {
    if (agent.crowdIndex_ < 0) return;
    Transform& t = agent.transform();
    const Vector3 p = t.position();
    if ((p - agent.writtenPosition_).sqrMagnitude() > kTeleportThreshold * kTeleportThreshold) {
        // Moved by hand: the agent goes where the transform now is.
        leaveCrowd(agent);
        joinCrowd(agent);
    }
    dtCrowdAgent* ag = crowdAgent(agent);
    if (!ag) {
        // Warned here rather than on joining: code that adds the agent and then places its
        // object has moved it onto the mesh by now.
        if (!agent.warnedOffMesh_) {
            agent.warnedOffMesh_ = true;
            Log::warning("NavMeshAgent on '" + printable(agent.gameObject().name()) +
                         "' is not on the navigation mesh at " + describe(p) +
                         "; it stays put until moved onto it");
        }
        return;
    }

    dtCrowdAgentParams params = baseParams(agent);
    // Avoidance samples candidate velocities on a pattern around the desired one, so its result
    // is only as exact as the pattern; with nobody near (the neighbours of the last step) there
    // is nothing to avoid and the agent takes its desired velocity as it is.
    const bool avoiding = (params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) && ag->nneis > 0;
    if (!avoiding) params.updateFlags &= static_cast<unsigned char>(~DT_CROWD_OBSTACLE_AVOIDANCE);
    float speed = params.maxSpeed;
    if (agent.isStopped || agent.arrived_) {
        speed = 0.0f;
    } else if (followsPath(*ag) && corridorEndsAtGoal(*ag)) {
        bool reachesEnd = false;
        const float left = cornerDistance(*ag, ag->npos, reachesEnd);
        if (reachesEnd) {
            if (agent.autoBraking) {
                // Brake at `acceleration` so as to come to rest at stoppingDistance. The crowd
                // changes the velocity a frame after it is asked to, hence the a dt terms.
                const float a = params.maxAcceleration;
                const float toStop = std::max(left - nonNegative(agent.stoppingDistance), 0.0f);
                const float lag = a * dt;
                speed = std::min(speed, std::sqrt(lag * lag + 2.0f * a * toStop) - lag);
            }
            // Undoing the crowd's slowdown scales maxSpeed, which also scales the avoidance
            // pattern; agents among others keep the crowd's slowdown instead.
            const float slowRadius = params.radius * 2.0f;
            if (!avoiding && ag->ncorners > 0) {
                const float toEnd =
                    dtVdist2D(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]);
                if (toEnd < slowRadius) {
                    speed *= slowRadius / std::max(toEnd, slowRadius / kMaxSlowdownUndo);
                }
            }
        }
    }
    params.maxSpeed = speed;
    crowd_->updateAgentParameters(agent.crowdIndex_, &params);
}

void NavigationSystem::finish(NavMeshAgent& agent, float dt) {
    dtCrowdAgent* ag = crowdAgent(agent);
    if (!ag) return;
    Transform& t = agent.transform();
    const Vector3 position = toVector(ag->npos);
    if (position != agent.writtenPosition_) {
        t.setPosition(position);
        agent.writtenPosition_ = t.position();
    }
    const Vector3 v = toVector(ag->vel);
    if (agent.updateRotation && dt > 0.0f) {
        const Vector3 flat{v.x, 0.0f, v.z};
        if (flat.sqrMagnitude() > 1e-4f) {
            t.setRotation(rotateTowards(t.rotation(), Quaternion::lookRotation(flat),
                                        nonNegative(agent.angularSpeed) * dt));
        }
    }
    if (!agent.arrived_ && followsPath(*ag) && corridorEndsAtGoal(*ag)) {
        bool reachesEnd = false;
        const float left = cornerDistance(*ag, ag->npos, reachesEnd);
        if (reachesEnd && left <= nonNegative(agent.stoppingDistance) + kArrivalTolerance +
                                      v.magnitude() * dt) {
            agent.arrived_ = true;
        }
    }
}

}  // namespace lurk::engine
