#pragma once

// The live inspector's view of a component: its designer fields, read through the component's
// own fields() list, and edits written back through the same list (so enumerations, which the
// list hands out as integers, are set as the component stores them). After an edit the
// component's validation hook runs (World::validate), as a scene editor does; an edit made
// before a frame's step is what the component works with in that frame.
//
//   for (const InspectedField& f : inspectFields(component)) draw(f);   // the overlay
//   editField(component, "visible.viewRadius", 9.0f);                   // tools and tests

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/math/math.h"

namespace lurk::engine {
class Component;
class GameObject;
}  // namespace lurk::engine

namespace lurk::app {

// The value of a field of one of the plain kinds.
using FieldValue = std::variant<std::monostate, float, int, bool, std::string, engine::Vector2,
                                engine::Vector3, engine::Vector4, engine::Quaternion,
                                engine::Color, engine::Rect>;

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
    FieldValue value;  // its value when it was listed; monostate for the last four kinds
    std::string text;
    std::size_t count = 0;  // Array only
};

// Every field of `component` in the order its fields() lists them.
std::vector<InspectedField> inspectFields(engine::Component& component);

// Sets the field at `path` when it has the value's kind, then runs the component's validation
// hook. False (nothing changed, nothing validated) for an unknown path or another kind.
bool editField(engine::Component& component, std::string_view path, const FieldValue& value);

// The component's name as scene files write it ("AIController"), or its C++ type's name.
std::string componentName(const engine::Component& component);

}  // namespace lurk::app
