/*
 * Keeps a scene object's effective active state and passes it on to its components and children.
 * setActive() and parentChanged() both end in refreshActive(), which recomputes the state from the
 * object's own flag and its parent, runs creation hooks that are still due, reports components to
 * the world, then recurses down the hierarchy. attach() does the same for a single component that
 * joins an object already active.
 */
#include "engine/scene/game_object.h"

#include <string>

#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace lurk::engine {

GameObject::GameObject(World& world, std::string_view name) : world_(&world) { setName(name); }

GameObject::~GameObject() = default;

void GameObject::setLayer(int layer) {
    if (layer < 0 || layer >= kLayerCount) {
        Log::error("GameObject::setLayer: layer " + std::to_string(layer) + " of '" + name() +
                   "' is outside 0 to 31");
        return;
    }
    layer_ = layer;
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActive();
}

void GameObject::requestDestroy() { world_->queueDestroy(*this); }

void GameObject::attach(std::unique_ptr<Component> component, HookMask hooks) {
    Component& c = *component;
    c.owner_ = this;
    c.hooks_ = hooks;
    // Owner, hook mask and list entry are all in place before awake(), so the hook can already
    // look up its object and sibling components. On an inactive object awake() waits for
    // refreshActive().
    components_.push_back(std::move(component));
    if (activeInHierarchy_) {
        // Set before the call, so a hook that switches the object off and on again does not run
        // awake() twice.
        c.awoken_ = true;
        c.awake();
        // The creation hook may have disabled or destroyed the component.
        if (c.isActiveAndEnabled()) world_->componentActivated(c);
    }
}

void GameObject::parentChanged() { refreshActive(); }

void GameObject::refreshActive() {
    Transform* parent = transform_.parent();
    bool now = activeSelf_ && (!parent || parent->gameObject().activeInHierarchy());
    // Children see only this result, so an unchanged state ends the walk here.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    // Components are walked by index: a hook may add components to this object.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (now) {
            if (!c.awoken_) {
                c.awoken_ = true;
                c.awake();
            }
            if (c.isActiveAndEnabled()) world_->componentActivated(c);
        } else {
            world_->componentDeactivated(c);
        }
    }
    // Children follow; copy the list since a hook may reparent.
    std::vector<Transform*> children = transform_.children();
    for (Transform* child : children) child->gameObject().refreshActive();
}

void GameObject::sendMessage(std::string_view name) {
    // Built-in tick handlers call the hooks themselves.
    Hook hook{};
    void (Component::*tick)() = nullptr;
    if (name == "FixedUpdate") {
        hook = Hook::FixedUpdate;
        tick = &Component::fixedUpdate;
    } else if (name == "Update") {
        hook = Hook::Update;
        tick = &Component::update;
    } else if (name == "LateUpdate") {
        hook = Hook::LateUpdate;
        tick = &Component::lateUpdate;
    }
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->isDestroying()) continue;
        if (tick && c->implements(hook)) (c->*tick)();
        // Handlers may register more handlers: walk by index.
        for (size_t h = 0; h < c->messageHandlers_.size(); ++h) {
            if (c->messageHandlers_[h].first == name) {
                // Copied first: a handler that registers another may reallocate the vector it is
                // stored in.
                auto handler = c->messageHandlers_[h].second;
                handler();
            }
        }
    }
}

}  // namespace lurk::engine
