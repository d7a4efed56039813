#include "effects/lens_effects_dirt_and_bloom.h"

#include <algorithm>

#include "engine/render/graphics.h"
#include "engine/render/temporary_pool.h"

namespace lurk::effects {

using engine::Graphics;
using engine::Material;
using engine::RenderTexture;
using engine::Shader;
using engine::TemporaryPool;
using engine::Texture;
using engine::Vector2;

namespace {

// Looks the shader up by name when the field is unset; true when the field holds one after.
bool lookUpShader(Shader*& field, std::string_view name) {
    if (!field) field = Shader::find(name);
    return field != nullptr;
}

// Makes the material of `shader` when it is missing.
void ensureMaterial(std::unique_ptr<Material>& material, Shader* shader) {
    if (material) return;
    material = std::make_unique<Material>(shader);
    material->hideFlags = engine::HideFlags::HideAndDontSave;
}

// A pool texture of at least one pixel each way: integer division of a tiny source would
// otherwise ask for a texture of no pixels, which the pool refuses.
RenderTexture* getTemporary(int width, int height) {
    return TemporaryPool::shared().get(std::max(1, width), std::max(1, height), 0);
}

}  // namespace

void LensEffectsDirtAndBloom::fields(engine::FieldVisitor& v) {
    v("Effect", Effect);
    v("LensType", LensType);
    v("dirtTexture", dirtTexture);
    v("diffractTexture", diffractTexture);
    v("saturation", saturation);
    v("lensIntensity", lensIntensity);
    v("lensBloom", lensBloom);
    v("diffractIntensity", diffractIntensity);
    v("diffractTint", diffractTint);
    v("bloomIntensity", bloomIntensity);
    v("chromaticIntensity", chromaticIntensity);
    v("bloomTint", bloomTint);
    v("haloIntensity", haloIntensity);
    v("blurIntensity", blurIntensity);
    v("threshold", threshold);
    v("downsample", downsample);
}

Material* LensEffectsDirtAndBloom::material() {
    if (!lensMaterial) {
        if (!lookUpShader(shader, kLensShaderName)) return nullptr;
        ensureMaterial(lensMaterial, shader);
    }
    return lensMaterial.get();
}

bool LensEffectsDirtAndBloom::Validation() {
    if (!lookUpShader(shader, kLensShaderName)) return false;
    if (!lookUpShader(blurShader, kBlurShaderName)) return false;
    ensureMaterial(blurMaterial, blurShader);
    if (!lookUpShader(bloomShader, kBloomShaderName)) return false;
    ensureMaterial(bloomMaterial, bloomShader);
    if (!lookUpShader(chromShader, kChromShaderName)) return false;
    ensureMaterial(chromMaterial, chromShader);
    return true;
}

void LensEffectsDirtAndBloom::start() {
    Validation();
    const auto usable = [](const Shader* s) { return s != nullptr && s->isSupported(); };
    if (!Graphics::supportsImageEffects() || !usable(shader) || !usable(blurShader) ||
        !usable(bloomShader) || !usable(chromShader)) {
        setEnabled(false);
    }
}

void LensEffectsDirtAndBloom::onDisable() { destroyMaterials(); }

void LensEffectsDirtAndBloom::destroyMaterials() {
    lensMaterial.reset();
    blurMaterial.reset();
    bloomMaterial.reset();
    chromMaterial.reset();
}

void LensEffectsDirtAndBloom::onRenderImage(RenderTexture* source, RenderTexture* destination) {
    threshold = std::clamp(threshold, 0.0f, 1.0f);
    lensIntensity = std::clamp(lensIntensity, 0.0f, 15.0f);
    if (!source || !Validation()) return;
    Material* lens = material();
    if (!lens) return;

    lens->setFloat("_Threshold", threshold);
    lens->setFloat("_LensIntensity", lensIntensity);
    lens->setFloat("_LensBloom", lensBloom);
    lens->setFloat("_DiffractionIntensity", diffractIntensity);
    lens->setColor("_DiffractionTint", diffractTint);
    lens->setFloat("_Desaturate", 1.0f - saturation);

    const int w = source->width();
    const int h = source->height();
    // Only the images that the chosen Effect's final copy reads are made. Every final copy
    // writes the whole destination with blending off, so the composite of the source that
    // would come before it is never seen and is not drawn; the chromatic image is read only by
    // DirtAndChromaticAberration, the bloom and lens images only by the Dirt effects. The
    // properties are still set every frame, so each material holds the same values as when
    // every image is made (the four-tap copies read the previous frame's intensities).
    const bool dirt = Effect == LensEffect::DirtOnly || Effect == LensEffect::DirtAndBloom ||
                      Effect == LensEffect::DirtAndChromaticAberration;
    const bool chromaticImage = Effect == LensEffect::DirtAndChromaticAberration;
    TemporaryPool& pool = TemporaryPool::shared();

    RenderTexture* quarter = dirt ? getTemporary(w / 4, h / 4) : nullptr;
    RenderTexture* chromatic = nullptr;
    if (chromaticImage) {
        chromatic = getTemporary(w, h);
        ChromEffect(source, chromatic);
    }
    chromMaterial->setFloat("_ChromaticIntensity", chromaticIntensity);
    if (chromaticImage) Graphics::blit(source, chromatic, *chromMaterial, -1);

    RenderTexture* bloom = nullptr;
    RenderTexture* lensImage = nullptr;
    if (dirt) {
        bloom = getTemporary(w, h);
        BloomEffect(source, bloom);
    }
    bloomMaterial->setFloat("_BloomIntensity", bloomIntensity);
    bloomMaterial->setColor("_Tint", bloomTint);
    if (dirt) {
        Graphics::blit(bloom, quarter, *lens, kBrightPass);
        lensImage = getTemporary(quarter->width(), quarter->height());
        BlurEffect(quarter, lensImage,
                   LensType == Lens::ChromaticLens ? *chromMaterial : *blurMaterial);
    }

    lens->setTexture("_Lens", lensImage);
    lens->setTexture("_LensDirt", dirtTexture.get());
    lens->setTexture("_LensDiffraction", diffractTexture.get());

    switch (Effect) {
        case LensEffect::BloomOnly:
            Graphics::blit(source, destination, *bloomMaterial, -1);
            break;
        case LensEffect::ChromaticAberrationOnly:
            Graphics::blit(source, destination, *chromMaterial, -1);
            break;
        case LensEffect::DirtOnly:
            Graphics::blit(source, destination, *lens, kCompositePass);
            break;
        case LensEffect::DirtAndBloom:
            Graphics::blit(bloom, destination, *lens, kCompositePass);
            break;
        case LensEffect::DirtAndChromaticAberration:
            Graphics::blit(chromatic, destination, *lens, kCompositePass);
            break;
    }

    // The lens image goes back to the pool below: the material must not keep sampling it (its
    // bright pass of the next frame would).
    static const int lensTex = engine::propertyToID("_Lens");
    lens->bindTextureQuietly(lensTex, nullptr);
    for (RenderTexture* t : {quarter, lensImage, bloom, chromatic}) {
        if (t) pool.release(t);
    }
}

void LensEffectsDirtAndBloom::FourTapCone(Texture* source, RenderTexture* dest, int iteration,
                                          Material& blur) {
    const float o = haloIntensity * static_cast<float>(iteration) + 0.5f;
    Graphics::blitMultiTap(source, dest, blur,
                           {Vector2{-o, -o}, Vector2{-o, o}, Vector2{o, o}, Vector2{o, -o}});
}

namespace {
constexpr std::array<Vector2, 4> kDiagonalTaps{Vector2{-1.0f, -1.0f}, Vector2{-1.0f, 1.0f},
                                               Vector2{1.0f, 1.0f}, Vector2{1.0f, -1.0f}};
}  // namespace

void LensEffectsDirtAndBloom::BloomEffect(Texture* source, RenderTexture* dest) {
    Graphics::blitMultiTap(source, dest, *bloomMaterial, kDiagonalTaps);
}

void LensEffectsDirtAndBloom::ChromEffect(Texture* source, RenderTexture* dest) {
    Graphics::blitMultiTap(source, dest, *chromMaterial, kDiagonalTaps);
}

void LensEffectsDirtAndBloom::BlurEffect(Texture* source, RenderTexture* dest, Material& blur) {
    downsample = std::clamp(downsample, 1, 12);
    RenderTexture* a = getTemporary(source->width() / downsample, source->height() / downsample);
    RenderTexture* b = getTemporary(source->width() / downsample, source->height() / downsample);
    Graphics::blit(source, a);
    for (int i = 0; i < blurIntensity; ++i) {
        if (i % 2 == 0) {
            FourTapCone(a, b, i, blur);
        } else {
            FourTapCone(b, a, i, blur);
        }
    }
    Graphics::blit(blurIntensity > 0 && blurIntensity % 2 == 1 ? b : a, dest);
    TemporaryPool::shared().release(a);
    TemporaryPool::shared().release(b);
}

}  // namespace lurk::effects
