#pragma once

// The base of the user-interface elements: a rectangle on the screen, a colour and a draw order.
// Elements are drawn by the world's UiSystem over the screen after every camera has rendered
// (docs/ui.md). Screen pixels have their origin at the bottom-left corner, as input positions do.

#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::engine {

class Texture;
class UiSystem;

// What an element draws with: textured or plain quads given in screen pixels.
class UiPainter {
public:
    virtual ~UiPainter() = default;
    // Draws `pixels` with the part `uv` of `texture` (a plain colour when null), tinted by
    // `color`, alpha-blended over what is there. [pixels: Units: screen pixels]
    virtual void drawQuad(Rect pixels, Rect uv, Color color, Texture* texture) = 0;
};

class Graphic : public Component {
public:
    // Designer fields.
    Rect rect{0.0f, 0.0f, 100.0f, 100.0f};  // [Units: screen pixels, origin bottom-left]
    bool fullScreen = false;                // cover the whole screen, whatever `rect` says
    Color color = Color::white();
    int sortingOrder = 0;  // lower orders draw first, ties in enabling order

    void fields(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;

    // The rectangle it covers now: `rect`, or the whole screen of the current device when
    // `fullScreen` (empty without a device). [Units: screen pixels]
    Rect screenRect() const;
    // screenRect() on whole pixels: the position rounded to the nearest pixel, the size cut
    // down to whole pixels (never negative). A texture made at this size maps one texel to one
    // pixel, and the element never grows past its designer rectangle by more than half a pixel.
    Rect pixelAdjustedRect() const;

    // Draws the element through `painter`; the UiSystem calls it for active and enabled
    // elements, in sorting order.
    virtual void draw(UiPainter& painter) = 0;

private:
    friend class UiSystem;
    UiSystem* system_ = nullptr;
};

}  // namespace lurk::engine
