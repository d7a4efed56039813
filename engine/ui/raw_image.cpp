/*
 * Draws one quad whose texture is chosen at draw time, a reference set by code going ahead of the
 * designer's field.
 */
#include "engine/ui/raw_image.h"

#include "engine/render/texture2d.h"

namespace lurk::engine {

void RawImage::fields(FieldVisitor& v) {
    Graphic::fields(v);
    v("sourceTexture", sourceTexture);
    v("uvRect", uvRect);
}

Texture* RawImage::texture() const {
    if (Texture* set = texture_.get()) return set;
    return sourceTexture.get();
}

void RawImage::setTexture(Texture* texture) {
    // Null stores an empty reference, so texture() falls back to sourceTexture.
    texture_ = texture ? texture->ref() : TextureRef{};
}

void RawImage::draw(UiPainter& painter) {
    painter.drawQuad(pixelAdjustedRect(), uvRect, color, texture());
}

}  // namespace lurk::engine
