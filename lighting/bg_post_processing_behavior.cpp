#include "lighting/bg_post_processing_behavior.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/render/graphics.h"
#include "engine/render/image_chain.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/screen.h"
#include "engine/render/shader.h"
#include "engine/render/temporary_pool.h"
#include "lighting/bg_main_light.h"
#include "lighting/bg_shader_ids.h"
#include "lighting/bg_volumetric_lighting.h"

namespace lurk::lighting {

using engine::Graphics;
using engine::Material;
using engine::RenderTexture;
using engine::TemporaryPool;

namespace {
constexpr int kShaftPass = 0;
constexpr int kBlurPass = 1;
constexpr int kCompositePass = 2;
// The composite into a destination of another size than the current image: it filters the
// image where pass 2 reads its texels one to one.
constexpr int kResamplingCompositePass = 3;

// The composite's pass: 2, which reads the image texel for texel, when `dest` (null = the
// screen) has the size of `image`; else 3. A shaft material without pass 3 filters in pass 2.
int compositePass(const RenderTexture& image, const RenderTexture* dest, const Material& material) {
    const int width = dest ? dest->width() : engine::Screen::width();
    const int height = dest ? dest->height() : engine::Screen::height();
    const bool sameSize = width == image.width() && height == image.height();
    return sameSize || material.passCount() <= kResamplingCompositePass ? kCompositePass
                                                                        : kResamplingCompositePass;
}

// Passes 0 and 1 fetching every sample, for an image that may hold infinities or a blur whose
// skipped samples could be other than zero (passes 0 and 1 leave out fetches that return zero).
constexpr int kDenseShaftPass = 4;
constexpr int kDenseBlurPass = 5;
// Pass 0 writing only the pixels that are not black, over a target cleared to opaque black: the
// same mask, whose pixels that are not black can be counted.
constexpr int kCountedShaftPass = 6;
// Relative slack on every support radius: the shader's distances round differently.
constexpr float kSupportSlack = 1e-3f;

bool finiteColours(const RenderTexture& image) {
    const engine::RenderTextureFormat f = engine::resolveFormat(image.format());
    return f == engine::RenderTextureFormat::ARGB32 || f == engine::RenderTextureFormat::RGB565 ||
           f == engine::RenderTextureFormat::R8;
}

// Where the shaft textures are exactly zero, in view heights from the light measured with the
// view's aspect, pass by pass: the mask is black beyond the light's radius; a blur is zero at
// p when every sample (p moved towards the light by up to `density` of the way) reads only
// texels beyond its input's support. The sparse passes skip the samples known to read zeros.
class ShaftSupport {
public:
    ShaftSupport(const BGMainLight& light, const BGVolumetricLighting& settings,
                 const RenderTexture& origin, int size)
        : density_(settings.sampleDensity),
          aspect_(static_cast<float>(origin.width()) /
                  static_cast<float>(std::max(origin.height(), 1))),
          // A bilinear sample reads texels up to one texel away along each axis.
          reach_(std::sqrt(aspect_ * aspect_ + 1.0f) / static_cast<float>(size)),
          radius_(std::max(light.lightingRadius, 0.0001f) * (1.0f + kSupportSlack)) {
        const float weight = light.lightingSampleWeight;
        const float decay = light.lightingDecay;
        // Zero fetched times a finite weight adds exactly nothing; an unbounded weight could
        // make it NaN. The skip also needs samples that move towards the light and stop short
        // of it.
        usable_ = finiteColours(origin) && density_ > 0.0f && density_ < 1.0f &&
                  std::isfinite(weight) && std::isfinite(decay) && std::fabs(decay) <= 1.0f &&
                  std::isfinite(radius_);
    }
    bool usable() const { return usable_; }
    // (aspect, radius beyond which a sample reads only zero texels of the current input, 0, 0)
    engine::Vector4 forBlur() const {
        return {aspect_, (radius_ + reach_) * (1.0f + kSupportSlack), 0.0f, 0.0f};
    }
    // The support of the blur's output, which the next blur reads.
    void blurred() {
        radius_ = (radius_ + reach_) * (1.0f + kSupportSlack) / (1.0f - density_) *
                  (1.0f + kSupportSlack);
    }

private:
    float density_;
    float aspect_;
    float reach_;
    float radius_;
    bool usable_ = false;
};

// Whether black shafts add exactly zero in this light's composite: a finite colour and
// intensity (zero times infinity would be NaN).
bool addsZeroOverBlack(const BGMainLight& light) {
    const engine::Color c = light.lightingColor;
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) &&
           std::isfinite(light.lightingIntensity);
}

// A full-size chain texture like the camera image: same size and format, no depth, no MSAA.
RenderTexture* getChainTexture(const RenderTexture& source) {
    engine::RenderTextureDescriptor d = source.descriptor();
    d.depthBufferBits = 0;
    d.msaaSamples = 1;
    d.useMipMap = false;
    d.autoGenerateMips = false;
    return TemporaryPool::shared().get(d);
}
}  // namespace

