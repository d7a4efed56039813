#include "engine/scene/world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/frame_profiler.h"
#include "engine/core/log.h"

namespace lurk::engine {

namespace {
// At most this many fixed steps run in one frame, so a long stall cannot snowball.
constexpr int kMaxFixedStepsPerFrame = 16;
}  // namespace

void World::HookList::remove(Component* c) {
    auto it = std::find(items.begin(), items.end(), c);
    if (it != items.end()) {
        *it = nullptr;
        holes = true;
    }
}

void World::HookList::compact() {
    if (!holes) return;
    std::erase(items, nullptr);
    holes = false;
}

World::World() = default;

World::~World() {
    // Tear down in a defined order: objects (whose hooks may still reach systems), then systems.
    tasks_.clear();
    for (auto& o : objects_) {
        for (auto& c : o->components_) {
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->onDisable();
            }
        }
    }
    for (auto& o : objects_) {
        for (auto& c : o->components_) {
            if (c->awoken_) c->onDestroy();
        }
    }
    objects_.clear();
    systems_.clear();
}

GameObject& World::createObject(std::string_view name) {
    objects_.push_back(std::unique_ptr<GameObject>(new GameObject(*this, name)));
    return *objects_.back();
}

GameObject* World::findWithTag(std::string_view tag) const {
    for (const auto& o : objects_) {
        if (!o->isDestroying() && o->activeInHierarchy() && o->compareTag(tag)) return o.get();
    }
    return nullptr;
}

std::vector<GameObject*> World::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_) {
        if (!o->isDestroying() && o->activeInHierarchy() && o->compareTag(tag)) {
            out.push_back(o.get());
        }
    }
    return out;
}

GameObject* World::find(std::string_view name) const {
    for (const auto& o : objects_) {
        if (!o->isDestroying() && o->activeInHierarchy() && o->name() == name) return o.get();
    }
    return nullptr;
}

void World::destroyScene(int scene) {
    for (const auto& o : objects_) {
        if (o->scene() == scene) o->destroy();
    }
}

void World::validate(Component& component) {
    if (component.implements(Hook::OnValidate)) component.onValidate();
}

void World::addSystemImpl(std::unique_ptr<WorldSystem> system) {
    systems_.push_back(std::move(system));
    std::stable_sort(systems_.begin(), systems_.end(),
                     [](const auto& a, const auto& b) { return a->order() < b->order(); });
}

void World::componentActivated(Component& c) {
    if (c.enabledCalled_ || !c.isActiveAndEnabled()) return;
    c.enabledCalled_ = true;
    if (c.implements(Hook::Update)) update_.add(&c);
    if (c.implements(Hook::LateUpdate)) lateUpdate_.add(&c);
    if (c.implements(Hook::FixedUpdate)) fixedUpdate_.add(&c);
    if (!c.started_) pendingStarts_.emplace_back(&c);
    if (c.implements(Hook::OnEnable)) c.onEnable();
}

void World::componentDeactivated(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    if (c.implements(Hook::Update)) update_.remove(&c);
    if (c.implements(Hook::LateUpdate)) lateUpdate_.remove(&c);
    if (c.implements(Hook::FixedUpdate)) fixedUpdate_.remove(&c);
    if (c.implements(Hook::OnDisable)) c.onDisable();
}

void World::startTask(Component& owner, Task task) {
    if (!task.valid() || owner.isDestroying()) return;
    ScheduledTask entry{owner.id(), std::move(task)};
    Task::WaitKind wait = entry.task.resume();
    if (entry.task.done()) return;
    schedule(entry, wait);
    tasks_.push_back(std::move(entry));
}

void World::schedule(ScheduledTask& entry, Task::WaitKind wait) {
    entry.wait = wait;
    entry.scheduledFrame = time_.frameCount();
    if (wait == Task::WaitKind::Seconds) {
        float s = entry.task.waitSeconds();
        entry.wakeTime = time_.timeAsDouble() + (std::isfinite(s) ? s : 0.0f);
    } else {
        // A bare suspension counts as waiting for the next frame.
        entry.wait = Task::WaitKind::Frame;
        entry.wakeFrame = time_.frameCount() + 1;
    }
}

void World::stopTasks(ObjectId owner) {
    for (auto& t : tasks_) {
        if (t.owner == owner) t.task.reset();
    }
}

void World::queueDestroy(Object& object) {
    destroyQueue_.emplace_back(&object);
    // Mark the whole subtree so that queries and hooks treat it as going away from now on.
    if (auto* go = dynamic_cast<GameObject*>(&object)) {
        std::vector<GameObject*> stack{go};
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            g->markDestroying();
            for (auto& c : g->components_) {
                if (!c->isDestroying()) c->markDestroying();
            }
            for (Transform* child : g->transform().children()) stack.push_back(&child->gameObject());
        }
    } else {
        static_cast<Component&>(object).markDestroying();
    }
}

