#pragma once

// Object identity. Every scene object and component has an id: a slot index plus the slot's
// generation at the time the object was made. When an object is destroyed its slot's generation
// moves on, so every handle to it reads as absent from then on, and a later object reusing the
// slot is never mistaken for it. Index 0 is never used: a zero id means "none".

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace lurk::engine {

class World;

struct ObjectId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    constexpr bool isNone() const { return index == 0; }
    constexpr bool operator==(const ObjectId&) const = default;
};

// The common base of scene objects and components: an identity and a name.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId id() const { return id_; }
    const std::string& name() const { return name_; }
    void setName(std::string_view name) { name_ = name; }

    // Marks this object for destruction at the end of the current frame step (scene objects take
    // their children and components with them). Destroying twice is harmless.
    void destroy();
    bool isDestroying() const { return destroying_; }

    // The live object behind an id, or nullptr once it is destroyed (or for a zero id).
    static Object* resolve(ObjectId id);

protected:
    virtual void requestDestroy() = 0;
    void markDestroying() { destroying_ = true; }

private:
    ObjectId id_;
    std::string name_;
    bool destroying_ = false;
};

// A typed handle: reads as absent once its object is destroyed.
template <class T>
class Ref {
public:
    constexpr Ref() = default;
    Ref(T* object) : id_(object ? object->id() : ObjectId{}) {}  // NOLINT: handles convert
    static Ref fromId(ObjectId id) {
        Ref r;
        r.id_ = id;
        return r;
    }

    // The object, or nullptr when there is none or it has been destroyed.
    T* get() const {
        if constexpr (std::is_same_v<T, Object>) {
            return Object::resolve(id_);
        } else {
            return static_cast<T*>(Object::resolve(id_));
        }
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    ObjectId id() const { return id_; }
    void reset() { id_ = {}; }

    bool operator==(const Ref& o) const { return id_ == o.id_; }
    bool operator==(const T* o) const { return get() == o; }

private:
    ObjectId id_;
};

}  // namespace lurk::engine
