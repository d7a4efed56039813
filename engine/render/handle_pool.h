#pragma once

// Slots of device resources addressed by generation-checked handles. Backends keep one pool
// per resource kind; freed slots are reused with a new generation, so an old handle misses.

#include <cstdint>
#include <vector>

#include "engine/render/render_types.h"

namespace lurk::engine {

template <typename Handle, typename T>
class HandlePool {
public:
    HandlePool() { slots_.emplace_back(); }  // slot 0 is "none"

    Handle add(T value) {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        Slot& slot = slots_[index];
        slot.value = std::move(value);
        slot.live = true;
        Handle h;
        h.index = index;
        h.generation = slot.generation;
        return h;
    }

    T* get(Handle h) {
        if (h.index == 0 || h.index >= slots_.size()) return nullptr;
        Slot& slot = slots_[h.index];
        return slot.live && slot.generation == h.generation ? &slot.value : nullptr;
    }

    bool remove(Handle h) {
        if (!get(h)) return false;
        Slot& slot = slots_[h.index];
        slot.live = false;
        slot.value = T{};
        ++slot.generation;
        free_.push_back(h.index);
        return true;
    }

    template <typename F>
    void forEach(F&& f) {
        for (auto& slot : slots_) {
            if (slot.live) f(slot.value);
        }
    }

    std::size_t liveCount() const { return slots_.size() - 1 - free_.size(); }

private:
    struct Slot {
        T value{};
        std::uint32_t generation = 1;
        bool live = false;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

}  // namespace lurk::engine
