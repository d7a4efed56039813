/*
 * Turns JSON scene text into a checked plan, then builds world objects from that plan in small
 * steps. SceneFile::parse() runs Checker, which fills SceneData with object plans, reference
 * targets and loaded assets, or stops at the first problem with a message. SceneBuilder walks the
 * plans twice, first creating inactive objects with their components, then setting parents and
 * fields; activate() finishes both passes and switches the objects on. Checking and building read
 * fields through the same JsonFieldReader and differ only in the ValueResolver behind it.
 */
#include "engine/scene/scene_file.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <typeindex>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/scene/assets.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/fields.h"
#include "engine/scene/world.h"

namespace lurk::engine {

using json = nlohmann::json;

namespace detail {

// What a reference in the file points at: an object of the file, or one of its components.
struct ReferenceTarget {
    // Index into SceneData::objects, which is also the index into the builder's objects_ and
    // components_.
    int object = -1;
    int component = -1;  // -1: the object itself
};

// One entry of an object's "components" array. Plans keep the order of the file, so a component's
// position here is also its position in the builder's list for that object.
struct ComponentPlan {
    // Points into the registry given to parse() and is used again when building, so the registry
    // has to outlive the scene file.
    const ComponentRegistry::Entry* entry = nullptr;
    bool enabled = true;
    const json* fields = nullptr;  // null: every field keeps its default
};

// The initial values are what an object gets for keys that the file leaves out: with only a name
// given, it is an active root object on layer 0 with unit scale.
struct ObjectPlan {
    std::string name = "GameObject";
    std::string id;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();
    // Index of the parent in SceneData::objects, or -1 for a root object. An index rather than a
    // pointer, since the parent may come later in the file.
    int parent = -1;
    std::vector<ComponentPlan> components;
};

// ComponentPlan::fields and the keys of `references` and `assets` are addresses of values inside
// `document`. Changing or replacing the document after the check would leave those pointers
// dangling and the lookups without a match.
struct SceneData {
    std::string label;
    json document;
    std::vector<ObjectPlan> objects;
    // Ids are unique within a file; a second use is refused while reading. Names are not, so each
    // name below lists every object that carries it, in file order.
    std::map<std::string, int, std::less<>> ids;
    std::map<std::string, std::vector<int>, std::less<>> names;
    // Filled while checking, read while building. Keyed by the JSON value that names them,
    // so building finds exactly what checking found.
    std::map<const json*, ReferenceTarget> references;
    // Holding the assets here keeps them loaded for as long as the scene file lives, so building
    // never has to load anything.
    std::map<const json*, std::shared_ptr<void>> assets;
};

}  // namespace detail

namespace {

using detail::ReferenceTarget;
using detail::SceneData;

std::string inQuotes(std::string_view text) {
    return "\"" + printable(text) + "\"";
}

// The article is part of the text because callers append it to "got ".
std::string kindOf(const json& j) {
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_boolean()) return "a boolean";
    if (j.is_array()) return "an array";
    if (j.is_object()) return "an object";
    return "null";
}

bool readNumber(const json& j, double& out) {
    if (!j.is_number()) return false;
    out = j.get<double>();
    return true;
}

// A finite number that fits a 32-bit float.
std::string readFloat(const json& j, float& out) {
    double d = 0.0;
    if (!readNumber(j, d)) return "expects a number, got " + kindOf(j);
    // Tested as a double, before narrowing: converting a value beyond the float range would be
    // undefined. For example 1e39 is refused, as FLT_MAX is about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) {
        return "the number is outside the range of a 32-bit float";
    }
    out = static_cast<float>(d);
    return {};
}

std::string readInt(const json& j, int& out) {
    constexpr auto lo = static_cast<double>(std::numeric_limits<int>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<int>::max());
    // The JSON library also reports unsigned numbers as integers, so this test has to come first.
    // Read as a signed 64-bit value, 18446744073709551615 would turn into -1 and pass the range
    // check below.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            return "the number is outside the range of a 32-bit integer";
        }
        out = static_cast<int>(u);
        return {};
    }
    if (j.is_number_integer()) {
        const auto i = j.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
            return "the number is outside the range of a 32-bit integer";
        }
        out = static_cast<int>(i);
        return {};
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // A number written with a fraction or exponent is accepted when its value is whole: 3.0
        // gives 3 and 2e3 gives 2000, while 3.5 is refused.
        if (!std::isfinite(d) || d != std::floor(d)) return "expects a whole number";
        // Both limits are exact as doubles, so this comparison guards the cast below, which is
        // undefined for values outside the range of int.
        if (d < lo || d > hi) return "the number is outside the range of a 32-bit integer";
        out = static_cast<int>(d);
        return {};
    }
    return "expects a whole number, got " + kindOf(j);
}

