#pragma once

// Scene objects: a name, a tag, a layer, an active flag, a transform and components.
// The world owns scene objects; a scene object owns its components.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/transform.h"

namespace lurk::engine {

class GameObject final : public Object {
public:
    static constexpr int kLayerCount = 32;

    ~GameObject() override;

    World& world() const { return *world_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& tag() const { return tag_; }
    void setTag(std::string_view tag) { tag_ = tag; }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    // Physics layer, 0 to 31. An out-of-range layer is refused with an error.
    int layer() const { return layer_; }
    void setLayer(int layer);

    // The object's own active flag, and whether it and all its parents are active.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    // The scene this object was loaded with (0 = created at run time).
    int scene() const { return scene_; }
    void setScene(int scene) { scene_ = scene; }

    // Adds a component of type T. Its creation hook runs at once, then its activation hook when
    // the object is active.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        attach(std::move(owned), hookMaskOf<T>());
        return ref;
    }
    // The first component of type T (or derived from it), or nullptr.
    template <class T>
    T* getComponent() const {
        for (const auto& c : components_) {
            if (c->isDestroying()) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroying()) out.push_back(t);
        }
        return out;
    }
    // The first T on this object or its active descendants, depth first; an inactive object
    // yields nothing unless `includeInactive`.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = getComponent<T>()) return t;
        for (Transform* c : transform_.children()) {
            if (T* t = c->gameObject().getComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    // Removes a component at the end of the frame step (as destroy() does).
    void removeComponent(Component& component) { component.destroy(); }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls every handler of that name registered by this object's components, in component
    // order. "FixedUpdate", "Update" and "LateUpdate" call those hooks of components that
    // implement them. Components without a handler are skipped silently.
    void sendMessage(std::string_view name);

private:
    friend class World;
    friend class Transform;
    friend class Component;

    GameObject(World& world, std::string_view name);
    void requestDestroy() override;
    void attach(std::unique_ptr<Component> component, HookMask hooks);
    void parentChanged();
    void refreshActive();

    World* world_;
    Transform transform_{*this};
    std::string tag_ = "Untagged";
    int layer_ = 0;
    int scene_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::getComponent() const {
    return owner_->getComponent<T>();
}

}  // namespace lurk::engine