void World::step(float deltaTime) {
    const ProfileFrame profiled;
    time_.beginFrame(deltaTime);
    input_.beginFrame();

    // Components start before their first tick of either kind.
    phase_ = Phase::Update;
    runStarts();

    phase_ = Phase::Fixed;
    const float fixedDt = time_.fixedDeltaTime();
    {
        const ProfileScope stage("physics");
        for (int i = 0; i < kMaxFixedStepsPerFrame; ++i) {
            if (!time_.fixedStepDue()) break;
            time_.advanceFixed();
            dispatch(fixedUpdate_, &Component::fixedUpdate);
            for (auto& s : systems_) s->fixedStep(*this, fixedDt);
        }
    }

    phase_ = Phase::Update;
    {
        const ProfileScope stage("update");
        runStarts();
        dispatch(update_, &Component::update);
    }

    phase_ = Phase::Tasks;
    {
        const ProfileScope stage("tasks");
        runTasks();
    }

    phase_ = Phase::Systems;
    for (auto& s : systems_) {
        const std::string_view name = s->profileName();
        const int stage = name.empty() ? -1 : FrameProfiler::shared().begin(name);
        s->update(*this);
        FrameProfiler::shared().end(stage);
    }

    phase_ = Phase::LateUpdate;
    {
        const ProfileScope stage("late update");
        dispatch(lateUpdate_, &Component::lateUpdate);
    }

    phase_ = Phase::Render;
    // Systems that draw open their own stages (each camera's scene and effects, the overlay).
    if (rendering_) {
        for (auto& s : systems_) s->render(*this);
    }

    phase_ = Phase::EndFrame;
    {
        const ProfileScope stage("end frame");
        processDestroyQueue();
        for (auto& s : systems_) s->endFrame(*this);
    }
    phase_ = Phase::Idle;
}

void World::run(int frames, float deltaTime) {
    for (int i = 0; i < frames; ++i) step(deltaTime);
}

void World::runStarts() {
    // Start hooks may activate more components; they start in this same pass.
    for (size_t i = 0; i < pendingStarts_.size(); ++i) {
        Component* c = pendingStarts_[i].get();
        if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        if (c->implements(Hook::Start)) c->start();
    }
    // Components disabled before their start keep waiting for it.
    std::erase_if(pendingStarts_, [](const Ref<Component>& r) {
        Component* c = r.get();
        return !c || c->started_;
    });
}

void World::dispatch(HookList& list, void (Component::*hook)()) {
    // Components that become active during the walk join next frame.
    const size_t count = list.items.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = list.items[i];
        if (c && c->started_ && !c->isDestroying()) (c->*hook)();
    }
    list.compact();
}

void World::runTasks() {
    const size_t count = tasks_.size();
    const double now = time_.timeAsDouble();
    const std::int64_t frame = time_.frameCount();
    for (size_t i = 0; i < count; ++i) {
        // Index access each time: a resumed task may start others, growing the vector.
        ScheduledTask* t = &tasks_[i];
        if (t->task.done()) continue;
        Object* owner = Object::resolve(t->owner);
        if (!owner || owner->isDestroying()) {
            t->task.reset();
            continue;
        }
        // A wait always yields at least until the next frame; the microsecond of slack absorbs
        // the rounding of frame times that add up to exactly the wait.
        bool due = frame > t->scheduledFrame &&
                   (t->wait == Task::WaitKind::Seconds ? now + 1e-6 >= t->wakeTime
                                                       : frame >= t->wakeFrame);
        if (!due) continue;
        // Move the task out while it runs, so that tasks it starts cannot invalidate it.
        Task running = std::move(t->task);
        Task::WaitKind wait = running.resume();
        t = &tasks_[i];
        t->task = std::move(running);
        if (!t->task.done()) schedule(*t, wait);
    }
    std::erase_if(tasks_, [](const ScheduledTask& t) { return t.task.done(); });
}

void World::processDestroyQueue() {
    // Destruction hooks may destroy more objects: loop until the queue stays empty.
    while (!destroyQueue_.empty()) {
        std::vector<Ref<Object>> queue;
        queue.swap(destroyQueue_);
        for (auto& ref : queue) {
            Object* o = ref.get();
            if (!o) continue;
            if (auto* go = dynamic_cast<GameObject*>(o)) {
                destroyObjectNow(*go);
            } else {
                destroyComponentNow(static_cast<Component&>(*o));
            }
        }
    }
}

void World::destroyImmediate(Object& object) {
    if (auto* go = dynamic_cast<GameObject*>(&object)) {
        queueDestroy(*go);
        destroyObjectNow(*go);
    } else {
        auto& c = static_cast<Component&>(object);
        c.markDestroying();
        destroyComponentNow(c);
    }
}

void World::destroyComponentNow(Component& c) {
    GameObject& owner = c.gameObject();
    componentDeactivated(c);
    stopTasks(c.id());
    if (c.awoken_ && c.implements(Hook::OnDestroy)) c.onDestroy();
    auto& list = owner.components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);
}

void World::destroyObjectNow(GameObject& object) {
    // Children first, so that no hook sees a parent that is already gone.
    std::vector<Transform*> children = object.transform().children();
    for (Transform* child : children) destroyObjectNow(child->gameObject());

    for (auto& c : object.components_) componentDeactivated(*c);
    for (auto& c : object.components_) {
        stopTasks(c->id());
        if (c->awoken_ && c->implements(Hook::OnDestroy)) c->onDestroy();
    }
    // Unlink without the active-state refresh a reparent would run: the object is going away.
    Transform& t = object.transform();
    if (t.parent_) t.parent_->detachChild(&t);
    t.parent_ = nullptr;
    object.components_.clear();
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [&](const auto& p) { return p.get() == &object; });
    if (it != objects_.end()) objects_.erase(it);
}

const std::vector<Transform*>& World::takeMovedTransforms() {
    taken_.swap(moved_);
    moved_.clear();
    for (Transform* t : taken_) {
        t->listed_ = false;
        // Read now, so that a later change lists it again (only a clean transform can become
        // dirty, and becoming dirty is what lists it).
        t->refresh();
    }
    return taken_;
}

void World::forgetMoved(Transform& t) {
    std::erase(moved_, &t);
    t.listed_ = false;
}

}  // namespace lurk::engine