// An array of exactly `count` floats (or, when `optionalLast`, count - 1 with the last left).
std::string readFloats(const json& j, float* out, std::size_t count, const char* shape,
                       bool optionalLast = false) {
    // With count 4 and `optionalLast`, arrays of 4 and of 3 elements pass. In the short form
    // out[3] is not written, so the caller must have put its default there.
    const bool sizeOk =
        j.is_array() && (j.size() == count || (optionalLast && j.size() + 1 == count));
    if (!sizeOk)
        return std::string("expects ") + shape + ", got " + kindOf(j) +
               (j.is_array() ? " of " + std::to_string(j.size()) : "");
    for (std::size_t i = 0; i < j.size(); ++i) {
        // Elements before a bad one have already been written when this returns an error. Callers
        // therefore read into a local array and copy it over only on success.
        if (std::string e = readFloat(j[i], out[i]); !e.empty()) {
            return "element " + std::to_string(i) + " of " + shape + ": " + e;
        }
    }
    return {};
}

std::string readVector3(const json& j, Vector3& v) {
    // Read through a copy, so `v` keeps its old value when any element is wrong.
    float f[3] = {v.x, v.y, v.z};
    if (std::string e = readFloats(j, f, 3, "[x, y, z]"); !e.empty()) return e;
    v = {f[0], f[1], f[2]};
    return {};
}

// Euler angles in degrees [pitch, yaw, roll], or a quaternion [x, y, z, w].
std::string readRotation(const json& j, Quaternion& q) {
    // The element count alone picks the form. Anything that is not an array of three falls through
    // to the quaternion reader, whose message names both forms.
    if (j.is_array() && j.size() == 3) {
        Vector3 euler;
        if (std::string e = readVector3(j, euler); !e.empty()) return e;
        q = Quaternion::euler(euler);
        return {};
    }
    float f[4] = {};
    if (std::string e = readFloats(j, f, 4, "[x, y, z, w] or Euler degrees [x, y, z]");
        !e.empty()) {
        return e;
    }
    const float lengthSquared = f[0] * f[0] + f[1] * f[1] + f[2] * f[2] + f[3] * f[3];
    // Finite elements can still overflow when squared: [1e20, 0, 0, 0] gives infinity, hence the
    // second test. The negated comparison also refuses NaN. A length other than 1 is fine, since
    // the result is normalized: [0, 0, 0, 2] has length squared 4 and becomes [0, 0, 0, 1].
    if (!(lengthSquared > 1e-12f) || !std::isfinite(lengthSquared)) {
        return "a rotation quaternion needs a non-zero, finite length";
    }
    q = Quaternion(f[0], f[1], f[2], f[3]).normalized();
    return {};
}

// Finds an object of the file by id, else by name (which must then be unique).
std::string findObject(const SceneData& d, const json& key, int& out) {
    if (!key.is_string()) return "expects an object's id or name, got " + kindOf(key);
    const auto& text = key.get_ref<const std::string&>();
    // Ids win over names. If one object has the id "Door" and two others are named "Door", the
    // text "Door" means the first and is not ambiguous.
    if (auto it = d.ids.find(text); it != d.ids.end()) {
        out = it->second;
        return {};
    }
    auto it = d.names.find(text);
    if (it == d.names.end())
        return "no object with the id or name " + inQuotes(text) + " in this file";
    if (it->second.size() > 1) {
        return std::to_string(it->second.size()) + " objects are named " + inQuotes(text) +
               "; give the one meant an \"id\" and refer to it by that";
    }
    out = it->second.front();
    return {};
}

// A field of type GameObject accepts objects only. One of type Object accepts an object or any
// component.
const std::type_index kGameObjectType{typeid(GameObject)};
const std::type_index kObjectType{typeid(Object)};