void BGPostProcessingBehavior::onDisable() {
    // The lights may go before the next tick hands over a new list; keep no stale pointers.
    m_InViewLights.clear();
}

void BGPostProcessingBehavior::SetInViewLights(const std::vector<BGMainLight*>& lights) {
    // Copies the pointers, so the caller may change its list afterwards; the lights themselves are
    // not owned.
    m_InViewLights.assign(lights.begin(), lights.end());
}

void BGPostProcessingBehavior::PrepareOneLight(const BGMainLight& mainLight,
                                               const BGVolumetricLighting& volumetricLighting,
                                               Material& material) {
    const BGShaderIDs& ids = BGShaderIDs::get();
    // This is whatever position was stored last, so UpdateViewPosition must have run for the
    // camera being rendered before its image is drawn.
    const engine::Vector3 p = mainLight.GetViewPosition();
    material.setVector(ids.MainLightViewPosition, engine::Vector4{p.x, p.y, p.z, 0.0f});
    material.setFloat(ids.DepthThreshold, mainLight.depthThreshold);
    material.setFloat(ids.LightingRadius, mainLight.lightingRadius);
    material.setFloat(ids.LightingSampleWeight, mainLight.lightingSampleWeight);
    material.setFloat(ids.LightingDecay, mainLight.lightingDecay);
    material.setFloat(ids.LightingIntensity, mainLight.lightingIntensity);
    material.setColor(ids.LightingColor, mainLight.lightingColor);
    material.setInt(ids.SampleNum, volumetricLighting.sampleNum);
    material.setFloat(ids.SampleDensity, volumetricLighting.sampleDensity);
}

engine::RenderTextureFormat BGPostProcessingBehavior::GetRenderTextureFormat(
    const BGVolumetricLighting& volumetricLighting) {
    return volumetricLighting.supportHDR ? engine::RenderTextureFormat::DefaultHDR
                                         : engine::RenderTextureFormat::Default;
}

engine::RenderTextureFormat BGPostProcessingBehavior::ShaftTextureFormat(
    const BGMainLight& mainLight, const BGVolumetricLighting& volumetricLighting,
    const RenderTexture& originSourceRT) {
    const engine::RenderTextureFormat format = GetRenderTextureFormat(volumetricLighting);
    // Only the HDR choice can be narrowed below; without HDR support the default format is already
    // the answer.
    if (format != engine::RenderTextureFormat::DefaultHDR) return format;
    const engine::RenderTextureFormat image = engine::resolveFormat(originSourceRT.format());
    const bool eightBitImage = image == engine::RenderTextureFormat::ARGB32 ||
                               image == engine::RenderTextureFormat::RGB565;
    // Both factors must be at most 1 for the smaller format. An ARGB32 image with weight 1 and
    // decay 1 gets Default; raising the weight to 1.2 keeps DefaultHDR.
    const bool staysInRange = mainLight.lightingSampleWeight <= 1.0f && mainLight.lightingDecay <= 1.0f;
    return eightBitImage && staysInRange ? engine::RenderTextureFormat::Default : format;
}

