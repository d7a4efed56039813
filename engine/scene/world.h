#pragma once

// The world: it owns the scene objects, runs the frame loop and holds the engine services
// (time, input, random numbers, wall clock) and the systems (physics, navigation, animation,
// rendering) that modules above the scene add to it.
//
// World::step() runs one frame in exactly this order, which components rely on:
//   0. start hooks of components not yet started (they start before their first tick);
//   1. fixed-rate physics ticks: fixedUpdate hooks, then each system's fixedStep (the physics
//      simulation, which raises trigger enter/exit hooks), once per fixed step that is due;
//   2. start hooks of components activated since, then frame ticks (update);
//   3. timed tasks that are due;
//   4. systems' update (navigation agents, animators);
//   5. late frame ticks (lateUpdate);
//   6. systems' render (each enabled camera in depth order, then the frame is presented);
//   7. deferred destruction, then systems' endFrame (the texture pool ages its textures).
// Input set since the previous step is published at the start of the step (Input::beginFrame).

#include <cstdint>
#include <memory>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/input.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/scene/game_object.h"
#include "engine/scene/task.h"

namespace lurk::engine {

// A module-level service driven by the frame loop. Each phase is optional.
class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    // After the fixedUpdate hooks of one fixed step. [Units: s]
    virtual void fixedStep(World& world, float fixedDeltaTime) {
        (void)world;
        (void)fixedDeltaTime;
    }
    // After frame ticks and timed tasks, before late frame ticks.
    virtual void update(World& world) { (void)world; }
    // After late frame ticks: cameras render here.
    virtual void render(World& world) { (void)world; }
    // After deferred destruction.
    virtual void endFrame(World& world) { (void)world; }
    // Systems run in ascending order; equal orders keep the order they were added in.
    virtual int order() const { return 0; }
    // The frame profiler's stage name for this system's update; empty for none. Systems that
    // draw open their own stages in render().
    virtual std::string_view profileName() const { return "systems"; }
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Runs one frame of `deltaTime` unscaled seconds. [Units: s] [Limit: >= 0; NaN counts as 0]
    void step(float deltaTime);
    // Runs `frames` frames of `deltaTime` each.
    void run(int frames, float deltaTime);

    // Scene objects.
    GameObject& createObject(std::string_view name = "GameObject");
    // Destroys an object (with its children) or a component right away, hooks included. Prefer
    // Object::destroy(), which waits for the end of the frame step.
    void destroyImmediate(Object& object);
    // The first active object with that tag, or nullptr.
    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    // The first active object of that name, or nullptr.
    GameObject* find(std::string_view name) const;
    // Every active and enabled component of type T, in creation order.
    template <class T>
    std::vector<T*> findObjectsOfType() const {
        std::vector<T*> out;
        for (const auto& o : objects_) {
            if (o->isDestroying() || !o->activeInHierarchy()) continue;
            for (const auto& c : o->components()) {
                auto* t = dynamic_cast<T*>(c.get());
                if (t && t->enabled() && !c->isDestroying()) out.push_back(t);
            }
        }
        return out;
    }
    template <class T>
    T* findObjectOfType() const {
        auto all = findObjectsOfType<T>();
        return all.empty() ? nullptr : all.front();
    }
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    // Destroys every object loaded with that scene (deferred).
    void destroyScene(int scene);

    // Runs a component's validation hook, as an editor does after a designer changed a field.
    void validate(Component& component);

    // Services.
    GameTime& time() { return time_; }
    const GameTime& time() const { return time_; }
    Input& input() { return input_; }
    Random& random() { return random_; }

    // Whether step() runs the systems' render phase (cameras, the overlay). A run that needs
    // only some of its frames drawn (the demo's frame capture) switches it off in between;
    // everything else of the frame runs as usual. Default: on.
    void setRendering(bool on) { rendering_ = on; }
    bool rendering() const { return rendering_; }
    // The local wall clock; tests and benchmarks inject a manual one.
    const Clock& clock() const { return time_.clock(); }
    void setClock(std::shared_ptr<const Clock> clock) { time_.setClock(std::move(clock)); }

    // Systems. The world owns them.
    template <class T>
    T& addSystem(std::unique_ptr<T> system) {
        T& ref = *system;
        addSystemImpl(std::move(system));
        return ref;
    }
    template <class T>
    T* getSystem() const {
        for (const auto& s : systems_) {
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        }
        return nullptr;
    }

    // Watched transforms (Transform::watch) whose world placement changed since the last call,
    // each once, in the order they moved; their world placement is brought up to date. The
    // one system that watches (physics) syncs exactly these.
    const std::vector<Transform*>& takeMovedTransforms();
    bool hasMovedTransforms() const { return !moved_.empty(); }

    // Which phase the frame loop is in, for code that must know (e.g. debug drawing).
    enum class Phase { Idle, Fixed, Update, Tasks, Systems, LateUpdate, Render, EndFrame };
    Phase phase() const { return phase_; }

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    void noteMoved(Transform& t) { moved_.push_back(&t); }
    void forgetMoved(Transform& t);

    struct ScheduledTask {
        ObjectId owner;
        Task task;
        Task::WaitKind wait = Task::WaitKind::None;
        double wakeTime = 0.0;
        std::int64_t wakeFrame = 0;
        std::int64_t scheduledFrame = 0;
    };

    // Hook lists hold the active and enabled components that implement the hook, in the order
    // they became active. Removal leaves a hole that is compacted after the next dispatch, so a
    // hook may enable or disable components while the list is being walked.
    struct HookList {
        std::vector<Component*> items;
        bool holes = false;
        void add(Component* c) { items.push_back(c); }
        void remove(Component* c);
        void compact();
    };

    void addSystemImpl(std::unique_ptr<WorldSystem> system);
    void componentActivated(Component& c);
    void componentDeactivated(Component& c);
    void startTask(Component& owner, Task task);
    void schedule(ScheduledTask& entry, Task::WaitKind wait);
    void stopTasks(ObjectId owner);
    void queueDestroy(Object& object);
    void runStarts();
    void runTasks();
    void dispatch(HookList& list, void (Component::*hook)());
    void processDestroyQueue();
    void destroyObjectNow(GameObject& object);
    void destroyComponentNow(Component& component);

    GameTime time_;
    Input input_;
    Random random_;
    std::vector<Transform*> moved_;  // before objects_: transforms leave it as they go
    std::vector<Transform*> taken_;
    bool rendering_ = true;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<std::unique_ptr<WorldSystem>> systems_;
    HookList update_, lateUpdate_, fixedUpdate_;
    std::vector<Ref<Component>> pendingStarts_;
    std::vector<ScheduledTask> tasks_;
    std::vector<Ref<Object>> destroyQueue_;
    double fixedAccumulator_ = 0.0;
    Phase phase_ = Phase::Idle;
};

}  // namespace lurk::engine