// What a reference value points at, checked against the class of the field that holds it.
// Forms: "Name" (the object, or for a component field its first component that fits) and
// {"object": "Name", "component": "Type", "index": n} (the n-th component of that type).
std::string resolveReference(const SceneData& d, const ComponentRegistry& registry,
                             const json& value, std::type_index type, ReferenceTarget& out) {
    const bool wantsObject = type == kGameObjectType;
    const bool wantsAny = type == kObjectType;
    // Settles first that the field's class could hold anything from a file, so that a mistake in
    // the component's code is not reported as a mistake in the reference.
    if (!wantsObject && !wantsAny && !registry.anyIsA(type)) {
        return "the field's class is neither GameObject nor a registered component class";
    }
    // The short form is the key itself; the long form replaces this with its "object" value. From
    // findObject() on, both take the same path.
    const json* objectKey = &value;
    const json* componentName = nullptr;
    int index = 0;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() != "object" && it.key() != "component" && it.key() != "index") {
                return "unknown key " + inQuotes(it.key()) +
                       " in a reference (keys: \"object\", \"component\", \"index\")";
            }
        }
        auto o = value.find("object");
        if (o == value.end()) return "a reference object needs an \"object\" key";
        objectKey = &*o;
        if (auto c = value.find("component"); c != value.end()) {
            if (!c->is_string()) return "\"component\" expects a component type name";
            componentName = &*c;
        }
        if (auto n = value.find("index"); n != value.end()) {
            if (!componentName) return "\"index\" needs a \"component\"";
            // A missing "index" leaves 0, the first component of the named type.
            if (std::string e = readInt(*n, index); !e.empty() || index < 0) {
                return "\"index\" expects a whole number from 0";
            }
        }
    } else if (!value.is_string()) {
        return "expects an object's id or name, {\"object\": ..., \"component\": ...} or null, "
               "got " +
               kindOf(value);
    }
    if (componentName && wantsObject) {
        return "this field holds a scene object, not a component: write the object's id or name";
    }
    int object = -1;
    if (std::string e = findObject(d, *objectKey, object); !e.empty()) return e;
    const auto& plan = d.objects[static_cast<std::size_t>(object)];
    // The object is stored before the component is known, so on an error `out` may be half filled.
    // It counts only when the returned text is empty.
    out = {object, -1};
    if (!componentName) {
        // An Object field given without "component" refers to the scene object itself, not to one
        // of its components.
        if (wantsObject || wantsAny) return {};
        for (std::size_t k = 0; k < plan.components.size(); ++k) {
            // Takes the first fit in file order and counts derived classes, so adding a fitting
            // component earlier in the list changes what the short form refers to.
            if (plan.components[k].entry->isA(type)) {
                out.component = static_cast<int>(k);
                return {};
            }
        }
        return "object " + inQuotes(plan.name) + " has no component that this field can hold";
    }
    const auto& typeName = componentName->get_ref<const std::string&>();
    const ComponentRegistry::Entry* named = registry.find(typeName);
    if (!named) return "no component type " + inQuotes(typeName) + " is registered";
    if (!named->isA(type)) return "a " + inQuotes(typeName) + " cannot be held by this field";
    int seen = 0;
    for (std::size_t k = 0; k < plan.components.size(); ++k) {
        // Compares exact types, unlike the short form above: a component of a derived class is not
        // counted for the "index" of its base.
        if (plan.components[k].entry->type != named->type) continue;
        // With components Light, Door, Light and index 1, the first Light compares 0 and raises
        // `seen` to 1, Door is skipped, and the second Light matches, giving component 2. If
        // nothing matches, `seen` ends as the number of components of that type, which the message
        // reports.
        if (seen++ == index) {
            out.component = static_cast<int>(k);
            return {};
        }
    }
    return "object " + inQuotes(plan.name) + " has " +
           (seen == 0 ? "no " + inQuotes(typeName) + " component"
                      : "only " + std::to_string(seen) + " " + inQuotes(typeName) +
                            " component(s); index " + std::to_string(index) + " is past them");
}

// How the field reader turns reference and asset values into handles: while checking, it
// resolves them against the file and loads assets; while building, it maps them to what was
// created.
class ValueResolver {
public:
    virtual ~ValueResolver() = default;
    virtual std::string reference(const json& value, std::type_index type, ObjectId& id) = 0;
    virtual std::string asset(const json& value, std::type_index type,
                              std::shared_ptr<void>& asset) = 0;
};

// Reads designer fields from a JSON object through a component's fields() list. Fields absent
// from the file keep their defaults; keys that no field has are errors. The first error stops
// all further reading.
class JsonFieldReader final : public FieldVisitor {
public:
    JsonFieldReader(const json& fields, ValueResolver& resolver) : resolver_(resolver) {
        // The root frame has an empty path, so top-level fields are named without a leading dot.
        // It stays on the stack for the reader's whole life, which lets take() use frames_.back()
        // without a test.
        frames_.push_back(Frame(&fields, {}));
    }

    // Call after fields(): reports keys of the top level that no field read.
    void finish() {
        // Skipped after an error: reading stopped early then, and fields that were simply never
        // reached would look unknown.
        if (!failed()) checkUnread(frames_.front());
    }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& errorField() const { return errorField_; }

