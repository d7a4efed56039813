#include "engine/scene/object.h"

#include <vector>

namespace lurk::engine {

namespace {

// The process-wide slot table. Everything runs on the main thread, as the frame loop does.
struct Slot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
};

struct Registry {
    std::vector<Slot> slots{Slot{}};  // slot 0 stays empty: a zero id means none
    std::vector<std::uint32_t> free;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

Object::Object() {
    auto& r = registry();
    std::uint32_t index;
    if (!r.free.empty()) {
        index = r.free.back();
        r.free.pop_back();
    } else {
        index = static_cast<std::uint32_t>(r.slots.size());
        r.slots.push_back({});
    }
    r.slots[index].object = this;
    id_ = {index, r.slots[index].generation};
}

Object::~Object() {
    auto& r = registry();
    Slot& slot = r.slots[id_.index];
    slot.object = nullptr;
    ++slot.generation;
    r.free.push_back(id_.index);
}

void Object::destroy() {
    if (destroying_) return;
    requestDestroy();
}

Object* Object::resolve(ObjectId id) {
    if (id.index == 0) return nullptr;
    auto& r = registry();
    if (id.index >= r.slots.size()) return nullptr;
    const Slot& slot = r.slots[id.index];
    return slot.generation == id.generation ? slot.object : nullptr;
}

}  // namespace lurk::engine
