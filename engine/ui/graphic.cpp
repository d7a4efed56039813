/*
 * Ties an element's enable and disable hooks to the world's UiSystem, and works out which screen
 * pixels the element covers.
 */
#include "engine/ui/graphic.h"

#include <cmath>

#include "engine/render/screen.h"
#include "engine/scene/world.h"
#include "engine/ui/ui_system.h"

namespace lurk::engine {

void Graphic::fields(FieldVisitor& v) {
    v("rect", rect);
    v("fullScreen", fullScreen);
    v("color", color);
    v("sortingOrder", sortingOrder);
}

void Graphic::onEnable() {
    // Without a UiSystem in the world yet, the element stays unregistered until adoptExisting()
    // picks it up.
    if (UiSystem* system = world().getSystem<UiSystem>()) system->add(*this);
}

void Graphic::onDisable() {
    if (system_) system_->remove(*this);
}

Rect Graphic::screenRect() const {
    if (fullScreen) {
        return {0.0f, 0.0f, static_cast<float>(Screen::width()),
                static_cast<float>(Screen::height())};
    }
    return rect;
}

Rect Graphic::pixelAdjustedRect() const {
    const Rect r = screenRect();
    // Sizes are floored and positions rounded: x 10.6 and width 99.9 give 11 and 99, while NaN or
    // infinity gives 0.
    auto whole = [](float size) {
        return std::isfinite(size) && size > 0.0f ? std::floor(size) : 0.0f;
    };
    auto nearest = [](float position) {
        return std::isfinite(position) ? std::round(position) : 0.0f;
    };
    return {nearest(r.x), nearest(r.y), whole(r.width), whole(r.height)};
}

}  // namespace lurk::engine