RenderTexture* BGPostProcessingBehavior::RenderShafts(
    const BGMainLight& mainLight, const BGVolumetricLighting& volumetricLighting,
    Material& material, RenderTexture* originSourceRT, bool mayBeBlack) {
    PrepareOneLight(mainLight, volumetricLighting, material);
    // A size below one pixel describes no texture; draw the shafts at one pixel rather than not.
    const int size = std::max(1, volumetricLighting.renderTextureSize);
    const engine::RenderTextureFormat format =
        originSourceRT ? ShaftTextureFormat(mainLight, volumetricLighting, *originSourceRT)
                       : GetRenderTextureFormat(volumetricLighting);
    TemporaryPool& pool = TemporaryPool::shared();
    RenderTexture* s1 = pool.get(size, size, 0, format);
    RenderTexture* s2 = pool.get(size, size, 0, format);

    static const int shaftSupport = engine::Shader::propertyToID("_ShaftSupport");
    ShaftSupport support(mainLight, volumetricLighting, originSourceRT ? *originSourceRT : *s1,
                         size);
    // Passes 0 and 1 skip what reads zero where that is exact; elsewhere passes 4 and 5 (a
    // shaft material without them has passes 0 and 1 only).
    const bool sparse = originSourceRT && support.usable();
    const bool dense = !sparse && material.passCount() > kDenseBlurPass;
    // A black mask blurs to black shafts (its colours finite, the blur's weights finite: the
    // sparse case), which add exactly nothing. Where the device can tell at once whether the
    // mask has a pixel that is not black, one that has none ends the light here.
    if (mayBeBlack && sparse && material.passCount() > kCountedShaftPass &&
        Graphics::countsPixels()) {
        Graphics::setRenderTarget(s1);
        engine::GL::clear(false, true, engine::Color{0.0f, 0.0f, 0.0f, 1.0f});
        if (Graphics::blitCountingPixels(originSourceRT, s1, material, kCountedShaftPass) ==
            engine::PixelsDrawn::None) {
            pool.release(s1);
            pool.release(s2);
            return nullptr;
        }
    } else {
        Graphics::blit(originSourceRT, s1, material, dense ? kDenseShaftPass : kShaftPass);
    }
    RenderTexture* last = s1;
    RenderTexture* other = s2;
    for (int i = 0; i < volumetricLighting.blurNum; ++i) {
        if (sparse) material.setVector(shaftSupport, support.forBlur());
        Graphics::blit(last, other, material, dense ? kDenseBlurPass : kBlurPass);
        support.blurred();
        std::swap(last, other);
    }
    pool.release(other);
    return last;
}

void BGPostProcessingBehavior::RenderOneLight(const BGMainLight& mainLight,
                                              const BGVolumetricLighting& volumetricLighting,
                                              Material& material, RenderTexture* originSourceRT,
                                              RenderTexture* currentSourceRT,
                                              RenderTexture* destRT, bool skipBlack) {
    // Black shafts leave the image as it is: the composite would add exactly zero (a finite
    // colour and intensity times zero), and the copy samples the image as the composite does.
    RenderTexture* shafts =
        RenderShafts(mainLight, volumetricLighting, material, originSourceRT,
                     skipBlack && currentSourceRT && addsZeroOverBlack(mainLight));
    if (!shafts) {
        Graphics::blit(currentSourceRT, destRT);
        return;
    }
    const int shaftTex = BGShaderIDs::get().VolumetricLightingTex;
    material.setTexture(shaftTex, shafts);
    Graphics::blit(currentSourceRT, destRT, material,
                   currentSourceRT ? compositePass(*currentSourceRT, destRT, material)
                                   : kCompositePass);
    // The shaft texture goes back to the pool below: the material must not keep sampling it.
    material.bindTextureQuietly(shaftTex, nullptr);
    TemporaryPool::shared().release(shafts);
}

