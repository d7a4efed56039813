/*
 * Lists a component's designer fields and edits one of them, in both cases by passing a visitor to
 * the component's own fields(). A shared base class turns that sequence of calls into dotted paths
 * by keeping a stack of the records and arrays that are open. It hands on plain values together
 * with a function that writes them back, and other fields as finished entries. Listing collects
 * both sorts; editing looks for one plain field whose path and kind match, then has the world
 * validate the component.
 */
#include "apps/lurk/inspector.h"

#include <functional>
#include <typeindex>

#include "engine/scene/component.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::app {

using namespace lurk::engine;

namespace {

// Walks fields() keeping the dotted path of each field; what it does with one is up to the
// derived visitor.
class PathVisitor : public FieldVisitor {
public:
    void field(std::string_view name, float& v) override { visit(name, InspectedField::Kind::Float, v); }
    void field(std::string_view name, int& v) override { visit(name, InspectedField::Kind::Int, v); }
    void field(std::string_view name, bool& v) override { visit(name, InspectedField::Kind::Bool, v); }
    void field(std::string_view name, std::string& v) override {
        visit(name, InspectedField::Kind::String, v);
    }
    void field(std::string_view name, Vector2& v) override { visit(name, InspectedField::Kind::Vector2, v); }
    void field(std::string_view name, Vector3& v) override { visit(name, InspectedField::Kind::Vector3, v); }
    void field(std::string_view name, Vector4& v) override { visit(name, InspectedField::Kind::Vector4, v); }
    void field(std::string_view name, Quaternion& v) override {
        visit(name, InspectedField::Kind::Quaternion, v);
    }
    void field(std::string_view name, Color& v) override { visit(name, InspectedField::Kind::Color, v); }
    void field(std::string_view name, Rect& v) override { visit(name, InspectedField::Kind::Rect, v); }
    // The id is resolved during the walk. A component is named by its object's name with its own
    // type in brackets, another object by its name alone, and an id that resolves to nothing stays
    // "none".
    void reference(std::string_view name, ObjectId& id, std::type_index) override {
        std::string text = "none";
        Object* target = Object::resolve(id);
        if (auto* c = dynamic_cast<Component*>(target)) {
            text = c->gameObject().name() + " (" + componentName(*c) + ")";
        } else if (target) {
            text = target->name();
        }
        other(name, InspectedField::Kind::Reference, std::move(text), 0);
    }
    void asset(std::string_view name, std::shared_ptr<void>& asset, std::type_index) override {
        other(name, InspectedField::Kind::Asset, asset ? "set" : "none", 0);
    }
    bool beginRecord(std::string_view name) override {
        // other() runs before the push, so the record's own entry gets its parent's depth and path
        // and only the fields after it count as nested. endRecord() pops this level again; without
        // that, later paths would keep the prefix.
        levels_.push_back({other(name, InspectedField::Kind::Record, {}, 0), false, 0});
        return true;
    }
    void endRecord() override { levels_.pop_back(); }
    std::size_t beginArray(std::string_view name, std::size_t currentSize) override {
        levels_.push_back({other(name, InspectedField::Kind::Array, {}, currentSize), true, 0});
        return currentSize;
    }
    void endArray() override { levels_.pop_back(); }

protected:
    // A field of a plain kind: `value` is the reference fields() handed out (for an enumeration,
    // an integer that fields() writes back into it afterwards).
    virtual void plain(const std::string& path, const std::string& label, int depth,
                       InspectedField::Kind kind, FieldValue current,
                       const std::function<void(const FieldValue&)>& assign) = 0;
    // Any other field.
    virtual void listed(InspectedField field) { (void)field; }

private:
    struct Level {
        std::string path;
        bool array = false;
        std::size_t next = 0;  // the index the next element gets
    };

