#pragma once

// Designer fields. Each component lists its fields once, in `fields(FieldVisitor&)`:
//
//   void fields(FieldVisitor& v) override {
//       v("viewRadius", viewRadius);          // float, int, bool, string, math values
//       v("behavior", behavior);              // enums, as their integer value
//       v("configuration", configuration);   // records that have their own fields(v)
//       v("points", points);                  // std::vector of any of these
//       v("target", target);                  // Ref<GameObject>, Ref<SomeComponent>
//       v("clip", clip);                      // std::shared_ptr<SomeAsset>
//   }
//
// The scene loader reads values into them, the validation hook and tests read them out, and the
// animator writes animated values through the same list. There is no second list anywhere.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/scene/object.h"

namespace lurk::engine {

class FieldVisitor;

template <class T>
concept FieldRecord = requires(T& t, FieldVisitor& v) { t.fields(v); };

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    virtual void field(std::string_view name, float& value) = 0;
    virtual void field(std::string_view name, int& value) = 0;
    virtual void field(std::string_view name, bool& value) = 0;
    virtual void field(std::string_view name, std::string& value) = 0;
    virtual void field(std::string_view name, Vector2& value) = 0;
    virtual void field(std::string_view name, Vector3& value) = 0;
    virtual void field(std::string_view name, Vector4& value) = 0;
    virtual void field(std::string_view name, Quaternion& value) = 0;
    virtual void field(std::string_view name, Color& value) = 0;
    virtual void field(std::string_view name, Rect& value) = 0;
    // An object or component reference; `type` is the referenced class (GameObject, a component
    // class, or Object for any).
    virtual void reference(std::string_view name, ObjectId& id, std::type_index type) = 0;
    // An asset held by shared pointer; `type` is the asset class.
    virtual void asset(std::string_view name, std::shared_ptr<void>& asset,
                       std::type_index type) = 0;
    // A nested record: beginRecord returns false to skip it (e.g. absent from a file).
    virtual bool beginRecord(std::string_view name) = 0;
    virtual void endRecord() = 0;
    // An array: returns the element count the visitor wants (a reader returns the count it has,
    // others return `currentSize`). Elements are then visited with empty names.
    virtual std::size_t beginArray(std::string_view name, std::size_t currentSize) = 0;
    virtual void endArray() = 0;

    template <class T>
    void operator()(std::string_view name, T& value) {
        if constexpr (std::is_enum_v<T>) {
            int raw = static_cast<int>(value);
            field(name, raw);
            value = static_cast<T>(raw);
        } else if constexpr (requires { field(name, value); }) {
            field(name, value);
        } else if constexpr (FieldRecord<T>) {
            if (beginRecord(name)) {
                value.fields(*this);
                endRecord();
            }
        } else {
            visitSpecial(name, value);
        }
    }

private:
    template <class T>
    void visitSpecial(std::string_view name, Ref<T>& ref) {
        ObjectId id = ref.id();
        reference(name, id, std::type_index(typeid(T)));
        ref = Ref<T>::fromId(id);
    }
    template <class T>
    void visitSpecial(std::string_view name, std::shared_ptr<T>& value) {
        std::shared_ptr<void> holder = value;
        asset(name, holder, std::type_index(typeid(T)));
        value = std::static_pointer_cast<T>(holder);
    }
    template <class T>
    void visitSpecial(std::string_view name, std::vector<T>& values) {
        std::size_t n = beginArray(name, values.size());
        values.resize(n);
        for (auto& element : values) (*this)(std::string_view{}, element);
        endArray();
    }
};

// A visitor that ignores everything; derive from it to handle only some kinds.
class FieldVisitorBase : public FieldVisitor {
public:
    void field(std::string_view, float&) override {}
    void field(std::string_view, int&) override {}
    void field(std::string_view, bool&) override {}
    void field(std::string_view, std::string&) override {}
    void field(std::string_view, Vector2&) override {}
    void field(std::string_view, Vector3&) override {}
    void field(std::string_view, Vector4&) override {}
    void field(std::string_view, Quaternion&) override {}
    void field(std::string_view, Color&) override {}
    void field(std::string_view, Rect&) override {}
    void reference(std::string_view, ObjectId&, std::type_index) override {}
    void asset(std::string_view, std::shared_ptr<void>&, std::type_index) override {}
    bool beginRecord(std::string_view) override { return true; }
    void endRecord() override {}
    std::size_t beginArray(std::string_view, std::size_t currentSize) override {
        return currentSize;
    }
    void endArray() override {}
};

// Finds one float field by dotted path ("configuration.viewRadius"); nullptr when absent.
// Used by the animator and by tests.
template <class Fields>
float* findFloatField(Fields& fields, std::string_view path);

namespace detail {
class FloatFieldFinder final : public FieldVisitorBase {
public:
    explicit FloatFieldFinder(std::string_view path) : path_(path) {}
    void field(std::string_view name, float& value) override {
        if (!found_ && joined(name) == path_) found_ = &value;
    }
    bool beginRecord(std::string_view name) override {
        prefix_.push_back(std::string(name));
        return true;
    }
    void endRecord() override { prefix_.pop_back(); }
    // Array elements have no dotted path: walk past them without touching their size.
    std::size_t beginArray(std::string_view name, std::size_t currentSize) override {
        prefix_.push_back(std::string(name) + "[]");
        return currentSize;
    }
    void endArray() override { prefix_.pop_back(); }
    float* found() const { return found_; }

private:
    std::string joined(std::string_view name) const {
        std::string s;
        for (const auto& p : prefix_) {
            s += p;
            s += '.';
        }
        s += name;
        return s;
    }
    std::string_view path_;
    std::vector<std::string> prefix_;
    float* found_ = nullptr;
};
}  // namespace detail

template <class Fields>
float* findFloatField(Fields& fields, std::string_view path) {
    detail::FloatFieldFinder finder(path);
    fields.fields(finder);
    return finder.found();
}

}  // namespace lurk::engine