    void field(std::string_view name, float& value) override {
        // A refused value leaves the field untouched, because the read functions assign only once
        // everything has passed.
        if (const json* j = take(name)) report(readFloat(*j, value));
    }
    void field(std::string_view name, int& value) override {
        if (const json* j = take(name)) report(readInt(*j, value));
    }
    void field(std::string_view name, bool& value) override {
        const json* j = take(name);
        if (!j) return;
        if (!j->is_boolean()) {
            report("expects true or false, got " + kindOf(*j));
            return;
        }
        value = j->get<bool>();
    }
    void field(std::string_view name, std::string& value) override {
        const json* j = take(name);
        if (!j) return;
        if (!j->is_string()) {
            report("expects a string, got " + kindOf(*j));
            return;
        }
        value = j->get<std::string>();
    }
    void field(std::string_view name, Vector2& value) override {
        const json* j = take(name);
        if (!j) return;
        float f[2] = {};
        if (report(readFloats(*j, f, 2, "[x, y]"))) value = {f[0], f[1]};
    }
    void field(std::string_view name, Vector3& value) override {
        if (const json* j = take(name)) report(readVector3(*j, value));
    }
    void field(std::string_view name, Vector4& value) override {
        const json* j = take(name);
        if (!j) return;
        float f[4] = {};
        if (report(readFloats(*j, f, 4, "[x, y, z, w]"))) value = {f[0], f[1], f[2], f[3]};
    }
    void field(std::string_view name, Quaternion& value) override {
        if (const json* j = take(name)) report(readRotation(*j, value));
    }
    void field(std::string_view name, Color& value) override {
        const json* j = take(name);
        if (!j) return;
        // Alpha starts at 1, so [0.2, 0.4, 0.6] reads as an opaque color. The `true` below is what
        // allows the three-element form.
        float f[4] = {0, 0, 0, 1};
        if (report(readFloats(*j, f, 4, "[r, g, b, a] or [r, g, b]", true))) {
            value = {f[0], f[1], f[2], f[3]};
        }
    }
    void field(std::string_view name, Rect& value) override {
        const json* j = take(name);
        if (!j) return;
        float f[4] = {};
        if (report(readFloats(*j, f, 4, "[x, y, width, height]"))) {
            value = {f[0], f[1], f[2], f[3]};
        }
    }
    void reference(std::string_view name, ObjectId& id, std::type_index type) override {
        const json* j = take(name);
        if (!j) return;
        // An explicit null clears the handle, whereas a key that is absent leaves whatever the
        // component set by default. Assets below follow the same rule.
        if (j->is_null()) {
            id = {};
            return;
        }
        report(resolver_.reference(*j, type, id));
    }
    void asset(std::string_view name, std::shared_ptr<void>& value, std::type_index type) override {
        const json* j = take(name);
        if (!j) return;
        if (j->is_null()) {
            value.reset();
            return;
        }
        // The resolvers get strings only; CheckingResolver::asset() takes the text out without
        // testing the type again.
        if (!j->is_string()) {
            report("expects an asset name, got " + kindOf(*j));
            return;
        }
        report(resolver_.asset(*j, type, value));
    }
    bool beginRecord(std::string_view name) override {
        const json* j = take(name);
        // On false no frame has been pushed, so endRecord() may be called only after beginRecord()
        // returned true. Arrays differ: beginArray() pushes a frame in every case and always needs
        // its endArray().
        if (!j) return false;
        if (!j->is_object()) {
            report("expects an object of fields, got " + kindOf(*j));
            return false;
        }
        frames_.push_back(Frame(j, current_));
        return true;
    }
    void endRecord() override {
        // Each record checks its own keys when it closes; checkUnread() does not descend into
        // nested values.
        if (!failed()) checkUnread(frames_.back());
        frames_.pop_back();
    }
    std::size_t beginArray(std::string_view name, std::size_t currentSize) override {
        const json* j = take(name);
        if (j && !j->is_array()) {
            report("expects an array, got " + kindOf(*j));
            // Treated like an absent array from here on: the frame is still pushed, so the
            // caller's endArray() has one to pop.
            j = nullptr;
        }
        // An absent array keeps its elements; its frame reads nothing for them.
        frames_.push_back(Frame(j, current_));
        // The caller is expected to visit this many elements. The file's length replaces the
        // default length, so an empty array in the file yields zero elements.
        return j ? j->size() : currentSize;
    }
    void endArray() override { frames_.pop_back(); }

private:
    // One open object or array. `next` is used only for arrays and `read` only for objects.
    struct Frame {
        Frame(const json* n, std::string p) : node(n), path(std::move(p)) {}
        const json* node;  // an object, an array, or null for "read nothing"
        std::string path;
        std::size_t next = 0;
        // Views of the document's own keys rather than of the names passed in, so they stay valid
        // however short-lived a caller's name is.
        std::vector<std::string_view> read;
    };

    // The value for the next field, or nullptr when absent (or after an error). Sets current_
    // to the field's path for messages.
    const json* take(std::string_view name) {
        // After the first error every later field reads as absent. This is how reading stops
        // although fields() itself runs on to its end.
        if (failed()) return nullptr;
        Frame& f = frames_.back();
        if (!f.node) return nullptr;
        // Array elements are matched by position and the name is ignored. Each call moves on by
        // one, so the fields must be visited in element order.
        if (f.node->is_array()) {
            if (f.next >= f.node->size()) return nullptr;
            current_ = f.path + "[" + std::to_string(f.next) + "]";
            return &(*f.node)[f.next++];
        }
        auto it = f.node->find(std::string(name));
        if (it == f.node->end()) return nullptr;
        f.read.push_back(it.key());
        // Paths grow with the frames. For a record in an array, "points" opens the array, its
        // third element sets "points[2]", beginRecord() stores that as its frame's path, and the
        // field "speed" in it becomes "points[2].speed".
        current_ = f.path.empty() ? std::string(name) : f.path + "." + std::string(name);
        return &*it;
    }

    void checkUnread(const Frame& f) {
        // Arrays and absent nodes have no keys to check.
        if (!f.node || !f.node->is_object()) return;
        for (auto it = f.node->begin(); it != f.node->end(); ++it) {
            bool read = false;
            for (auto r : f.read) read = read || r == it.key();
            if (!read) {
                current_ = f.path.empty() ? it.key() : f.path + "." + it.key();
                report("unknown field (the component has no field of that name)");
                return;
            }
        }
    }

    // Records the first error; returns whether `error` was empty.
    bool report(std::string error) {
        if (error.empty()) return true;
        if (!failed()) {
            error_ = std::move(error);
            // Copied now, because current_ is overwritten whenever another value is taken.
            errorField_ = current_;
        }
        return false;
    }

    ValueResolver& resolver_;
    std::vector<Frame> frames_;
    std::string current_;
    std::string error_;
    std::string errorField_;
};

