/*
 * Answers rendering calls without a GPU by checking each request and recording the result. Texture
 * creation tests the format or the size against limits that tests can change; a refusal fills
 * `error` and returns a default handle, while a success stores the size in the texture pool and
 * returns its handle.
 */
#include "engine/render/null_device.h"

#include <algorithm>

namespace lurk::engine {

namespace {

// The null device pretends to be a mid-range mobile GPU.
constexpr DeviceCaps kNullCaps{.maxTextureSize = 16384, .maxMsaaSamples = 8,
                               .supportsImageEffects = true};

}  // namespace

NullDevice::NullDevice(const DeviceConfig& config)
    : Device(DeviceKind::Null, kNullCaps, config.screenWidth, config.screenHeight) {
    // The array has no initializer of its own, so this fill gives it defined values: all formats
    // work until setFormatSupported turns one off.
    formatSupported_.fill(true);
    makeCurrent();
}

NullDevice::~NullDevice() = default;

void NullDevice::setFormatSupported(RenderTextureFormat format, bool supported) {
    // The setter and the query both go through resolveFormat, so formats that resolve to the same
    // one share a single flag.
    formatSupported_[static_cast<std::size_t>(resolveFormat(format))] = supported;
}

bool NullDevice::supportsRenderTextureFormat(RenderTextureFormat format) const {
    return formatSupported_[static_cast<std::size_t>(resolveFormat(format))];
}

bool NullDevice::setScreenSize(int width, int height) {
    // Both sides are checked before either is stored, so a refused size leaves the old one in
    // place. With a limit of 16384, 16384 passes and 16385 or 0 fails.
    if (width < 1 || height < 1 || width > caps_.maxTextureSize ||
        height > caps_.maxTextureSize) {
        return false;
    }
    screenWidth_ = width;
    screenHeight_ = height;
    return true;
}

TextureHandle NullDevice::createRenderTexture(const RenderTextureDescriptor& d,
                                              std::string& error) {
    if (!supportsRenderTextureFormat(d.colorFormat)) {
        error = std::string("format ") + toString(d.colorFormat) + " is not supported";
        return {};
    }
    int longest = std::max(d.width, d.height);
    if (longest > caps_.maxTextureSize) {
        error = "size exceeds the device's maximum texture size " +
                std::to_string(caps_.maxTextureSize);
        return {};
    }
    return textures_.add({d.width, d.height});
}

TextureHandle NullDevice::createTexture2D(int width, int height, TextureFormat, bool,
                                          std::string& error) {
    if (std::max(width, height) > caps_.maxTextureSize) {
        error = "size exceeds the device's maximum texture size " +
                std::to_string(caps_.maxTextureSize);
        return {};
    }
    return textures_.add({width, height});
}

void NullDevice::readPixels(PixelRect, std::span<Color32> out) {
    std::fill(out.begin(), out.end(), Color32{0, 0, 0, 0});
}

DeviceResult createNullDevice(const DeviceConfig& config) {
    return {std::make_unique<NullDevice>(config), {}};
}

}  // namespace lurk::engine