bool BGPostProcessingBehavior::HandOnOneLight(const BGMainLight& mainLight,
                                              const BGVolumetricLighting& volumetricLighting,
                                              Material& material, RenderTexture* originSourceRT,
                                              bool skipBlack) {
    if (!engine::ImageChain::nextTakesAdditiveLayer()) return false;
    // The composite's tint and scale, applied by the next hook where it samples the shafts.
    const engine::Color c = mainLight.lightingColor;
    const float i = mainLight.lightingIntensity;
    // Black shafts times a finite factor add exactly zero (a finite product also means a finite
    // colour and intensity).
    const bool finiteFactor =
        std::isfinite(c.r * i) && std::isfinite(c.g * i) && std::isfinite(c.b * i);
    RenderTexture* shafts = RenderShafts(mainLight, volumetricLighting, material, originSourceRT,
                                         skipBlack && finiteFactor);
    // Black shafts add nothing: no layer, and this hook's output stays as it is.
    if (!shafts) return true;
    if (!engine::ImageChain::handOnAdditiveLayer(
            shafts, engine::Vector4{c.r * i, c.g * i, c.b * i, 0.0f})) {
        TemporaryPool::shared().release(shafts);
        return false;
    }
    return true;
}

void BGPostProcessingBehavior::onRenderImage(RenderTexture* source, RenderTexture* destination) {
    // A light deactivated (or destroyed at once) since the frame tick is no longer drawn, and
    // no pointer to it is followed.
    const std::vector<BGMainLight*>& registered = BGMainLight::GetAllLights();
    std::erase_if(m_InViewLights, [&registered](const BGMainLight* light) {
        return std::find(registered.begin(), registered.end(), light) == registered.end();
    });
    const BGVolumetricLighting* settings = BGVolumetricLighting::Instance();
    Material* material = settings ? settings->volumetricLightingMaterial.get() : nullptr;
    const engine::Shader* shader = material ? material->shader() : nullptr;
    const std::size_t n = m_InViewLights.size();
    // Without a usable material (its owner destroyed, its shader missing or unsupported) the
    // image passes through instead of being left undefined.
    if (n == 0 || !source || !shader || !shader->isSupported()) {
        Graphics::blit(source, destination);
        return;
    }
    // Where the next hook takes an additive layer, the last light's composite is its to draw:
    // the shafts go on as the layer, over this hook's output (its source for one light).
    const bool handOn = engine::ImageChain::nextTakesAdditiveLayer();
    if (n == 1) {
        if (handOn && HandOnOneLight(*m_InViewLights[0], *settings, *material, source,
                                     skipsBlackShafts)) {
            engine::ImageChain::passSourceOn();
            return;
        }
        RenderOneLight(*m_InViewLights[0], *settings, *material, source, source, destination,
                       skipsBlackShafts);
        return;
    }

    // The composites chain through T1/T2; the last one drawn here writes the destination.
    const std::size_t drawn = handOn ? n - 1 : n;
    TemporaryPool& pool = TemporaryPool::shared();
    RenderTexture* t1 = drawn >= 2 ? getChainTexture(*source) : nullptr;
    RenderTexture* t2 = drawn >= 3 ? getChainTexture(*source) : nullptr;
    RenderTexture* last = source;
    RenderTexture* other = t1;
    for (std::size_t i = 0; i < drawn; ++i) {
        RenderTexture* into = i + 1 == drawn ? destination : other;
        RenderOneLight(*m_InViewLights[i], *settings, *material, source, last, into,
                       skipsBlackShafts);
        other = last == source ? t2 : last;
        last = into;
    }
    if (handOn &&
        !HandOnOneLight(*m_InViewLights[n - 1], *settings, *material, source, skipsBlackShafts)) {
        // Not taken after all: drawn here, over what the others left in the destination.
        RenderTexture* copy = getChainTexture(*source);
        Graphics::blit(destination, copy);
        RenderOneLight(*m_InViewLights[n - 1], *settings, *material, source, copy, destination,
                       skipsBlackShafts);
        pool.release(copy);
    }
    if (t1) pool.release(t1);
    if (t2) pool.release(t2);
}

}  // namespace lurk::lighting
