#include "effects/lens_effects_dirt_and_bloom.h"

#include <algorithm>
#include <cmath>

#include "engine/render/graphics.h"
#include "engine/render/quality_settings.h"
#include "engine/render/temporary_pool.h"

namespace lurk::effects {

using engine::Graphics;
using engine::Material;
using engine::RenderTexture;
using engine::Shader;
using engine::TemporaryPool;
using engine::Texture;
using engine::Texture2D;
using engine::Vector2;
using engine::Vector4;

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

// The columns of an image of width x height laid side by side, `lines` of them in each row of a
// strip at most `maxWidth` wide (one a row where a column is longer), as few as keep that
// number of rows.
struct SideBySide {
    int lines = 1;  // columns in each row
    int width = 1;
    int height = 1;
};
SideBySide columnsSideBySide(int width, int height, int maxWidth) {
    const int most = std::max(1, maxWidth / height);
    const int rows = (width + most - 1) / most;
    const int lines = (width + rows - 1) / rows;
    return {lines, lines * height, rows};
}

// An image of width x height cut into bands of `rows` rows laid side by side, each inside an
// apron of one texel that repeats the image's edges as clamping does (so that a bilinear fetch
// of two rows in a band filters as one of the image), in a strip at most `maxWidth` wide.
// Without an apron and with all rows in one band, the image itself.
struct Bands {
    int rows = 1;   // rows in each band
    int apron = 0;  // [Units: texels] 0 or 1
    int width = 1;
    int height = 1;
};
Bands bandsOf(int width, int height, int maxWidth) {
    const int bandWidth = width + 2;
    const int most = std::max(1, maxWidth / bandWidth);
    const int rows = (height + most - 1) / most;
    const int count = (height + rows - 1) / rows;
    return {rows, 1, count * bandWidth, rows + 2};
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
    if (dirt && fusedPasses && stockShaders()) {
        renderFused(source, destination, *lens);
        return;
    }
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

bool LensEffectsDirtAndBloom::stockShaders() const {
    return shader && blurShader && bloomShader && chromShader &&
           shader->name() == kLensShaderName && shader->passCount() > kLastFusedPass &&
           blurShader->name() == kBlurShaderName && bloomShader->name() == kBloomShaderName &&
           chromShader->name() == kChromShaderName;
}

void LensEffectsDirtAndBloom::renderFused(RenderTexture* source, RenderTexture* destination,
                                          Material& lens) {
    const int w = source->width();
    const int h = source->height();
    TemporaryPool& pool = TemporaryPool::shared();
    // DirtAndBloom's composite computes the bloom itself where it reads the bloom image texel
    // for texel (a destination of the source's size, not the source itself); elsewhere it
    // samples a bloom image as the chain does.
    const bool bloomImage = Effect == LensEffect::DirtAndBloom &&
                            (!destination || destination == source ||
                             destination->width() != w || destination->height() != h);

    RenderTexture* chromatic = nullptr;
    if (Effect == LensEffect::DirtAndChromaticAberration) {
        chromatic = getTemporary(w, h);
        ChromEffect(source, chromatic);
    }
    chromMaterial->setFloat("_ChromaticIntensity", chromaticIntensity);
    if (chromatic) Graphics::blit(source, chromatic, *chromMaterial, -1);

    RenderTexture* bloom = nullptr;
    if (bloomImage) {
        bloom = getTemporary(w, h);
        BloomEffect(source, bloom);
    }
    // The four-tap bloom runs before this frame's values are set; the inline bloom reads the
    // values it would have used.
    lens.setFloat("_BloomIntensity", bloomMaterial->getFloat("_BloomIntensity"));
    lens.setColor("_BloomTint", bloomMaterial->getColor("_Tint"));
    bloomMaterial->setFloat("_BloomIntensity", bloomIntensity);
    bloomMaterial->setColor("_Tint", bloomTint);

    // The chain's sizes: the quarter image (never made here) and the blur textures below it.
    downsample = std::clamp(downsample, 1, 12);
    const int quarterWidth = std::max(1, w / 4);
    const int quarterHeight = std::max(1, h / 4);
    const int blurWidth = std::max(1, quarterWidth / downsample);
    const int blurHeight = std::max(1, quarterHeight / downsample);
    // The images of the blur size are small (170 x 95 in the level: six tiles, so six threads
    // of a tiled rasteriser): the weighting and the column pass write the image in bands of
    // rows side by side, the row pass its columns side by side, each in a strip of 32 tiles or
    // so, and the next pass reads them from there. The copy up (pass 14) filters the bands
    // through their aprons as the copy of the image does: exactly where the filtering
    // quantises its weights to 8 bits (llvmpipe, textures without sRGB). sRGB textures it
    // filters otherwise, and the fetch moved into a band then differs from the copy of the
    // image in some pixels (measured: up to a few hundred of the pixel test's 61180). So with
    // sRGB textures the image keeps its own layout, and so it does for the cone steps, which
    // filter the texture itself.
    const bool srgbTextures =
        engine::QualitySettings::current().activeColorSpace == engine::ColorSpace::Linear;
    const BlurFilters filters = blurFilters(blurWidth, blurHeight);
    const Bands bands = filters.rows && !srgbTextures
                            ? bandsOf(blurWidth, blurHeight, kBlurStripWidth)
                            : Bands{blurHeight, 0, blurWidth, blurHeight};
    RenderTexture* image = getTemporary(bands.width, bands.height);
    // The chain's bloom and quarter images would be textures like this one: the passes round
    // their values as those would hold them.
    const int srgb = image->sRGB() ? kSRGBVariant : 0;
    lens.setVector("_BlurSize",
                   Vector4{static_cast<float>(blurWidth), static_cast<float>(blurHeight),
                           static_cast<float>(quarterWidth), static_cast<float>(quarterHeight)});
    // The four quarter texels of each blur texel, computed in a strip up to 32 tiles wide (a
    // tiled rasteriser shades each tile on one thread, and the small blur target has few),
    // then weighted into the blur size. The strip holds the stored bytes, not colours: a
    // texture without sRGB decoding, so that the weighting reads back exactly what the strip
    // computed.
    // Along an axis that the blur size divides by an odd factor, every blur texel meets its
    // first quarter texel exactly and gives the second the weight 0: one texel per blur
    // texel along that axis is all the weighting reads.
    const auto texelsAlong = [](int quarter, int blur) {
        return quarter % blur == 0 && (quarter / blur) % 2 == 1 ? 1 : 2;
    };
    const int texelsX = texelsAlong(quarterWidth, blurWidth);
    const int texelsY = texelsAlong(quarterHeight, blurHeight);
    const int texels = texelsX * blurWidth * texelsY * blurHeight;
    const int stripHeight = (texels + kQuarterStripWidth - 1) / kQuarterStripWidth;
    const int stripWidth = (texels + stripHeight - 1) / stripHeight;
    RenderTexture* strip = pool.get(stripWidth, stripHeight, 0, engine::RenderTextureFormat::ARGB32,
                                    engine::RenderTextureReadWrite::Linear);
    lens.setVector("_QuarterTexels",
                   Vector4{static_cast<float>(stripWidth), static_cast<float>(stripHeight),
                           static_cast<float>(texelsX), static_cast<float>(texelsY)});
    Graphics::blit(source, strip, lens, kQuarterTexelsPass + srgb);
    setBlurStrips(lens, 0, bands.rows, bands.apron);
    Graphics::blit(strip, image, lens, kBrightToBlurPass + srgb);
    RenderTexture* spare = nullptr;
    RenderTexture* blurred = image;
    if (filters.rows) {
        const SideBySide columns = columnsSideBySide(blurWidth, blurHeight, kBlurStripWidth);
        spare = getTemporary(columns.width, columns.height);
        lens.setFloat("_BlurChannels", static_cast<float>(blurRows.channels()));
        lens.setTexture("_BlurWeights", filters.rows);
        lens.setFloat("_BlurTaps", static_cast<float>(blurRows.taps()));
        setBlurStrips(lens, bands.rows, columns.lines, bands.apron);
        Graphics::blit(image, spare, lens, kBlurRowsPass);
        lens.setTexture("_BlurWeights", filters.columns);
        lens.setFloat("_BlurTaps", static_cast<float>(blurColumns.taps()));
        setBlurStrips(lens, columns.lines, bands.rows, bands.apron);
        Graphics::blit(spare, image, lens, kBlurColumnsPass);
    } else if (blurIntensity > 0) {
        spare = getTemporary(blurWidth, blurHeight);
        blurred = coneSteps(image, spare);
    }

    // The lens image L at the quarter size, as the chain copies it up: the composite's bilinear
    // sampling of the blur texture itself would differ by up to 20 levels where the lens image
    // is sharp (few blur steps), the dirt texture multiplying it.
    RenderTexture* lensImage = getTemporary(quarterWidth, quarterHeight);
    if (bands.apron > 0) {
        setBlurStrips(lens, bands.rows, 0, bands.apron);
        Graphics::blit(blurred, lensImage, lens, kCopyUpPass);
    } else {
        Graphics::blit(blurred, lensImage);
    }
    lens.setTexture("_Lens", lensImage);
    lens.setTexture("_LensDirt", dirtTexture.get());
    lens.setTexture("_LensDiffraction", diffractTexture.get());
    // Unset, the diffraction texture reads black and its term adds 0 (finite tint and
    // intensity): the composite need not fetch it.
    const bool diffraction = diffractTexture || !std::isfinite(diffractIntensity) ||
                             !std::isfinite(diffractTint.r) || !std::isfinite(diffractTint.g) ||
                             !std::isfinite(diffractTint.b);
    switch (Effect) {
        case LensEffect::DirtOnly:
            Graphics::blit(source, destination, lens, kCompositePass);
            break;
        case LensEffect::DirtAndBloom:
            if (bloom) {
                Graphics::blit(bloom, destination, lens, kCompositePass);
            } else {
                Graphics::blit(
                    source, destination, lens,
                    kBloomCompositePass + srgb + (diffraction ? 0 : kNoDiffractionVariant));
            }
            break;
        case LensEffect::DirtAndChromaticAberration:
            Graphics::blit(chromatic, destination, lens, kCompositePass);
            break;
        default:
            break;
    }

    static const int lensTex = engine::propertyToID("_Lens");
    lens.bindTextureQuietly(lensTex, nullptr);
    for (RenderTexture* t : {image, strip, spare, lensImage, bloom, chromatic}) {
        if (t) pool.release(t);
    }
}

namespace {
// What a dependent pass costs llvmpipe beyond its pixels (flushing and waking its threads),
// in texture fetches: about 0.4 ms against about 0.5 ns a fetch.
constexpr double kPassCostInFetches = 800000.0;
}  // namespace

LensEffectsDirtAndBloom::BlurFilters LensEffectsDirtAndBloom::blurFilters(int width,
                                                                        int height) {
    if (blurIntensity <= 0) return {};
    const bool chromaticLens = LensType == Lens::ChromaticLens;
    const float shift = chromaticLens ? chromaticIntensity * 0.02f : 0.0f;
    const ConeBlurAxis::Settings rowSettings{width, blurIntensity, haloIntensity, shift,
                                             chromaticLens};
    const ConeBlurAxis::Settings columnSettings{height, blurIntensity, haloIntensity, shift,
                                                chromaticLens};
    // Two passes of taps (a texel, and half a weights texel per channel, each) against
    // blurIntensity passes of four taps (three fetches a tap through the chromatic material),
    // decided on the widest support the steps can reach, before any weights are built.
    const double pixels = static_cast<double>(width) * height;
    const double channels = chromaticLens ? 3.0 : 1.0;
    const double separable =
        2.0 * kPassCostInFetches +
        pixels *
            static_cast<double>(ConeBlurAxis::widestTaps(rowSettings) +
                                ConeBlurAxis::widestTaps(columnSettings)) *
            (1.0 + channels / 2.0);
    const double chain = blurIntensity * (kPassCostInFetches + pixels * 4.0 * channels);
    if (separable >= chain) return {};
    BlurFilters filters{blurRows.update(rowSettings), blurColumns.update(columnSettings)};
    if (!filters.rows || !filters.columns) return {};
    return filters;
}

RenderTexture* LensEffectsDirtAndBloom::coneSteps(RenderTexture* image, RenderTexture* spare) {
    Material& blur = LensType == Lens::ChromaticLens ? *chromMaterial : *blurMaterial;
    for (int i = 0; i < blurIntensity; ++i) {
        if (i % 2 == 0) {
            FourTapCone(image, spare, i, blur);
        } else {
            FourTapCone(spare, image, i, blur);
        }
    }
    return blurIntensity % 2 == 1 ? spare : image;
}

void LensEffectsDirtAndBloom::setBlurStrips(Material& lens, int read, int written, int apron) {
    lens.setVector("_BlurStrips", Vector4{static_cast<float>(read), static_cast<float>(written),
                                          static_cast<float>(apron), 0.0f});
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
