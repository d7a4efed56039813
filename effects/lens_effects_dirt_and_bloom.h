#pragma once

// A camera's lens look: chromatic aberration, bloom, and a blurred quarter-size "lens" image
// that is composed with a dirt texture and a diffraction texture over the camera's image.
//
//   auto& lens = cameraObject.addComponent<LensEffectsDirtAndBloom>();
//   lens.Effect = LensEffect::DirtAndBloom;
//   lens.dirtTexture = AssetRegistry::global().load<Texture2D>("LensDirt");
//
// Shaders left unset are looked up by name: "Hidden/LensEffects(Advance)" (pass 1 bright pass,
// pass 3 composite), "Hidden/LensEffects/Blur", "Hidden/LensEffects/Bloom",
// "Hidden/LensEffects/ChromaticAberration". The component owns its four materials (hidden,
// never saved) and drops them when it is deactivated; every texture it draws through is a
// temporary of the engine's pool, taken and given back inside one image hook.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "effects/cone_blur_weights.h"
#include "engine/math/math.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/render/texture2d.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::effects {

// Which image reaches the camera's output.
enum class LensEffect : std::int32_t {
    BloomOnly = 0,                   // the source through the bloom material
    ChromaticAberrationOnly = 1,     // the source through the chromatic material
    DirtOnly = 2,                    // the source through the lens composite
    DirtAndBloom = 3,                // the bloom image through the lens composite
    DirtAndChromaticAberration = 4,  // the chromatic image through the lens composite
};

// Which material blurs the lens image.
enum class Lens : std::int32_t {
    BlurLens = 0,       // the blur material
    ChromaticLens = 1,  // the chromatic material
};

