/*
 * Holds the registered component types in a list that is searched linearly, by name or by class,
 * in registration order. addEntry() keeps names unique, and isA() decides which reference classes
 * an entry satisfies.
 */
#include "engine/scene/component_registry.h"

#include <algorithm>

#include "engine/core/log.h"

namespace lurk::engine {

bool ComponentRegistry::Entry::isA(std::type_index t) const {
    // Component and Object match without being listed. Another base matches only if it was given
    // at registration, even when the class derives from it.
    if (t == type || t == std::type_index(typeid(Component)) ||
        t == std::type_index(typeid(Object))) {
        return true;
    }
    return std::find(bases.begin(), bases.end(), t) != bases.end();
}

bool ComponentRegistry::addEntry(Entry entry) {
    if (entry.name.empty()) {
        Log::error("ComponentRegistry: a component type name cannot be empty");
        return false;
    }
    if (const Entry* existing = find(entry.name)) {
        // The first entry stays as it is, so different bases passed the second time are not added.
        if (existing->type == entry.type) return true;
        Log::error("ComponentRegistry: the type name \"" + printable(entry.name) +
                   "\" is already registered for another class");
        return false;
    }
    entries_.push_back(std::make_unique<Entry>(std::move(entry)));
    return true;
}

const ComponentRegistry::Entry* ComponentRegistry::find(std::string_view name) const {
    for (const auto& e : entries_) {
        if (e->name == name) return e.get();
    }
    return nullptr;
}

const ComponentRegistry::Entry* ComponentRegistry::find(std::type_index type) const {
    for (const auto& e : entries_) {
        if (e->type == type) return e.get();
    }
    return nullptr;
}

// With nothing registered this is false even for Component.
bool ComponentRegistry::anyIsA(std::type_index type) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& e) { return e->isA(type); });
}

ComponentRegistry& ComponentRegistry::global() {
    static ComponentRegistry registry;
    return registry;
}

}  // namespace lurk::engine
