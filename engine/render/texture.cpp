#include "engine/render/texture.h"

#include <vector>

#include "engine/render/device.h"

namespace lurk::engine {

namespace {

// Registry of live textures. Slot 0 is "none"; a slot's generation changes when its texture
// goes, so references to the old texture stop resolving.
struct Registry {
    struct Slot {
        Texture* texture = nullptr;
        std::uint32_t generation = 1;
    };
    std::vector<Slot> slots{Slot{}};
    std::vector<std::uint32_t> free;

    TextureRef add(Texture* texture) {
        std::uint32_t index;
        if (!free.empty()) {
            index = free.back();
            free.pop_back();
        } else {
            index = static_cast<std::uint32_t>(slots.size());
            slots.emplace_back();
        }
        slots[index].texture = texture;
        return {index, slots[index].generation};
    }
    void remove(TextureRef ref) {
        if (ref.index == 0 || ref.index >= slots.size()) return;
        slots[ref.index].texture = nullptr;
        ++slots[ref.index].generation;
        free.push_back(ref.index);
    }
};

Registry& registry() {
    // Leaked on purpose: textures held in static objects may be destroyed after any
    // function-local static, and must still find the registry.
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

Texture* TextureRef::get() const {
    Registry& r = registry();
    if (index == 0 || index >= r.slots.size()) return nullptr;
    const auto& slot = r.slots[index];
    return slot.generation == generation ? slot.texture : nullptr;
}

bool DeviceTexture::valid() const {
    return static_cast<bool>(handle) && deviceSerial != 0 &&
           deviceSerial == Device::currentSerial();
}

void DeviceTexture::destroy() {
    if (valid()) Device::current()->destroyTexture(handle);
    handle = {};
    deviceSerial = 0;
}

Texture::Texture(int width, int height, FilterMode filter, TextureWrapMode wrap)
    : width_(width), height_(height), filterMode_(filter), wrapMode_(wrap) {
    ref_ = registry().add(this);
}

Texture::~Texture() {
    gpu_.destroy();
    registry().remove(ref_);
}

void Texture::setFilterMode(FilterMode mode) {
    if (mode == filterMode_) return;
    filterMode_ = mode;
    samplerDirty_ = true;
}

void Texture::setWrapMode(TextureWrapMode mode) {
    if (mode == wrapMode_) return;
    wrapMode_ = mode;
    samplerDirty_ = true;
}

void Texture::applySampler() {
    if (!samplerDirty_ || !gpu_.valid()) return;
    Device::current()->setSampler(gpu_.handle, filterMode_, wrapMode_);
    samplerDirty_ = false;
}

}  // namespace lurk::engine