// Checking: references are resolved against the file, assets loaded.
class CheckingResolver final : public ValueResolver {
public:
    CheckingResolver(SceneData& d, const ComponentRegistry& registry, AssetRegistry& assets)
        : d_(d), registry_(registry), assets_(assets) {}

    std::string reference(const json& value, std::type_index type, ObjectId& id) override {
        ReferenceTarget target;
        std::string e = resolveReference(d_, registry_, value, type, target);
        // Stored under the address of the JSON value. BuildingResolver is later handed the same
        // value from the same document and finds the target without repeating the search or its
        // checks.
        if (e.empty()) d_.references[&value] = target;
        // The component being checked belongs to no scene: it holds no handle.
        id = {};
        return e;
    }
    std::string asset(const json& value, std::type_index type,
                      std::shared_ptr<void>& asset) override {
        std::string why;
        auto loaded = assets_.tryLoad(type, value.get_ref<const std::string&>(), &why);
        if (!loaded) return why;
        // Kept in SceneData as well as in the component, because the component being checked is
        // thrown away afterwards.
        d_.assets[&value] = loaded;
        asset = std::move(loaded);
        return {};
    }

private:
    SceneData& d_;
    const ComponentRegistry& registry_;
    AssetRegistry& assets_;
};

// Building: what checking found, mapped to the created objects.
class BuildingResolver final : public ValueResolver {
public:
    // Holds references to the builder's own lists, so it sees the objects as they stand when a
    // field is read. It is used in the second pass only, when every object has been created.
    BuildingResolver(const SceneData& d, const std::vector<Ref<GameObject>>& objects,
                     const std::vector<std::vector<Ref<Component>>>& components)
        : d_(d), objects_(objects), components_(components) {}

    std::string reference(const json& value, std::type_index, ObjectId& id) override {
        id = {};
        auto it = d_.references.find(&value);
        // A value without a recorded target reads as no reference instead of an error.
        if (it == d_.references.end()) return {};
        const auto o = static_cast<std::size_t>(it->second.object);
        if (it->second.component < 0) {
            id = objects_[o].id();
        } else {
            id = components_[o][static_cast<std::size_t>(it->second.component)].id();
        }
        // A target destroyed since it was created reads as absent.
        if (!Object::resolve(id)) id = {};
        return {};
    }
    std::string asset(const json& value, std::type_index, std::shared_ptr<void>& asset) override {
        auto it = d_.assets.find(&value);
        asset = it == d_.assets.end() ? nullptr : it->second;
        return {};
    }

private:
    const SceneData& d_;
    const std::vector<Ref<GameObject>>& objects_;
    const std::vector<std::vector<Ref<Component>>>& components_;
};

// Parses and checks a whole file into SceneData; the first problem becomes the error.
class Checker {
public:
    Checker(SceneData& d, const ComponentRegistry& registry, AssetRegistry& assets)
        : d_(d), registry_(registry), assets_(assets) {}

    // Returns an empty string on success. The order of the steps matters: each relies on what the
    // earlier ones stored, and a failed step ends the run, leaving SceneData partly filled.
    std::string run(std::string_view text) {
        try {
            d_.document = json::parse(text.begin(), text.end(), nullptr, true, true);
        } catch (const json::exception& e) {
            std::string what = e.what();
            // "[json.exception.parse_error.101] parse error at line 3, ..." → from "parse error".
            if (auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
            return prefix() + "not valid JSON: " + printable(what, 300);
        }
        const json& root = d_.document;
        // The tests run left to right: indexing a const JSON object with a missing key is not
        // allowed, so contains() has to come before root["objects"].
        if (!root.is_object() || !root.contains("objects") || !root["objects"].is_array()) {
            return prefix() + "a scene file is a JSON object with an \"objects\" array";
        }
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (it.key() != "objects") {
                return prefix() + "unknown key " + inQuotes(it.key()) +
                       " (a scene file has only "
                       "\"objects\")";
            }
        }
        const json& objects = root["objects"];
        // Sized once, up front. Plan i belongs to objects[i] of the file, and the list does not
        // grow later, so references to plans stay valid through all the steps.
        d_.objects.resize(objects.size());
        // Names and ids first: parents and references may point forward in the file.
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (std::string e = readIdentity(i, objects[i]); !e.empty()) return e;
        }
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (std::string e = readObject(i, objects[i]); !e.empty()) return e;
        }
        // Runs once all parents are known, since a loop may pass through objects anywhere in the
        // file.
        if (std::string e = checkParentCycles(); !e.empty()) return e;
        // Fields come last because a reference may name a component of a later object, so every
        // component list has to be complete before the first reference is resolved.
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (std::string e = checkFields(i); !e.empty()) return e;
        }
        return {};
    }

