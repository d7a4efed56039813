#pragma once

// The component registry: type names as scene files write them ("AIController", "BoxCollider")
// mapped to factories that add the component to a scene object.
//
//   void registerPhysicsComponents(ComponentRegistry& registry) {
//       registry.add<BoxCollider, Collider>("BoxCollider");   // Collider: a base that
//       registry.add<Rigidbody>("Rigidbody");                  // reference fields may name
//   }
//   registerPhysicsComponents(ComponentRegistry::global());   // once, by the app (or a test)
//
// Registration is explicit: each module offers one function that registers its components, and
// the app calls them at start-up. Static initialisers are not used, because a linker drops the
// object files of a static library that nothing references, and their registrations with them.
//
// The scene loader checks reference fields against the registry before it creates anything: a
// field of type Ref<T> may name a component whose registered class is T or one of the bases
// given at registration (every component also counts as a Component and as an Object).
//
// Main thread only, like the rest of the scene module.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/scene/game_object.h"

namespace lurk::engine {

class ComponentRegistry {
public:
    struct Entry {
        std::string name;
        std::type_index type{typeid(void)};
        // Classes between Component and the registered class that reference fields may name.
        std::vector<std::type_index> bases;
        // Adds the component through GameObject::addComponent<T>(), so its hook mask is right.
        Component& (*create)(GameObject& object) = nullptr;
        // A component that belongs to no scene object: the scene loader reads a file's values
        // into one to validate them before it creates anything. Components therefore keep their
        // constructors and fields() free of side effects and of their scene object.
        std::unique_ptr<Component> (*makeDetached)() = nullptr;

        // Whether a reference field of class `type` may hold this component.
        bool isA(std::type_index type) const;
    };

    // Registers T under `name`. Bases are classes between Component and T that reference fields
    // may use (Ref<Collider> holding a BoxCollider). Registering the same class under the same
    // name again does nothing; a name already taken by another class is refused with an error.
    // One class may be registered under several names (an old name kept for old files);
    // find(type) gives the first.
    template <class T, class... Bases>
    bool add(std::string_view name) {
        static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
        static_assert((std::is_base_of_v<Bases, T> && ...), "bases must be bases of T");
        static_assert(std::is_default_constructible_v<T>, "components are default constructible");
        Entry e;
        e.name = std::string(name);
        e.type = std::type_index(typeid(T));
        e.bases = {std::type_index(typeid(Bases))...};
        e.create = [](GameObject& object) -> Component& { return object.addComponent<T>(); };
        e.makeDetached = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
        return addEntry(std::move(e));
    }

    // The entry registered under that name, or nullptr.
    const Entry* find(std::string_view name) const;
    // The first entry registered for exactly that class, or nullptr.
    const Entry* find(std::type_index type) const;
    // Whether some registered component may be held by a reference field of class `type`.
    bool anyIsA(std::type_index type) const;

    std::size_t size() const { return entries_.size(); }

    // The instance the app and the scene manager use by default.
    static ComponentRegistry& global();

private:
    bool addEntry(Entry entry);

    // Entries are held by pointer so that a parsed scene may keep pointers to them while more
    // components are registered.
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace lurk::engine
