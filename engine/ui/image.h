#pragma once

// An element with a fill amount: a plain or textured bar filled from its left edge. A loading
// bar is an Image whose fill amount follows the load's progress.
//
//   auto& bar = object.addComponent<Image>();
//   bar.rect = {20, 20, 400, 16};
//   bar.setFillAmount(progress);   // clamped to 0..1

#include <memory>

#include "engine/ui/graphic.h"

namespace lurk::engine {

class Texture2D;

class Image final : public Graphic {
public:
    // Designer fields (after those of Graphic; "fillAmount" follows them, see fields()).
    std::shared_ptr<Texture2D> sprite;  // drawn tinted by `color`; none draws the colour alone

    std::string_view typeName() const override { return "Image"; }
    void fields(FieldVisitor& v) override;

    // How much of the element is drawn, from its left edge: 0 nothing, 1 all of it.
    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1; NaN counts as 0.
    void setFillAmount(float amount);

    // The part of the screen the fill covers now. [Units: screen pixels]
    Rect filledRect() const;

    void draw(UiPainter& painter) override;

private:
    // Kept in range by setFillAmount and after every visit of fields() (scene files and
    // animation write it through that list).
    float fillAmount_ = 1.0f;
};

}  // namespace lurk::engine
