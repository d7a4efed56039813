#pragma once

// What the apps show in place of an ad: a full-screen image drawn by the ui system for a few
// seconds each time the world's AdvertisingService shows an ad (or when told to).
//
//   world.createObject("AdOverlay").addComponent<PlaceholderAdOverlay>();
//
// At start it puts a full-screen Image (hidden) on its object, unless it has one, and makes
// sure the world has a UiSystem. Ads shown before it started are not replayed.

#include <cstddef>

#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::engine {

class Image;

class PlaceholderAdOverlay final : public Component {
public:
    // Designer fields.
    float duration = 3.0f;  // how long an ad stays up [Units: s of unscaled time] [Limit: >= 0]
    Color color{0.08f, 0.08f, 0.1f, 0.92f};
    int sortingOrder = 10000;  // over the rest of the ui

    std::string_view typeName() const override { return "PlaceholderAdOverlay"; }
    void fields(FieldVisitor& v) override;

    void start() override;
    void update() override;
    void onDisable() override;

    // Shows the placeholder for `seconds` from now. [Units: s of unscaled time]
    void showFor(float seconds);
    void hide();
    bool isShowing() const { return showing_; }
    Image* image() const;

private:
    Ref<Image> image_;
    std::size_t seenShows_ = 0;
    double hideAt_ = 0.0;
    bool showing_ = false;
};

}  // namespace lurk::engine
