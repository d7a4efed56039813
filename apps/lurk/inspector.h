#pragma once

// The live inspector's view of a component: its designer fields, read through the component's
// own fields() list, with a pointer to each member so an editor can change it in place while
// the game runs. After a change the editor runs the component's validation hook
// (World::validate), as a scene editor does, so the component sees the value from then on in
// the same frame.
//
//   for (InspectedField& f : inspectFields(component)) draw(f);      // the overlay
//   editField(component, "visible.viewRadius", 9.0f);                // tools and tests

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"

namespace lurk::engine {
class Component;
class GameObject;
}  // namespace lurk::engine

namespace lurk::app {

struct InspectedField {
    enum class Kind {
        Float, Int, Bool, String, Vector2, Vector3, Vector4, Quaternion, Color, Rect,
        Reference,  // an object or component: `text` names what it points at
        Asset,      // a shared asset: `text` says whether one is set
        Record,     // a nested record: the fields after it, one level deeper, belong to it
        Array,      // an array of `count` elements, listed after it one level deeper
    };
    Kind kind = Kind::Float;
    std::string path;   // dotted, with [i] for array elements: "waypoints.points[1]"
    std::string label;  // the last part of the path
    int depth = 0;      // records and arrays nest
    void* value = nullptr;  // the member (Float: float*, Int: int*, ...); null for the rest
    std::string text;
    std::size_t count = 0;  // Array only
};

// Every field of `component` in the order its fields() lists them. The pointers are valid
// while the component lives and its arrays keep their sizes.
std::vector<InspectedField> inspectFields(engine::Component& component);

// Sets the field at `path` when it has the value's kind, then runs the component's validation
// hook. False (nothing changed) for an unknown path or another kind.
bool editField(engine::Component& component, std::string_view path, float value);
bool editField(engine::Component& component, std::string_view path, int value);
bool editField(engine::Component& component, std::string_view path, bool value);
bool editField(engine::Component& component, std::string_view path, engine::Vector3 value);

// After an edit in place through an InspectedField's pointer: runs the validation hook.
void fieldEdited(engine::Component& component);

// The component's name as scene files write it ("AIController"), or its C++ type's name.
std::string componentName(const engine::Component& component);

}  // namespace lurk::app
