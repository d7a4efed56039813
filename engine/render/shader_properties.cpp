/*
 * Gives property names dense integer ids, counted up from 0 in one process-wide table, and keeps
 * each sheet's values in a flat list that is searched linearly by id. Names are never removed from
 * the table, so an id stays valid once given.
 */
#include "engine/render/shader_properties.h"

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

void PropertySheet::set(int id, const PropertyValue& value) {
    for (auto& [key, v] : values_) {
        if (key == id) {
            v = value;
            return;
        }
    }
    values_.emplace_back(id, value);
}

const PropertyValue* PropertySheet::find(int id) const {
    for (const auto& [key, v] : values_) {
        if (key == id) return &v;
    }
    return nullptr;
}

bool PropertySheet::remove(int id) {
    return std::erase_if(values_, [id](const auto& e) { return e.first == id; }) > 0;
}

}  // namespace lurk::engine
