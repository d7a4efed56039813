#pragma once

// Components: units of behaviour attached to scene objects.
//
//   class Spinner : public Component {
//   public:
//       float degreesPerSecond = 90.0f;           // designer field, default in the declaration
//       void fields(FieldVisitor& v) override { v("degreesPerSecond", degreesPerSecond); }
//       void update() override { transform().rotate(Vector3::up(), degreesPerSecond * dt); }
//   };
//   auto& spinner = object.addComponent<Spinner>();
//
// Hooks are virtual, but the world calls a hook only on components whose class overrides it:
// GameObject::addComponent<T>() reads the overrides off T's type (see hookMaskOf) once.

#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/scene/hooks.h"
#include "engine/scene/object.h"
#include "engine/scene/task.h"

namespace lurk::engine {

class GameObject;
class Transform;
class RenderTexture;
class Collider;
class FieldVisitor;

class Component : public Object {
public:
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    World& world() const;

    // The enabled flag of this component alone.
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled, and its scene object active in the hierarchy.
    bool isActiveAndEnabled() const;

    HookMask hookMask() const { return hooks_; }
    bool implements(Hook hook) const { return hasHook(hooks_, hook); }

    template <class T>
    T* getComponent() const;

    // Starts a timed task owned by this component. It runs at once up to its first wait and
    // stops when the component is destroyed.
    void startTask(Task task);
    // Stops every task this component started.
    void stopAllTasks();

    // Registers a handler for messages of that name sent to this component's scene object.
    void onMessage(std::string_view name, std::function<void()> handler);

    // The designer fields, visited through one list. The base has none.
    virtual void fields(FieldVisitor& visitor);
    // The registered type name ("AIController"); empty for unregistered types.
    virtual std::string_view typeName() const { return {}; }

    // Lifecycle hooks, overridden as needed.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void fixedUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onValidate() {}
    virtual void onAnimationApplied() {}
    virtual void onPreCull() {}
    virtual void onPreRender() {}
    virtual void onPostRender() {}
    // Receives the camera's image in `source` and writes `destination` (nullptr = the screen).
    virtual void onRenderImage(RenderTexture* source, RenderTexture* destination) {
        (void)source;
        (void)destination;
    }
    // Whether this image hook, run next in a camera's chain, adds a pending additive layer over
    // its source where it samples it (see engine/render/image_chain.h). Asked just before the
    // hook ahead of it runs; a hook that answers true takes the layer in every branch it draws.
    virtual bool takesAdditiveLayer() const { return false; }
    virtual void onTriggerEnter(Collider& other) { (void)other; }
    virtual void onTriggerExit(Collider& other) { (void)other; }

protected:
    Component() = default;
    void requestDestroy() override;

private:
    friend class GameObject;
    friend class World;

    GameObject* owner_ = nullptr;
    HookMask hooks_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onEnable ran and onDisable has not yet
    std::vector<std::pair<std::string, std::function<void()>>> messageHandlers_;
};

// The hooks that T overrides. A hook counts as implemented when &T::hook is no longer a member
// of Component itself, i.e. T or one of its bases between it and Component declares it.
template <class T>
constexpr HookMask hookMaskOf() {
    static_assert(std::derived_from<T, Component>);
    HookMask m = 0;
    auto mark = [&m](bool overridden, Hook h) {
        if (overridden) m |= static_cast<HookMask>(h);
    };
    mark(!std::is_same_v<decltype(&T::awake), void (Component::*)()>, Hook::Awake);
    mark(!std::is_same_v<decltype(&T::onEnable), void (Component::*)()>, Hook::OnEnable);
    mark(!std::is_same_v<decltype(&T::start), void (Component::*)()>, Hook::Start);
    mark(!std::is_same_v<decltype(&T::update), void (Component::*)()>, Hook::Update);
    mark(!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>, Hook::LateUpdate);
    mark(!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>, Hook::FixedUpdate);
    mark(!std::is_same_v<decltype(&T::onDisable), void (Component::*)()>, Hook::OnDisable);
    mark(!std::is_same_v<decltype(&T::onDestroy), void (Component::*)()>, Hook::OnDestroy);
    mark(!std::is_same_v<decltype(&T::onValidate), void (Component::*)()>, Hook::OnValidate);
    mark(!std::is_same_v<decltype(&T::onAnimationApplied), void (Component::*)()>,
         Hook::OnAnimationApplied);
    mark(!std::is_same_v<decltype(&T::onPreCull), void (Component::*)()>, Hook::OnPreCull);
    mark(!std::is_same_v<decltype(&T::onPreRender), void (Component::*)()>, Hook::OnPreRender);
    mark(!std::is_same_v<decltype(&T::onPostRender), void (Component::*)()>, Hook::OnPostRender);
    mark(!std::is_same_v<decltype(&T::onRenderImage),
                         void (Component::*)(RenderTexture*, RenderTexture*)>,
         Hook::OnRenderImage);
    mark(!std::is_same_v<decltype(&T::onTriggerEnter), void (Component::*)(Collider&)>,
         Hook::OnTriggerEnter);
    mark(!std::is_same_v<decltype(&T::onTriggerExit), void (Component::*)(Collider&)>,
         Hook::OnTriggerExit);
    return m;
}

}  // namespace lurk::engine
