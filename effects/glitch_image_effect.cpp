#include "effects/glitch_image_effect.h"

#include <string>

#include "engine/core/log.h"
#include "engine/render/graphics.h"
#include "engine/scene/assets.h"

namespace lurk::effects {

void GlitchImageEffect::fields(engine::FieldVisitor& v) {
    v("type", type);
    v("blend", blend);
    v("frequency", frequency);
    v("interference", interference);
    v("noise", noise);
    v("scanLine", scanLine);
    v("colored", colored);
    v("intensityType3", intensityType3);
    v("lines", lines);
    v("scanSpeed", scanSpeed);
    v("linesThreshold", linesThreshold);
    v("exposure", exposure);
}

void GlitchImageEffect::awake() {
    shader_ = engine::Shader::find(kShaderName);
    if (!shader_ || !shader_->isSupported()) {
        setEnabled(false);
        return;
    }
    mtrl_ = std::make_unique<engine::Material>(shader_);
    mtrl_->hideFlags = engine::HideFlags::HideAndDontSave;
    // Missing content leaves "_NoiseTex" unset (the registry reports it once); the effect
    // still draws.
    noiseTex_ = engine::AssetRegistry::global().load<engine::Texture2D>(kNoiseTextureName);
    // Uploaded now rather than at its first sampling: no upload in the middle of a frame, and
    // the first frame's upload cannot disturb the source's binding while textures are bound.
    if (noiseTex_) noiseTex_->apply();
}

void GlitchImageEffect::setProperties(engine::Material& m) const {
    m.setFloat("_Blend", blend);
    m.setFloat("_Frequency", frequency);
    m.setFloat("_Interference", interference);
    m.setFloat("_Noise", noise);
    m.setFloat("_ScanLine", scanLine);
    m.setFloat("_Colored", colored);
    m.setTexture("_NoiseTex", noiseTex_.get());
    m.setFloat("_IntensityType3", intensityType3);
    m.setFloat("_Lines", lines);
    m.setFloat("_ScanSpeed", scanSpeed);
    m.setFloat("_LinesThreshold", linesThreshold);
    m.setFloat("_Exposure", exposure);
}

void GlitchImageEffect::onRenderImage(engine::RenderTexture* source,
                                      engine::RenderTexture* destination) {
    if (!mtrl_ || !mtrl_->shader() || !mtrl_->shader()->isSupported()) {
        setEnabled(false);
        return;
    }
    engine::Material& m = *mtrl_;
    setProperties(m);
    const int pass = static_cast<int>(type);
    if (pass < 0 || pass >= kBlendedPassOffset || pass >= m.passCount()) {
        // A type outside the four (a damaged scene file) has no pass: the image goes through
        // unchanged rather than leave the frame undefined, with one warning per bad value.
        if (warnedType_ != pass) {
            warnedType_ = pass;
            engine::Log::warning("GlitchImageEffect: type " + std::to_string(pass) +
                                 " is not one of 0 to 3; the image is copied through");
        }
        engine::Graphics::blit(source, destination);
        return;
    }
    warnedType_.reset();
    // The look mixed with the plain image by _Blend: at 0 or less the mix is the plain image
    // itself, at 1 or more the look itself, which passes 0 to 3 draw without fetching the plain
    // image; passes 4 to 7 mix. All three give the pixels of the one mixing pass, the first
    // two for less work. A shader without the mixing passes mixes in passes 0 to 3.
    if (blend <= 0.0f) {
        engine::Graphics::blit(source, destination);
        return;
    }
    const int look = blend >= 1.0f || pass + kBlendedPassOffset >= m.passCount() ? pass : pass + kBlendedPassOffset;
    // Into a texture of the image's size each pixel's row is a row of texels: the looks that
    // move the image along its rows read it there with plain fetches, mixed with the 8-bit
    // weights an 8-bit image is filtered with (to within a level). Other formats (float, sRGB)
    // are filtered otherwise and keep the filtered fetches.
    const bool rows = source && destination && source->width() == destination->width() &&
                      source->height() == destination->height() &&
                      source->format() == engine::RenderTextureFormat::ARGB32 && !source->sRGB();
    engine::Graphics::blit(source, destination, m,
                           rows && look + kSameSizePassOffset < m.passCount() ? look + kSameSizePassOffset : look);
}

void GlitchImageEffect::onDestroy() {
    shader_ = nullptr;
    mtrl_.reset();
    if (noiseTex_) {
        noiseTex_.reset();
        // Drops the cache's reference too, so the texture goes once no other holder keeps it.
        engine::AssetRegistry::global().unload(kNoiseTextureName);
    }
}

}  // namespace lurk::effects