private:
    std::string prefix() const { return "Scene file " + inQuotes(d_.label) + ": "; }
    std::string where(std::size_t i) const {
        return prefix() + "object " + inQuotes(d_.objects[i].name) + " (objects[" +
               std::to_string(i) + "])";
    }
    std::string fieldError(std::size_t i, std::string_view field, const std::string& e) const {
        return where(i) + ", field " + inQuotes(field) + ": " + e;
    }

    std::string readIdentity(std::size_t i, const json& j) {
        auto& plan = d_.objects[i];
        // The message uses the index alone, because the object's name has not been read at this
        // point.
        if (!j.is_object()) {
            return prefix() + "objects[" + std::to_string(i) + "] expects an object, got " +
                   kindOf(j);
        }
        if (auto n = j.find("name"); n != j.end()) {
            if (!n->is_string()) {
                return prefix() + "objects[" + std::to_string(i) +
                       "], field \"name\": expects a string, got " + kindOf(*n);
            }
            plan.name = n->get<std::string>();
        }
        // An object without a name is entered under the default "GameObject", so two unnamed
        // objects make that name ambiguous for references.
        d_.names[plan.name].push_back(static_cast<int>(i));
        if (auto n = j.find("id"); n != j.end()) {
            if (!n->is_string() || n->get_ref<const std::string&>().empty()) {
                return fieldError(i, "id", "expects a non-empty string");
            }
            plan.id = n->get<std::string>();
            // emplace() leaves an existing entry alone and reports false, which is how a duplicate
            // id shows up.
            if (!d_.ids.emplace(plan.id, static_cast<int>(i)).second) {
                return fieldError(
                    i, "id", "the id " + inQuotes(plan.id) + " is already used by another object");
            }
        }
        return {};
    }

    std::string readObject(std::size_t i, const json& j) {
        auto& plan = d_.objects[i];
        // The JSON library keeps keys sorted, not in file order. When an object has several
        // mistakes, the one reported is the first by key name.
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            const json& v = it.value();
            std::string e;
            if (key == "name" || key == "id") {
                continue;
            } else if (key == "tag") {
                if (!v.is_string())
                    e = "expects a string, got " + kindOf(v);
                else
                    plan.tag = v.get<std::string>();
            } else if (key == "layer") {
                e = readInt(v, plan.layer);
                // GameObject::setLayer() would merely log and keep the old layer; refusing it here
                // stops a bad file before any object exists.
                if (e.empty() && (plan.layer < 0 || plan.layer >= GameObject::kLayerCount)) {
                    e = "expects a layer from 0 to 31, got " + std::to_string(plan.layer);
                }
            } else if (key == "active") {
                if (!v.is_boolean())
                    e = "expects true or false, got " + kindOf(v);
                else
                    plan.active = v.get<bool>();
            } else if (key == "parent") {
                // null is accepted and means the same as no "parent" key: the index stays -1 and
                // the object is a root.
                if (!v.is_null()) e = findObject(d_, v, plan.parent);
                if (e.empty() && plan.parent == static_cast<int>(i)) {
                    e = "an object cannot be its own parent";
                }
            } else if (key == "transform") {
                std::string field;
                e = readTransform(v, plan, field);
                // Returned directly, as the field here is the longer path such as
                // "transform.scale" instead of just the key. readComponents() goes further and
                // returns a complete message.
                if (!e.empty()) return fieldError(i, field, e);
            } else if (key == "components") {
                if (std::string ce = readComponents(i, v); !ce.empty()) return ce;
            } else {
                e = "unknown key (objects have \"name\", \"id\", \"tag\", \"layer\", \"active\", "
                    "\"parent\", \"transform\" and \"components\")";
            }
            if (!e.empty()) return fieldError(i, key, e);
        }
        return {};
    }

    std::string readTransform(const json& v, detail::ObjectPlan& plan, std::string& field) {
        // Names the whole transform until a key is reached, then follows the loop, so on return it
        // tells the caller which part the error belongs to.
        field = "transform";
        if (!v.is_object()) return "expects an object, got " + kindOf(v);
        for (auto it = v.begin(); it != v.end(); ++it) {
            field = "transform." + it.key();
            std::string e;
            if (it.key() == "position") {
                e = readVector3(it.value(), plan.position);
            } else if (it.key() == "rotation") {
                e = readRotation(it.value(), plan.rotation);
            } else if (it.key() == "scale") {
                e = readVector3(it.value(), plan.scale);
            } else {
                e = "unknown key (a transform has \"position\", \"rotation\" and \"scale\")";
            }
            if (!e.empty()) return e;
        }
        return {};
    }

    std::string readComponents(std::size_t i, const json& v) {
        if (!v.is_array()) return fieldError(i, "components", "expects an array, got " + kindOf(v));
        auto& plan = d_.objects[i];
        for (std::size_t k = 0; k < v.size(); ++k) {
            const json& c = v[k];
            const std::string at = "components[" + std::to_string(k) + "]";
            if (!c.is_object()) return fieldError(i, at, "expects an object, got " + kindOf(c));
            // Looked up before the loop over the keys, so that an unknown type is reported ahead
            // of mistakes in the component's other keys.
            auto type = c.find("type");
            if (type == c.end() || !type->is_string()) {
                return fieldError(i, at, "a component needs a \"type\" string");
            }
            detail::ComponentPlan cp;
            const auto& typeName = type->get_ref<const std::string&>();
            cp.entry = registry_.find(typeName);
            if (!cp.entry) {
                return fieldError(
                    i, at + ".type",
                    "unknown component type " + inQuotes(typeName) + " (not registered)");
            }
            for (auto it = c.begin(); it != c.end(); ++it) {
                if (it.key() == "type") continue;
                if (it.key() == "enabled") {
                    if (!it->is_boolean()) {
                        return fieldError(i, at + ".enabled", "expects true or false");
                    }
                    cp.enabled = it->get<bool>();
                } else if (it.key() == "fields") {
                    if (!it->is_object()) {
                        return fieldError(i, at + ".fields",
                                          "expects an object of fields, got " + kindOf(*it));
                    }
                    // Only the place is remembered. The contents are read in checkFields(), after
                    // all objects are known.
                    cp.fields = &*it;
                } else {
                    return fieldError(i, at + "." + it.key(),
                                      "unknown key (components have \"type\", \"enabled\" and "
                                      "\"fields\")");
                }
            }
            plan.components.push_back(cp);
        }
        return {};
    }

    // Follows the parent chain from each object and reports the one that finds itself on its own
    // chain. With A under B and B under A, starting at A goes to B, then back to A, which is the
    // error. setParent() is thus never asked to build a loop from a file.
    std::string checkParentCycles() const {
        const std::size_t n = d_.objects.size();
        for (std::size_t i = 0; i < n; ++i) {
            int p = d_.objects[i].parent;
            // A chain longer than the object count has entered a loop that this object is not
            // part of; the loop is reported at its first member.
            for (std::size_t steps = 0; p >= 0 && steps <= n; ++steps) {
                if (p == static_cast<int>(i)) {
                    return fieldError(i, "parent", "the parent chain loops back to this object");
                }
                p = d_.objects[static_cast<std::size_t>(p)].parent;
            }
        }
        return {};
    }

    // Tries the fields on a temporary component of the real class, so the class's own fields()
    // decides which names and types are valid. The lasting results are the references and assets
    // that the resolver records.
    std::string checkFields(std::size_t i) {
        auto& plan = d_.objects[i];
        CheckingResolver resolver(d_, registry_, assets_);
        for (std::size_t k = 0; k < plan.components.size(); ++k) {
            const auto& cp = plan.components[k];
            // With no "fields" object there is nothing to check, and no temporary component is
            // made.
            if (!cp.fields) continue;
            // fields() is run here on a component that was not added to a scene object, so an
            // implementation must not depend on having an owner.
            std::unique_ptr<Component> detached = cp.entry->makeDetached();
            JsonFieldReader reader(*cp.fields, resolver);
            detached->fields(reader);
            reader.finish();
            if (reader.failed()) {
                return where(i) + ", component " + inQuotes(cp.entry->name) + " (components[" +
                       std::to_string(k) + "]), field " + inQuotes(reader.errorField()) + ": " +
                       reader.error();
            }
        }
        return {};
    }

    SceneData& d_;
    const ComponentRegistry& registry_;
    AssetRegistry& assets_;
};

}  // namespace

