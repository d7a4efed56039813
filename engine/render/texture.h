#pragma once

// The part that render textures and 2D textures share: size, sampling, name, and a registry
// entry through which non-owning holders (material properties, global shader textures) find
// the texture again, or learn that it is gone.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/render/render_types.h"

namespace lurk::engine {

class Texture;

// A weak reference to a texture: slot plus generation in the texture registry. It resolves to
// null once the texture is destroyed, so a material never reaches a freed texture.
struct TextureRef {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    explicit constexpr operator bool() const { return index != 0; }
    constexpr bool operator==(const TextureRef&) const = default;

    Texture* get() const;
};

// A device resource held by a CPU object, with the serial of the device that holds it.
struct DeviceTexture {
    TextureHandle handle;
    std::uint64_t deviceSerial = 0;

    // Whether the handle belongs to the current device.
    bool valid() const;
    // Destroys the resource on its device if that device is still current; forgets it anyway.
    void destroy();
};

class Texture {
public:
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    virtual ~Texture();

    int width() const { return width_; }
    int height() const { return height_; }

    const std::string& name() const { return name_; }
    // Assigns in place, so renaming every frame to a name of similar length allocates nothing.
    void setName(std::string_view name) { name_.assign(name.data(), name.size()); }

    FilterMode filterMode() const { return filterMode_; }
    void setFilterMode(FilterMode mode);
    TextureWrapMode wrapMode() const { return wrapMode_; }
    void setWrapMode(TextureWrapMode mode);

    virtual bool isRenderTexture() const = 0;

    TextureRef ref() const { return ref_; }

    // The device texture to sample: created or uploaded on demand, sampler state applied.
    // None when that is impossible (no device, creation refused).
    virtual TextureHandle prepareForSampling() = 0;

protected:
    Texture(int width, int height, FilterMode filter, TextureWrapMode wrap);
    void applySampler();  // pushes the sampler state to the device texture when it changed

    int width_ = 0;
    int height_ = 0;
    DeviceTexture gpu_;
    bool samplerDirty_ = true;

private:
    std::string name_;
    FilterMode filterMode_;
    TextureWrapMode wrapMode_;
    TextureRef ref_;
};

}  // namespace lurk::engine
