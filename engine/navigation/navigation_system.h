#pragma once

// The navigation system: the world's navigation mesh and Detour's crowd of agents.
//
//   auto& nav = world.addSystem(std::make_unique<NavigationSystem>());
//   ... create objects with NavMeshGeometry (and other sources) ...
//   NavMeshBuildResult r = nav.buildFromWorld(world);
//   agent.setDestination(target);        // world.step() then moves it
//
// Each frame, in the systems phase of World::step (after frame ticks and timed tasks, before
// late frame ticks), update() reads every agent's designer fields, steps the crowd by the
// frame's scaled deltaTime and writes each agent's position (and rotation) to its transform.
// A paused game (deltaTime 0) moves nobody.
//
// Where the mesh comes from. buildFromWorld() gathers triangles from every geometry source and
// builds with `buildSettings`:
//   - built in: every active and enabled NavMeshGeometry component;
//   - providers: functions that append triangles, added with addSourceProvider(). This is how
//     other modules contribute without navigation knowing them and without them knowing
//     navigation: the app registers, say, one provider that appends the triangles of every
//     MeshRenderer whose isStatic is set, and one that appends static colliders (a box collider
//     as addBox, a mesh collider as addTriangles, triggers left out), each with the object's
//     localToWorldMatrix. See docs/navigation.md.
// With buildOnSceneLoad, the system rebuilds by itself whenever the world's SceneManager
// activates a scene (the first update after the load, in the same frame): the mesh is built
// from the scene's static geometry when the scene loads.
//
// A build that fails leaves the system without a mesh (its error is logged and returned):
// a mesh of geometry that is no longer there would walk agents through walls. Agents then leave
// the crowd and wait, keeping their destinations, for the next successful build.
//
// Capacity: the crowd is made for `agentCapacity` agents (1024 by default). When more join, it
// is made again twice as large (up to 16384); agents then plan their paths again.
//
// Main thread only, like the rest of the world.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/navigation/nav_mesh.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/nav_mesh_sources.h"
#include "engine/scene/world.h"

class dtCrowd;
struct dtCrowdAgent;

namespace lurk::engine {

// Appends triangles (world space) for the navigation mesh build.
using NavMeshSourceProvider = std::function<void(World& world, NavMeshSources& sources)>;

class NavigationSystem final : public WorldSystem {
public:
    static constexpr int kDefaultCapacity = 1024;
    static constexpr int kMaxCapacity = 16384;
    // How far from a destination the nearest point on the mesh is searched for.
    static constexpr float kDestinationSearchRange = 64.0f;

    explicit NavigationSystem(int agentCapacity = kDefaultCapacity);
    ~NavigationSystem() override;
    NavigationSystem(const NavigationSystem&) = delete;
    NavigationSystem& operator=(const NavigationSystem&) = delete;

    // Settings.
    NavMeshBuildSettings buildSettings;
    bool buildOnSceneLoad = true;

    // Geometry sources. Returns an id for removeSourceProvider. `name` appears in build logs.
    int addSourceProvider(std::string name, NavMeshSourceProvider provider);
    bool removeSourceProvider(int id);
    // Appends the triangles of every source: NavMeshGeometry components, then the providers in
    // the order they were added.
    void collectSources(World& world, NavMeshSources& sources) const;

    // Collects the sources and builds. See above for what a failure does.
    NavMeshBuildResult buildFromWorld(World& world);
    // Builds from given sources with buildSettings.
    NavMeshBuildResult build(const NavMeshSources& sources);
    // Drops the mesh; agents wait for the next build.
    void clearNavMesh();
    // The current mesh, or nullptr.
    const NavMesh* navMesh() const { return mesh_.get(); }

    // Agents that are active and enabled in this world.
    int agentCount() const { return static_cast<int>(agents_.size()); }
    // Agents the crowd holds before it must grow.
    int crowdCapacity() const { return capacity_; }

    void update(World& world) override;
    std::string_view profileName() const override { return "navigation"; }

private:
    friend class NavMeshAgent;

    struct Provider {
        int id = 0;
        std::string name;
        NavMeshSourceProvider provide;
    };
    struct CrowdDeleter {
        void operator()(dtCrowd* crowd) const;
    };

    // Called by agents.
    void registerAgent(NavMeshAgent& agent);
    void unregisterAgent(NavMeshAgent& agent);
    bool setDestination(NavMeshAgent& agent, Vector3 target);
    void resetPath(NavMeshAgent& agent);
    bool warp(NavMeshAgent& agent, Vector3 position);
    float remainingDistance(const NavMeshAgent& agent) const;
    bool hasPath(const NavMeshAgent& agent) const;
    bool pathPending(const NavMeshAgent& agent) const;
    bool isOnNavMesh(const NavMeshAgent& agent) const;
    Vector3 velocity(const NavMeshAgent& agent) const;

    // The crowd's record of a joined agent on the mesh, or nullptr.
    dtCrowdAgent* crowdAgent(const NavMeshAgent& agent) const;
    bool createCrowd();
    void dropCrowd();
    void joinCrowd(NavMeshAgent& agent);
    void leaveCrowd(NavMeshAgent& agent);
    bool plan(NavMeshAgent& agent, Vector3 target);
    bool findDestination(Vector3 target, NavMeshPoint& point) const;
    void prepare(NavMeshAgent& agent, float dt);
    void finish(NavMeshAgent& agent, float dt);
    void buildForScene(World& world);

    std::vector<Provider> providers_;
    int nextProviderId_ = 1;
    std::vector<NavMeshAgent*> agents_;
    // The crowd refers to the mesh: declared after it, so that it is destroyed first.
    std::unique_ptr<NavMesh> mesh_;
    std::unique_ptr<dtCrowd, CrowdDeleter> crowd_;
    int capacity_;
    bool adopted_ = false;
    int seenSceneId_ = 0;
};

}  // namespace lurk::engine