// --- SceneFile --------------------------------------------------------------------------------

SceneFile::SceneFile() : data_(std::make_unique<detail::SceneData>()) {}
SceneFile::~SceneFile() = default;

const std::string& SceneFile::label() const {
    return data_->label;
}
std::size_t SceneFile::objectCount() const {
    return data_->objects.size();
}

SceneFileResult SceneFile::parse(std::string_view text, std::string_view label,
                                 const ComponentRegistry& components, AssetRegistry& assets) {
    std::shared_ptr<SceneFile> file(new SceneFile());
    file->data_->label = std::string(label);
    Checker checker(*file->data_, components, assets);
    SceneFileResult result;
    result.error = checker.run(text);
    // The file is handed out only when the whole check passed. Otherwise `file` stays null and the
    // partly filled data is released on return.
    if (result.error.empty()) result.file = std::move(file);
    return result;
}

SceneFileResult SceneFile::load(const Content& content, std::string_view file,
                                const ComponentRegistry& components, AssetRegistry& assets) {
    // The label is used in messages only; the path itself comes from the content folder lookup
    // below.
    const std::string label = "scenes/" + std::string(file);
    auto path = content.resolve("scenes", file, "");
    if (!path) {
        return {nullptr, "Scene file " + inQuotes(label) + ": not found in the content folder"};
    }
    auto text = Content::readText(*path);
    if (!text) return {nullptr, "Scene file " + inQuotes(label) + ": cannot be read"};
    return parse(*text, label, components, assets);
}

// --- SceneBuilder -----------------------------------------------------------------------------

SceneBuilder::SceneBuilder(World& world, std::shared_ptr<const SceneFile> file, int sceneId)
    : world_(&world), file_(std::move(file)), sceneId_(sceneId) {
    // A null file counts as a scene of zero objects: built() is true at once and activate()
    // creates nothing.
    const std::size_t n = file_ ? file_->objectCount() : 0;
    // Sized before any object exists, so entries not yet created are empty handles. abandon()
    // relies on this when it stops a half-finished build.
    objects_.resize(n);
    components_.resize(n);
}

SceneBuilder::~SceneBuilder() = default;

bool SceneBuilder::built() const {
    const std::size_t n = objects_.size();
    // Counts the two passes separately: every object must have been created and also had its
    // parent and fields applied.
    return created_ == n && applied_ == n;
}

