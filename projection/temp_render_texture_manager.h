#pragma once

// TempRenderTextureManager: sits on a post-effects camera. Each time that camera is about to
// render, it renders a separate scene camera (through its Orvix projection when that component
// is active) into a temporary texture of a raw image's pixel size and shows the texture in the
// raw image. The scene camera stays disabled except for that one render.
//
//   auto& manager = postfxObject.addComponent<TempRenderTextureManager>();
//   manager.sceneCamera = &sceneCamera;     // carries an Orvix; normally left disabled
//   manager.renderRawImage = &rawImage;
//   world.validate(manager);                // or let start() find the Orvix
//
// The texture belongs to the engine's pool and is held from one pre-cull of the post-effects
// camera to the next (or to the component's destruction).

#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/ui/raw_image.h"
#include "projection/orvix.h"

namespace lurk::engine {
class RenderTexture;
}

namespace lurk::projection {

class TempRenderTextureManager : public engine::Component {
public:
    // Designer settings.
    engine::Ref<engine::Camera> sceneCamera;       // the camera that renders the scene
    engine::Ref<engine::RawImage> renderRawImage;  // where the texture is shown

    // The camera on this component's own object, found by Init().
    engine::Ref<engine::Camera> postfxCamera;

    std::string_view typeName() const override { return "TempRenderTextureManager"; }
    void fields(engine::FieldVisitor& v) override;

    void start() override;
    void onValidate() override;
    void onPreCull() override;
    void onPostRender() override;
    void onDestroy() override;

    // Finds the Orvix of sceneCamera's object and this object's camera, while the component is
    // active and enabled and both references are set.
    void Init();
    // Gives the texture back to the pool and clears it from the raw image.
    void ReleaseTempTexture();
    bool IsReadyToRender() const;

    // Read-only views, for tools and tests.
    Orvix* GetOrvix() const { return orvix.get(); }
    engine::RenderTexture* TempTexture() const { return tempRT; }

private:
    engine::Ref<Orvix> orvix;
    engine::RenderTexture* tempRT = nullptr;  // a pool texture
};

}  // namespace lurk::projection
