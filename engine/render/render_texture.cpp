/*
 * Keeps the CPU description of a drawing target apart from its GPU object, which is made by an
 * explicit create() or by the first use. Setters edit the descriptor while no GPU object exists;
 * create() validates it, asks the device and stores the handle with the device's serial. Drawing
 * goes through setActive(), sampling through prepareForSampling(), and both reach creation by way
 * of createOnUse(). The current target is one file-wide pointer, so a texture has to leave it
 * before its GPU side goes away.
 */
#include "engine/render/render_texture.h"

#include "engine/core/log.h"
#include "engine/render/device.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/quality_settings.h"

namespace lurk::engine {

namespace {

RenderTexture* g_active = nullptr;
// Serial of the device g_active was bound on; active() compares it, so a binding made on an
// earlier device reads as the screen.
std::uint64_t g_activeSerial = 0;

// Builds the text for log lines, such as "render texture 'x' of 640x360 (ARGBHalf, depth 24, 1
// sample)". The values are the requested ones from the descriptor, which may also be invalid.
std::string describe(const RenderTexture& t) {
    const RenderTextureDescriptor& d = t.descriptor();
    return "render texture '" + t.name() + "' of " + std::to_string(d.width) + "x" +
           std::to_string(d.height) + " (" + toString(d.colorFormat) + ", depth " +
           std::to_string(d.depthBufferBits) + ", " + std::to_string(d.msaaSamples) +
           (d.msaaSamples == 1 ? " sample)" : " samples)");
}

// An explicit sRGB request wins over the colour space, and a format without an sRGB form overrides
// both. Default is settled here, at construction, so a later change of colour space leaves
// existing textures as they are.
bool srgbFor(RenderTextureFormat format, RenderTextureReadWrite readWrite) {
    if (!formatHasSRGB(format)) return false;
    if (readWrite == RenderTextureReadWrite::sRGB) return true;
    return readWrite == RenderTextureReadWrite::Default &&
           QualitySettings::current().activeColorSpace == ColorSpace::Linear;
}

}  // namespace

const char* toString(RenderTextureFormat format) {
    switch (format) {
        case RenderTextureFormat::ARGB32: return "ARGB32";
        case RenderTextureFormat::ARGBHalf: return "ARGBHalf";
        case RenderTextureFormat::ARGBFloat: return "ARGBFloat";
        case RenderTextureFormat::RGB565: return "RGB565";
        case RenderTextureFormat::R8: return "R8";
        case RenderTextureFormat::RHalf: return "RHalf";
        case RenderTextureFormat::RFloat: return "RFloat";
        case RenderTextureFormat::Default: return "Default";
        case RenderTextureFormat::DefaultHDR: return "DefaultHDR";
    }
    return "?";
}

std::string validateDescriptor(const RenderTextureDescriptor& d) {
    if (d.width < 1 || d.height < 1) return "width and height must be at least 1";
    if (d.depthBufferBits != 0 && d.depthBufferBits != 16 && d.depthBufferBits != 24 &&
        d.depthBufferBits != 32) {
        return "depth buffer bits must be 0, 16, 24 or 32";
    }
    if (d.msaaSamples != 1 && d.msaaSamples != 2 && d.msaaSamples != 4 && d.msaaSamples != 8) {
        return "sample count must be 1, 2, 4 or 8";
    }
    return {};
}

RenderTexture::RenderTexture(int width, int height, int depthBits, RenderTextureFormat format,
                             RenderTextureReadWrite readWrite)
    : RenderTexture([&] {
          // The lambda runs at once so that the finished descriptor can be passed to the other
          // constructor, which does all the member setup.
          RenderTextureDescriptor d(width, height, format, depthBits);
          d.sRGB = srgbFor(format, readWrite);
          return d;
      }()) {}

RenderTexture::RenderTexture(const RenderTextureDescriptor& descriptor)
    : Texture(descriptor.width, descriptor.height, FilterMode::Bilinear, TextureWrapMode::Clamp),
      descriptor_(descriptor) {
    descriptor_.colorFormat = resolveFormat(descriptor_.colorFormat);
}

RenderTexture::~RenderTexture() {
    if (g_active == this) setActive(nullptr);
}

bool RenderTexture::create() {
    if (isCreated()) return true;
    // Drops whatever stale handle is left before the attempt, so a failure below leaves the
    // texture not created.
    gpu_ = {};
    std::string why = validateDescriptor(descriptor_);
    Device* device = Device::current();
    if (why.empty() && !device) why = "there is no graphics device";
    TextureHandle handle;
    // The device is asked only when no reason against it was found; otherwise the handle stays
    // empty and all refusals share the one failure path below. A width of 0, for instance, is
    // logged without reaching the device.
    if (why.empty()) handle = device->createRenderTexture(descriptor_, why);
    if (!handle) {
        createFailed_ = true;
        Log::error("Cannot create " + describe(*this) + ": " + why);
        return false;
    }
    createFailed_ = false;
    gpu_ = {handle, device->serial()};
    // The new GPU object has not received this texture's filter and wrap settings, so they are
    // marked as pending and applied now.
    samplerDirty_ = true;
    applySampler();
    return true;
}

bool RenderTexture::isCreated() const { return gpu_.valid(); }

void RenderTexture::release() {
    // Rebinds the screen first, so the device is not left drawing into a destroyed target. The raw
    // pointer is compared rather than active(), which also clears a binding from an earlier
    // device.
    if (g_active == this) setActive(nullptr);
    gpu_.destroy();
    createFailed_ = false;
}

bool RenderTexture::createOnUse() {
    if (isCreated()) return true;
    if (createFailed_) return false;
    return create();
}

// Gate that the setters call before touching the descriptor. Clearing the failure mark gives the
// new settings a fresh attempt on next use. Values are not checked here: setDepth(20) returns
// true, and create() then rejects it.
bool RenderTexture::changeBeforeCreate(const char* what) {
    if (!isCreated()) {
        createFailed_ = false;
        return true;
    }
    Log::error(std::string("Cannot change the ") + what + " of " + describe(*this) +
               " while it is created; release it first");
    return false;
}

bool RenderTexture::setWidth(int width) {
    if (!changeBeforeCreate("width")) return false;
    // The size is held twice and both copies must agree: the device creates from the descriptor,
    // while width() supplies the viewport.
    descriptor_.width = width_ = width;
    return true;
}
bool RenderTexture::setHeight(int height) {
    if (!changeBeforeCreate("height")) return false;
    descriptor_.height = height_ = height;
    return true;
}
bool RenderTexture::setDepth(int depthBits) {
    if (!changeBeforeCreate("depth")) return false;
    descriptor_.depthBufferBits = depthBits;
    return true;
}
bool RenderTexture::setFormat(RenderTextureFormat format) {
    if (!changeBeforeCreate("format")) return false;
    descriptor_.colorFormat = resolveFormat(format);
    return true;
}
bool RenderTexture::setAntiAliasing(int samples) {
    if (!changeBeforeCreate("sample count")) return false;
    descriptor_.msaaSamples = samples;
    return true;
}
bool RenderTexture::setUseMipMap(bool use) {
    if (!changeBeforeCreate("mipmap flag")) return false;
    descriptor_.useMipMap = use;
    return true;
}
bool RenderTexture::setAutoGenerateMips(bool generate) {
    if (!changeBeforeCreate("mipmap generation flag")) return false;
    descriptor_.autoGenerateMips = generate;
    return true;
}
bool RenderTexture::setDescriptor(const RenderTextureDescriptor& descriptor) {
    if (!changeBeforeCreate("descriptor")) return false;
    descriptor_ = descriptor;
    // colorFormat is a public field that a caller can set to Default after construction, so it is
    // resolved again.
    descriptor_.colorFormat = resolveFormat(descriptor_.colorFormat);
    width_ = descriptor.width;
    height_ = descriptor.height;
    return true;
}

RenderTexture* RenderTexture::active() {
    return g_activeSerial == Device::currentSerial() ? g_active : nullptr;
}

void RenderTexture::setActive(RenderTexture* texture) {
    Device* device = Device::current();
    TextureHandle target;
    if (texture) {
        // Creation comes before any state changes. If it fails, the target stays empty and the
        // screen is bound, not the previously active texture.
        target = texture->prepareForRendering();
        if (!target) {
            Log::error("Cannot make " + describe(*texture) +
                       " the render target: it is not created; drawing goes to the screen");
            texture = nullptr;
        }
    }
    g_active = texture;
    g_activeSerial = Device::currentSerial();
    if (device) {
        device->setRenderTarget(target);
        int w = texture ? texture->width() : device->screenWidth();
        int h = texture ? texture->height() : device->screenHeight();
        // Drawing code that wants a smaller viewport must set it after this call. A 256x128
        // texture gets {0, 0, 256, 128}; the screen gets the device's size.
        device->setViewport({0, 0, w, h});
    }
    // Records the outcome rather than the request: null when the texture could not be created.
    if (GraphicsTrace* trace = activeTrace()) trace->recordSetRenderTarget(texture);
}

TextureHandle RenderTexture::prepareForSampling() {
    if (!createOnUse()) return {};
    applySampler();
    return gpu_.handle;
}

TextureHandle RenderTexture::prepareForRendering() {
    if (!createOnUse()) return {};
    return gpu_.handle;
}

Texture* RenderTexture::depthTexture() {
    // The depth bits are tested first, so asking a texture without depth does not create it.
    if (descriptor_.depthBufferBits == 0 || !createOnUse()) return nullptr;
    if (!Device::current()->renderTextureDepth(gpu_.handle)) return nullptr;
    // The view takes its size once, when constructed, so a release followed by a resize makes it
    // outdated. Replacing it deletes the old view; pointers returned before the resize must not be
    // kept.
    if (!depthView_ || depthView_->width() != width_ || depthView_->height() != height_) {
        depthView_ = std::make_unique<RenderTextureDepth>(*this);
    }
    return depthView_.get();
}

RenderTextureDepth::RenderTextureDepth(RenderTexture& owner)
    : Texture(owner.width(), owner.height(), FilterMode::Point, TextureWrapMode::Clamp),
      owner_(owner) {
    setName("depth");
}

TextureHandle RenderTextureDepth::prepareForSampling() {
    // The device made the depth texture with its sampler (nearest, clamped) and frees it with
    // the render texture: nothing of it is this object's to create or destroy.
    if (!owner_.prepareForRendering()) return {};
    // The handle is fetched on every call instead of being stored, so the view stays usable after
    // its owner is released and created again.
    return Device::current()->renderTextureDepth(owner_.prepareForRendering());
}

}  // namespace lurk::engine