float SceneBuilder::fraction() const {
    const std::size_t n = objects_.size();
    if (n == 0) return 1.0f;
    // Each object counts twice, once per pass. With 10 objects, all created and 5 applied, this is
    // 15 / 20 = 0.75.
    return static_cast<float>(created_ + applied_) / static_cast<float>(2 * n);
}

bool SceneBuilder::build(std::size_t budget) {
    // At least one step is done per call, so a caller that loops until this returns true makes
    // progress even with a budget of 0.
    if (budget == 0) budget = 1;
    const std::size_t n = objects_.size();
    for (; budget > 0 && !built(); --budget) {
        // All objects are created before the first is applied, so parents and references may point
        // forward. With 3 objects and a budget of 4, one call creates all three and applies the
        // first; two more steps remain.
        if (created_ < n) {
            createOne(created_++);
        } else {
            applyOne(applied_++);
        }
    }
    return built();
}

void SceneBuilder::createOne(std::size_t i) {
    const auto& plan = file_->data_->objects[i];
    GameObject& object = world_->createObject(plan.name);
    // Inactive before anything is added: no creation hook runs until activation.
    object.setActive(false);
    object.setTag(plan.tag);
    object.setLayer(plan.layer);
    object.setScene(sceneId_);
    Transform& t = object.transform();
    t.setLocalPosition(plan.position);
    t.setLocalRotation(plan.rotation);
    t.setLocalScale(plan.scale);
    // Filled in plan order, one handle per component, because reference targets name a component
    // by its position in this list.
    auto& made = components_[i];
    made.reserve(plan.components.size());
    for (const auto& cp : plan.components) {
        Component& c = cp.entry->create(object);
        // Done while the object is still inactive, so the component is already switched off when
        // activate() reaches it.
        if (!cp.enabled) c.setEnabled(false);
        made.emplace_back(&c);
    }
    // A handle, not a pointer: game code may destroy the object between two build() calls, and
    // applyOne() and activate() then see it as absent.
    objects_[i] = Ref<GameObject>(&object);
}

void SceneBuilder::applyOne(std::size_t i) {
    const auto& d = *file_->data_;
    const auto& plan = d.objects[i];
    GameObject* object = objects_[i].get();
    if (!object) return;  // destroyed by someone while the scene was being built
    if (plan.parent >= 0) {
        // If the parent has been destroyed in the meantime, the object stays at the root with the
        // local placement from the file.
        if (GameObject* parent = objects_[static_cast<std::size_t>(plan.parent)].get()) {
            // The file gives local placement: keep it under the parent.
            object->transform().setParent(&parent->transform(), false);
        }
    }
    BuildingResolver resolver(d, objects_, components_);
    for (std::size_t k = 0; k < plan.components.size(); ++k) {
        const auto& cp = plan.components[k];
        Component* c = components_[i][k].get();
        // Skips components without fields in the file and those removed since they were created.
        if (!cp.fields || !c) continue;
        // finish() is not called here: unknown keys were already refused when the file was
        // checked.
        JsonFieldReader reader(*cp.fields, resolver);
        c->fields(reader);
        // The same values passed the check; a failure here means fields() changed its list.
        if (reader.failed()) {
            Log::error("Scene file " + inQuotes(d.label) + ": object " + inQuotes(plan.name) +
                       ", component " + inQuotes(cp.entry->name) + ", field " +
                       inQuotes(reader.errorField()) + ": " + reader.error());
        }
    }
}

void SceneBuilder::activate() {
    if (activated_) return;
    // Set before any hook can run, so a hook that calls activate() again returns at once.
    activated_ = true;
    if (!file_) return;
    // Completes whatever is left. Two steps per object are enough for a full build, and the 1
    // keeps the budget above zero for an empty scene. Fields and references are therefore all set
    // before the first creation hook runs.
    build(objects_.size() * 2 + 1);
    const auto& d = *file_->data_;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        GameObject* object = objects_[i].get();
        // Runs in file order, yet a child listed before its parent does not wake early: its own
        // flag is set, but it stays inactive in the hierarchy until the parent is switched on,
        // which then refreshes it. Objects marked inactive in the file keep their creation hooks
        // pending.
        if (object && d.objects[i].active) object->setActive(true);
    }
}

void SceneBuilder::abandon() {
    for (auto& ref : objects_) {
        // The world carries out the destruction later. Handles of objects not created yet are
        // empty and are passed over.
        if (GameObject* o = ref.get()) o->destroy();
    }
    // Marks both passes as complete, so later calls to build() create nothing. built() then
    // returns true although the scene is gone.
    created_ = applied_ = objects_.size();
    activated_ = true;
}

std::vector<Ref<GameObject>> instantiateScene(World& world, std::shared_ptr<const SceneFile> file,
                                              int sceneId) {
    // The builder holds only handles and the world owns the objects, so they outlive it. A null
    // file gives an empty list, and an object destroyed by a hook during activation is still
    // listed, as a handle that reads as absent.
    SceneBuilder builder(world, std::move(file), sceneId);
    builder.activate();
    return builder.objects();
}

}  // namespace lurk::engine