class LensEffectsDirtAndBloom : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "LensEffectsDirtAndBloom";
    static constexpr std::string_view kLensShaderName = "Hidden/LensEffects(Advance)";
    static constexpr std::string_view kBlurShaderName = "Hidden/LensEffects/Blur";
    static constexpr std::string_view kBloomShaderName = "Hidden/LensEffects/Bloom";
    static constexpr std::string_view kChromShaderName = "Hidden/LensEffects/ChromaticAberration";
    // Passes of the lens shader.
    static constexpr int kBrightPass = 1;
    static constexpr int kCompositePass = 3;
    // The fused passes (see `fusedPasses`): the quarter-image texels that the blur size
    // samples, computed from the source into a strip, and their weighting into the blur size
    // (each + kSRGBVariant for sRGB textures); the whole cone blur along rows and along
    // columns; the composite of the inline bloom (+ kSRGBVariant, + kNoDiffractionVariant).
    static constexpr int kQuarterTexelsPass = 4;
    static constexpr int kBrightToBlurPass = 6;
    static constexpr int kBlurRowsPass = 8;
    static constexpr int kBlurColumnsPass = 9;
    static constexpr int kBloomCompositePass = 10;
    static constexpr int kSRGBVariant = 1;
    static constexpr int kNoDiffractionVariant = 2;
    // The copy up of the blur image from a strip of its rows into the quarter size.
    static constexpr int kCopyUpPass = 14;
    static constexpr int kLastFusedPass = kCopyUpPass;
    // [Units: texels] the width of the strip of quarter texels, at most: 32 tiles of 64.
    static constexpr int kQuarterStripWidth = 2048;
    // [Units: texels] the width of the strips of the blur-size images, at most: 32 tiles.
    static constexpr int kBlurStripWidth = 2048;

    LensEffect Effect = LensEffect::BloomOnly;
    Lens LensType = Lens::BlurLens;
    std::shared_ptr<engine::Texture2D> dirtTexture;      // "_LensDirt"
    std::shared_ptr<engine::Texture2D> diffractTexture;  // "_LensDiffraction"
    float saturation = 0.9f;                             // "_Desaturate" = 1 - saturation
    float lensIntensity = 2.5f;                          // [Limit: 0..15, clamped each frame]
    float lensBloom = 1.0f;
    float diffractIntensity = 2.5f;
    engine::Color diffractTint{1.0f, 1.0f, 1.0f, 0.0f};
    float bloomIntensity = 2.0f;
    float chromaticIntensity = 2.0f;
    engine::Color bloomTint{1.0f, 1.0f, 1.0f, 0.0f};
    // [Units: source pixels per iteration] growth of the cone blur's tap spread.
    float haloIntensity = 0.6f;
    int blurIntensity = 10;  // number of cone blur iterations
    float threshold = 0.5f;  // [Limit: 0..1, clamped each frame]
    int downsample = 6;      // [Limit: 1..12, clamped at each blur] divisor of the blur size

    // Set in code (or looked up by name when unset); referenced, never owned.
    engine::Shader* shader = nullptr;
    engine::Shader* blurShader = nullptr;
    engine::Shader* bloomShader = nullptr;
    engine::Shader* chromShader = nullptr;

    // Not a designer setting. With the stock shaders the Dirt effects draw their images with
    // the fused passes: the bright pass computed from the source (the quarter texels the blur
    // size samples, in a strip of many tiles, then weighted into the blur size: no bloom image,
    // quarter image or copy down), the cone blur as one filter per axis (two passes instead
    // of blurIntensity) where that costs less, its images of the blur size written in strips
    // of many tiles, and DirtAndBloom's bloom computed inside its composite. The pictures
    // match the step-by-step chain up to the rounding of its 8-bit intermediates; false runs
    // that chain, the reference the fused passes are tested against.
    bool fusedPasses = true;

    std::string_view typeName() const override { return kTypeName; }
    void fields(engine::FieldVisitor& v) override;

    void start() override;
    void onRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;
    void onDisable() override;

    // The lens material, made from `shader` (looked up when unset) on first use; null when no
    // lens shader can be found.
    engine::Material* material();

    // Looks up the unset shaders and makes the missing blur, bloom and chromatic materials.
    // False at the first shader that cannot be found. Does not make the lens material.
    bool Validation();

    // One iteration of the cone blur: a four-tap copy with the spread haloIntensity * i + 0.5.
    void FourTapCone(engine::Texture* source, engine::RenderTexture* dest, int iteration,
                     engine::Material& blur);
    // Four-tap copies through the bloom / chromatic material at a one-pixel diagonal spread.
    void BloomEffect(engine::Texture* source, engine::RenderTexture* dest);
    void ChromEffect(engine::Texture* source, engine::RenderTexture* dest);
    // Downsamples `source`, cone-blurs it blurIntensity times, and copies the result to `dest`.
    void BlurEffect(engine::Texture* source, engine::RenderTexture* dest, engine::Material& blur);

    // The owned materials, null until made (and after deactivation).
    engine::Material* BlurMaterial() const { return blurMaterial.get(); }
    engine::Material* BloomMaterial() const { return bloomMaterial.get(); }
    engine::Material* ChromMaterial() const { return chromMaterial.get(); }
    engine::Material* LensMaterial() const { return lensMaterial.get(); }

private:
    void destroyMaterials();
    // Whether the fused passes can stand in for the chain: the four shaders are the stock ones.
    bool stockShaders() const;
    // The Dirt effects' lens image (and DirtAndBloom's composite) through the fused passes.
    void renderFused(engine::RenderTexture* source, engine::RenderTexture* destination,
                     engine::Material& lens);
    // The row and column matrices of the whole cone blur at that blur size, where two passes
    // of them cost less than the cone steps (both null otherwise, and without blur).
    struct BlurFilters {
        engine::Texture2D* rows = nullptr;
        engine::Texture2D* columns = nullptr;
    };
    BlurFilters blurFilters(int width, int height);
    // The cone steps, `image` <-> `spare`; returns the texture written last.
    engine::RenderTexture* coneSteps(engine::RenderTexture* image, engine::RenderTexture* spare);
    // "_BlurStrips": the layouts of a pass's input and output (rows in each band, or columns
    // side by side) and the bands' apron.
    static void setBlurStrips(engine::Material& lens, int read, int written, int apron);

    ConeBlurAxis blurRows;
    ConeBlurAxis blurColumns;

    std::unique_ptr<engine::Material> lensMaterial;
    std::unique_ptr<engine::Material> blurMaterial;
    std::unique_ptr<engine::Material> bloomMaterial;
    std::unique_ptr<engine::Material> chromMaterial;
};

}  // namespace lurk::effects
