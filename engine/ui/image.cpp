#include "engine/ui/image.h"

#include <cmath>

#include "engine/render/texture2d.h"

namespace lurk::engine {

namespace {
float clampFill(float amount) {
    return std::isnan(amount) ? 0.0f : clamp01(amount);
}
}  // namespace

void Image::fields(FieldVisitor& v) {
    Graphic::fields(v);
    v("sprite", sprite);
    v("fillAmount", fillAmount_);
    fillAmount_ = clampFill(fillAmount_);
}

void Image::setFillAmount(float amount) {
    fillAmount_ = clampFill(amount);
}

Rect Image::filledRect() const {
    Rect r = pixelAdjustedRect();
    r.width *= fillAmount_;
    return r;
}

void Image::draw(UiPainter& painter) {
    if (fillAmount_ <= 0.0f) return;
    // The texture is cut at the fill edge, not squeezed into the filled part.
    painter.drawQuad(filledRect(), Rect{0.0f, 0.0f, fillAmount_, 1.0f}, color, sprite.get());
}

}  // namespace lurk::engine
