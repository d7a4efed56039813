#include "engine/render/shader_properties.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace lurk::engine {

namespace {

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct IdTable {
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> ids;
    std::vector<std::string> names;
};

IdTable& table() {
    static IdTable* t = new IdTable;  // outlives every static that may still use ids
    return *t;
}

}  // namespace

int propertyToID(std::string_view name) {
    IdTable& t = table();
    // Heterogeneous lookup through NameHash and equal_to<> takes the string_view as it is; a
    // std::string is built just for a new name.
    if (auto it = t.ids.find(name); it != t.ids.end()) return it->second;
    // The id is the name's index in names, so both containers must grow together.
    int id = static_cast<int>(t.names.size());
    t.names.emplace_back(name);
    t.ids.emplace(std::string(name), id);
    return id;
}

const std::string& propertyName(int id) {
    static const std::string empty;
    IdTable& t = table();
    if (id < 0 || static_cast<std::size_t>(id) >= t.names.size()) return empty;
    // The reference points into a growing vector: copy the name if it must outlive the next new
    // propertyToID() call.
    return t.names[static_cast<std::size_t>(id)];
}

std::ptrdiff_t PropertySheet::indexOf(int id) const {
    if (id >= 0 && id < kIndexedIds) {
        const auto slot = static_cast<std::size_t>(id);
        return slot < slots_.size() ? static_cast<std::ptrdiff_t>(slots_[slot]) - 1 : -1;
    }
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (values_[i].first == id) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

void PropertySheet::set(int id, const PropertyValue& value) {
    if (const std::ptrdiff_t i = indexOf(id); i >= 0) {
        values_[static_cast<std::size_t>(i)].second = value;
        return;
    }
    values_.emplace_back(id, value);
    if (id >= 0 && id < kIndexedIds) {
        const auto slot = static_cast<std::size_t>(id);
        if (slots_.size() <= slot) slots_.resize(slot + 1, 0);
        slots_[slot] = static_cast<std::uint32_t>(values_.size());
    }
}

const PropertyValue* PropertySheet::find(int id) const {
    const std::ptrdiff_t i = indexOf(id);
    return i >= 0 ? &values_[static_cast<std::size_t>(i)].second : nullptr;
}

bool PropertySheet::remove(int id) {
    if (std::erase_if(values_, [id](const auto& e) { return e.first == id; }) == 0) return false;
    std::fill(slots_.begin(), slots_.end(), 0u);
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const int key = values_[i].first;
        if (key >= 0 && key < kIndexedIds) {
            slots_[static_cast<std::size_t>(key)] = static_cast<std::uint32_t>(i + 1);
        }
    }
    return true;
}

}  // namespace lurk::engine