    // The label of a field named `name` here: array elements are "[i]".
    std::string labelFor(std::string_view name) {
        if (!levels_.empty() && levels_.back().array && name.empty()) {
            // Each call uses up an index, so labelFor() must run just once per element; a second
            // call would shift the labels of the rest of the array.
            return "[" + std::to_string(levels_.back().next++) + "]";
        }
        return std::string(name);
    }
    std::string pathFor(const std::string& label) const {
        if (levels_.empty()) return label;
        const Level& l = levels_.back();
        // An index follows the array's path without a dot: array "points" in record "waypoints"
        // gives "waypoints.points", and its second element "waypoints.points[1]".
        return l.array ? l.path + label : l.path + "." + label;
    }
    template <class T>
    void visit(std::string_view name, InspectedField::Kind kind, T& value) {
        const std::string label = labelFor(name);
        // The function passed on holds a reference to what fields() handed out, so it must be
        // called during this visit and not stored. std::get throws when the value holds another
        // type, which is why Setter compares the kinds first.
        plain(pathFor(label), label, static_cast<int>(levels_.size()), kind, FieldValue(value),
              [&value](const FieldValue& v) { value = std::get<T>(v); });
    }
    std::string other(std::string_view name, InspectedField::Kind kind, std::string text,
                      std::size_t count) {
        InspectedField f;
        f.kind = kind;
        f.label = labelFor(name);
        f.path = pathFor(f.label);
        f.depth = static_cast<int>(levels_.size());
        f.text = std::move(text);
        f.count = count;
        // Copied before the entry is moved away, because beginRecord() and beginArray() need the
        // path for the level they push.
        std::string path = f.path;
        listed(std::move(f));
        return path;
    }

    std::vector<Level> levels_;
};

class Lister final : public PathVisitor {
public:
    std::vector<InspectedField> fields;

private:
    void plain(const std::string& path, const std::string& label, int depth,
               InspectedField::Kind kind, FieldValue current,
               const std::function<void(const FieldValue&)>&) override {
        InspectedField f;
        f.kind = kind;
        f.path = path;
        f.label = label;
        f.depth = depth;
        f.value = std::move(current);
        fields.push_back(std::move(f));
    }
    void listed(InspectedField field) override { fields.push_back(std::move(field)); }
};

// Overrides only plain(), so the path of a record, array, reference or asset matches nothing and
// the edit reports false.
class Setter final : public PathVisitor {
public:
    Setter(std::string_view path, const FieldValue& value) : path_(path), value_(value) {}
    bool done = false;

private:
    void plain(const std::string& path, const std::string&, int, InspectedField::Kind,
               FieldValue current,
               const std::function<void(const FieldValue&)>& assign) override {
        // Equal variant indexes mean equal types, with no conversion: an int offered to a float
        // field is refused. Once a field is set, the rest of the walk changes nothing.
        if (done || path != path_ || current.index() != value_.index()) return;
        assign(value_);
        done = true;
    }
    // Both members refer to the caller's arguments, so a Setter must not outlive the call that
    // made it.
    std::string_view path_;
    const FieldValue& value_;
};

}  // namespace

std::vector<InspectedField> inspectFields(Component& component) {
    Lister lister;
    component.fields(lister);
    return std::move(lister.fields);
}

bool editField(Component& component, std::string_view path, const FieldValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return false;
    Setter setter(path, value);
    component.fields(setter);
    // Validation waits until fields() has returned, because an enumeration receives its new
    // integer only after the visitor's call is over.
    if (setter.done) component.world().validate(component);
    return setter.done;
}

std::string componentName(const Component& component) {
    if (std::string_view name = component.typeName(); !name.empty()) return std::string(name);
    // typeid on the reference gives the object's actual class, so a derived component is looked up
    // as itself and not as Component. The last resort below is the compiler's own spelling, which
    // differs between toolchains.
    if (const auto* entry = ComponentRegistry::global().find(std::type_index(typeid(component)))) {
        return entry->name;
    }
    return typeid(component).name();
}

}  // namespace lurk::app
