#pragma once

// A camera's glitch look: one full-screen pass of "Hidden/GlitchImageEffect" chosen by `type`
// (interference, block noise, wave, scan lines), fed the designer settings every frame and the
// content texture "GlitchNoiseTex" as "_NoiseTex".
//
//   auto& glitch = cameraObject.addComponent<GlitchImageEffect>();
//   glitch.type = GlitchType::Type4;
//
// A `blend` of 1 or more draws pass `type`; between 0 and 1, pass `type` + 4, the same look
// mixed with the plain image; 0 or less copies the image through unchanged (what the mix gives
// there), so no pass fetches the plain image only to weigh it by 0. From an 8-bit image (not
// sRGB) into a destination of its size it draws the pass 8 further on, the same look with
// cheaper fetches.
//
// The material and the noise texture are made at creation and dropped at destruction;
// disabling and enabling the component keeps them. A missing or unsupported shader disables
// the component without a message.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/render/texture2d.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::effects {

// The look, and the shader pass that draws it.
enum class GlitchType : std::int32_t { Type1 = 0, Type2 = 1, Type3 = 2, Type4 = 3 };

class GlitchImageEffect : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "GlitchImageEffect";
    static constexpr std::string_view kShaderName = "Hidden/GlitchImageEffect";
    static constexpr std::string_view kNoiseTextureName = "GlitchNoiseTex";
    // Pass `type` draws the look at full strength; pass `type` + this offset mixes it with the
    // plain image by `blend` (used for a blend between 0 and 1 only).
    static constexpr int kBlendedPassOffset = 4;
    // Passes 0 to 7 plus this offset draw the same looks into a destination of the source's
    // size: those that move the image along its rows filter it from plain fetches of the
    // pixel's row (to within a level; cheaper than filtered fetches on a software rasteriser).
    static constexpr int kSameSizePassOffset = 8;

    GlitchType type = GlitchType::Type1;
    float blend = 1.0f;           // [Limit: 0..1] 0 leaves the image unchanged
    float frequency = 1.0f;
    float interference = 130.0f;  // [Units: bands over the image height]
    float noise = 0.15f;
    float scanLine = 1.0f;
    float colored = 0.25f;
    float intensityType3 = 10.0f;
    float lines = 240.0f;         // [Units: scan lines over the image height]
    float scanSpeed = 2.0f;
    float linesThreshold = 0.7f;  // [Limit: 0..1]
    float exposure = 0.3f;

    std::string_view typeName() const override { return kTypeName; }
    void fields(engine::FieldVisitor& v) override;

    void awake() override;
    void onRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;
    void onDestroy() override;

    engine::Shader* shader() const { return shader_; }
    engine::Material* mtrl() const { return mtrl_.get(); }
    engine::Texture2D* noiseTex() const { return noiseTex_.get(); }
    // Sets the look's properties ("_Blend", "_Noise", "_NoiseTex", ...) on `m`, a material of
    // the glitch shader or of any shader with the same properties, as the image hook does.
    void setProperties(engine::Material& m) const;

private:
    engine::Shader* shader_ = nullptr;
    std::unique_ptr<engine::Material> mtrl_;
    std::shared_ptr<engine::Texture2D> noiseTex_;
    std::optional<int> warnedType_;  // the bad type last warned about, until a good one
};

}  // namespace lurk::effects
