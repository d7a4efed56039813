#pragma once

// The light-shaft image effect. It sits on a camera beside BGVolumetricLighting, which gives it
// the main lights in view each frame and enables it only while there are some. Per light, in
// its image hook:
//
//   pass 0  camera image  -> S1          shafts at renderTextureSize², from the bright sky pixels
//   pass 1  S1 -> S2 -> S1 ...           blurNum radial blurs toward the light
//   pass 2  current image -> next image  composite, the blurred shafts as "_VolumetricLightingTex"
//                                        (pass 3, which filters the image, when the next image
//                                        is not of the current one's size)
//
// Every light's pass 0 reads the camera's own image; only the composite chains, through the
// full-size temporaries T1/T2 when there are two lights or more (one light writes the
// destination directly). Where the next image hook takes an additive layer (the projection's
// mesh composition, see engine/render/image_chain.h), the last light's composite is left to it:
// its shafts go on as the layer with the factor _LightingColor x _LightingIntensity, and with
// one light the hook's output is its source, untouched. A light whose mask is black all over
// (nothing bright in its reach: most views indoors) has black shafts, which add nothing: where
// the device can tell that at once (a software rasteriser, which waits for the mask at little
// cost), its blurs and composite are not drawn, and its image goes on unchanged (copied, or
// handed on as it is). The material and settings come from BGVolumetricLighting::Instance().
// All textures are pool temporaries released within the hook.

#include <string_view>
#include <vector>

#include "engine/render/render_types.h"
#include "engine/scene/component.h"

namespace lurk::engine {
class Material;
class RenderTexture;
}  // namespace lurk::engine

namespace lurk::lighting {

class BGMainLight;
class BGVolumetricLighting;

class BGPostProcessingBehavior final : public engine::Component {
public:
    std::string_view typeName() const override { return "BGPostProcessingBehavior"; }

    void onDisable() override;
    void onRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;

    // The lights to draw this frame, in registry order (copied; no allocation once grown).
    void SetInViewLights(const std::vector<BGMainLight*>& lights);
    const std::vector<BGMainLight*>& inViewLights() const { return m_InViewLights; }

    static void PrepareOneLight(const BGMainLight& mainLight,
                                const BGVolumetricLighting& volumetricLighting,
                                engine::Material& material);
    static engine::RenderTextureFormat GetRenderTextureFormat(
        const BGVolumetricLighting& volumetricLighting);
    // The format the shaft textures of one light are made in: GetRenderTextureFormat, except
    // that an 8-bit camera image with a light whose blur cannot go above 1 (sample weight and
    // decay at most 1) gets 8-bit shaft textures even with supportHDR. Its shafts lie in 0 to 1
    // all along, so HDR would only add precision; 8-bit passes cost about half as much on a
    // software rasteriser. The picture differs by rounding only (at most 2 levels of 255 at
    // intensity 1, see the light-shaft pixel tests).
    static engine::RenderTextureFormat ShaftTextureFormat(
        const BGMainLight& mainLight, const BGVolumetricLighting& volumetricLighting,
        const engine::RenderTexture& originSourceRT);
    // Draws one light's shafts, built from `originSourceRT`, over `currentSourceRT` into `destRT`
    // (null = the screen). `skipBlack`: shafts found black all over (see RenderShafts) are
    // neither blurred nor composited; the image is copied.
    static void RenderOneLight(const BGMainLight& mainLight,
                               const BGVolumetricLighting& volumetricLighting,
                               engine::Material& material, engine::RenderTexture* originSourceRT,
                               engine::RenderTexture* currentSourceRT,
                               engine::RenderTexture* destRT, bool skipBlack = true);

    // Passes 0 and 1 of one light: its blurred shafts, a pool temporary the caller releases.
    // `mayBeBlack`: whether the caller can do without shafts that are black all over, which
    // add nothing. Then, where the device can tell at once that the mask has no pixel that is
    // not black (see Graphics::blitCountingPixels) and black is exact (the sparse passes'
    // case: finite colours and weights), the blurs are not drawn and the result is null.
    static engine::RenderTexture* RenderShafts(const BGMainLight& mainLight,
                                               const BGVolumetricLighting& volumetricLighting,
                                               engine::Material& material,
                                               engine::RenderTexture* originSourceRT,
                                               bool mayBeBlack = false);
    // Where the next image hook takes an additive layer: hands it one light's shafts with the
    // composite's factor (colour x intensity) in place of drawing the composite. False, with
    // nothing drawn, where it takes none. True with no layer handed on where `skipBlack` and
    // the shafts are found black all over (they would add nothing).
    static bool HandOnOneLight(const BGMainLight& mainLight,
                               const BGVolumetricLighting& volumetricLighting,
                               engine::Material& material, engine::RenderTexture* originSourceRT,
                               bool skipBlack = true);

    // Whether the hook leaves out the blurs and composites of shafts found black all over
    // (an engine switch, not a designer field: tests and benchmarks compare with it off).
    bool skipsBlackShafts = true;

private:
    std::vector<BGMainLight*> m_InViewLights;
};

}  // namespace lurk::lighting
