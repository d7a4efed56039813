#pragma once

// An element that shows a texture as it is: a content texture, or a render texture that a
// camera draws into (the post-effects camera shows a projection camera's image this way).
//
//   auto& image = object.addComponent<RawImage>();
//   image.rect = {0, 0, 640, 360};
//   image.setTexture(renderTexture);   // not owned; reads as none once the texture is gone

#include <memory>

#include "engine/render/texture.h"
#include "engine/ui/graphic.h"

namespace lurk::engine {

class Texture2D;

class RawImage final : public Graphic {
public:
    // Designer fields (after those of Graphic).
    // A content texture to show while no texture is set by code.
    std::shared_ptr<Texture2D> sourceTexture;
    Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};  // the part of the texture shown, in uv units

    std::string_view typeName() const override { return "RawImage"; }
    void fields(FieldVisitor& v) override;

    // The texture it shows: the one set by code if it still exists, else `sourceTexture`, else
    // none (the element then draws its colour).
    Texture* texture() const;
    // Shows `texture` (not owned; null clears it). A texture destroyed later reads as none,
    // so a released temporary texture is never drawn.
    void setTexture(Texture* texture);

    void draw(UiPainter& painter) override;

private:
    TextureRef texture_;
};

}  // namespace lurk::engine
