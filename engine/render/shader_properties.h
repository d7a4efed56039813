#pragma once

// Shader property identifiers and values.
//
// Every property name maps to one integer for the life of the program
// (propertyToID("_MainTex") is the same number everywhere); materials and the global table
// keep their values by that number. Looking an id up by name allocates nothing once the name
// is known.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/texture.h"

namespace lurk::engine {

int propertyToID(std::string_view name);
// The name of an id from propertyToID; empty for an unknown id.
const std::string& propertyName(int id);

enum class PropertyType : std::uint8_t { Float, Int, Vector, Color, Matrix, Texture };

// Values in the order of PropertyType.
using PropertyValue = std::variant<float, int, Vector4, Color, Matrix4x4, TextureRef>;

// A small set of property values keyed by id. Setting an existing property writes in place.
// Finding a value is one lookup in a table by id (ids below kIndexedIds; a scan beyond), as
// every draw looks up each uniform of its pass in a material and in the globals.
class PropertySheet {
public:
    static constexpr int kIndexedIds = 4096;

    void set(int id, const PropertyValue& value);
    const PropertyValue* find(int id) const;
    bool has(int id) const { return find(id) != nullptr; }
    bool remove(int id);
    void clear() {
        values_.clear();
        slots_.clear();
    }
    std::size_t size() const { return values_.size(); }
    const std::vector<std::pair<int, PropertyValue>>& values() const { return values_; }

private:
    // The place of id in values_, or -1.
    std::ptrdiff_t indexOf(int id) const;

    std::vector<std::pair<int, PropertyValue>> values_;
    // slots_[id]: 1 + the place of id in values_, 0 when absent (ids below kIndexedIds).
    std::vector<std::uint32_t> slots_;
};

}  // namespace lurk::engine
