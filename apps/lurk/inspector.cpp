#include "apps/lurk/inspector.h"

#include <typeindex>

#include "engine/scene/component.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::app {

using namespace lurk::engine;

namespace {

// Walks fields() keeping the dotted path of each field.
class PathVisitor : public FieldVisitor {
public:
    void field(std::string_view name, float& v) override { add(name, InspectedField::Kind::Float, &v); }
    void field(std::string_view name, int& v) override { add(name, InspectedField::Kind::Int, &v); }
    void field(std::string_view name, bool& v) override { add(name, InspectedField::Kind::Bool, &v); }
    void field(std::string_view name, std::string& v) override {
        add(name, InspectedField::Kind::String, &v);
    }
    void field(std::string_view name, Vector2& v) override { add(name, InspectedField::Kind::Vector2, &v); }
    void field(std::string_view name, Vector3& v) override { add(name, InspectedField::Kind::Vector3, &v); }
    void field(std::string_view name, Vector4& v) override { add(name, InspectedField::Kind::Vector4, &v); }
    void field(std::string_view name, Quaternion& v) override {
        add(name, InspectedField::Kind::Quaternion, &v);
    }
    void field(std::string_view name, Color& v) override { add(name, InspectedField::Kind::Color, &v); }
    void field(std::string_view name, Rect& v) override { add(name, InspectedField::Kind::Rect, &v); }
    void reference(std::string_view name, ObjectId& id, std::type_index) override {
        InspectedField& f = add(name, InspectedField::Kind::Reference, nullptr);
        Object* target = Object::resolve(id);
        if (!target) {
            f.text = "none";
        } else if (auto* c = dynamic_cast<Component*>(target)) {
            f.text = c->gameObject().name() + " (" + componentName(*c) + ")";
        } else {
            f.text = target->name();
        }
    }
    void asset(std::string_view name, std::shared_ptr<void>& asset, std::type_index) override {
        add(name, InspectedField::Kind::Asset, nullptr).text = asset ? "set" : "none";
    }
    bool beginRecord(std::string_view name) override {
        add(name, InspectedField::Kind::Record, nullptr);
        enter(name);
        return true;
    }
    void endRecord() override { leave(); }
    std::size_t beginArray(std::string_view name, std::size_t currentSize) override {
        add(name, InspectedField::Kind::Array, nullptr).count = currentSize;
        enter(name);
        levels_.back().array = true;
        return currentSize;
    }
    void endArray() override { leave(); }

    std::vector<InspectedField> fields;

private:
    struct Level {
        std::string path;
        bool array = false;
        std::size_t next = 0;  // the index the next element gets
    };

    // The label of a field named `name` here: array elements are "[i]".
    std::string labelFor(std::string_view name) {
        if (!levels_.empty() && levels_.back().array && name.empty()) {
            return "[" + std::to_string(levels_.back().next++) + "]";
        }
        return std::string(name);
    }
    std::string pathFor(const std::string& label) const {
        if (levels_.empty()) return label;
        const Level& l = levels_.back();
        return l.array ? l.path + label : l.path + "." + label;
    }
    InspectedField& add(std::string_view name, InspectedField::Kind kind, void* value) {
        InspectedField f;
        f.kind = kind;
        f.label = labelFor(name);
        f.path = pathFor(f.label);
        f.depth = static_cast<int>(levels_.size());
        f.value = value;
        lastPath_ = f.path;
        fields.push_back(std::move(f));
        return fields.back();
    }
    // The record or array just added becomes the parent of what follows.
    void enter(std::string_view) { levels_.push_back({lastPath_, false, 0}); }
    void leave() {
        if (!levels_.empty()) levels_.pop_back();
    }

    std::vector<Level> levels_;
    std::string lastPath_;
};

template <class T>
bool assign(Component& component, std::string_view path, InspectedField::Kind kind, T value) {
    for (InspectedField& f : inspectFields(component)) {
        if (f.path != path) continue;
        if (f.kind != kind || !f.value) return false;
        *static_cast<T*>(f.value) = value;
        fieldEdited(component);
        return true;
    }
    return false;
}

}  // namespace

std::vector<InspectedField> inspectFields(Component& component) {
    PathVisitor visitor;
    component.fields(visitor);
    return std::move(visitor.fields);
}

bool editField(Component& component, std::string_view path, float value) {
    return assign(component, path, InspectedField::Kind::Float, value);
}
bool editField(Component& component, std::string_view path, int value) {
    return assign(component, path, InspectedField::Kind::Int, value);
}
bool editField(Component& component, std::string_view path, bool value) {
    return assign(component, path, InspectedField::Kind::Bool, value);
}
bool editField(Component& component, std::string_view path, Vector3 value) {
    return assign(component, path, InspectedField::Kind::Vector3, value);
}

void fieldEdited(Component& component) { component.world().validate(component); }

std::string componentName(const Component& component) {
    if (std::string_view name = component.typeName(); !name.empty()) return std::string(name);
    if (const auto* entry = ComponentRegistry::global().find(std::type_index(typeid(component)))) {
        return entry->name;
    }
    return typeid(component).name();
}

}  // namespace lurk::app
