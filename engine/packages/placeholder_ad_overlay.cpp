/*
 * Polls the advertising service's show counter every frame and turns a full-screen image on when
 * the count has changed, then off once a deadline in unscaled time has passed. start() has to run
 * first, because showFor() does nothing until the image is set.
 */
#include "engine/packages/placeholder_ad_overlay.h"

#include "engine/packages/advertising_service.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_system.h"

namespace lurk::engine {

void PlaceholderAdOverlay::fields(FieldVisitor& v) {
    v("duration", duration);
    v("color", color);
    v("sortingOrder", sortingOrder);
}

Image* PlaceholderAdOverlay::image() const {
    return image_.get();
}

void PlaceholderAdOverlay::start() {
    UiSystem::in(world());
    Image* img = getComponent<Image>();
    if (!img) img = &gameObject().addComponent<Image>();
    img->fullScreen = true;
    img->setEnabled(false);
    image_ = img;
    if (const AdvertisingService* ads = AdvertisingService::of(world())) {
        seenShows_ = ads->showCount();
    }
}

void PlaceholderAdOverlay::update() {
    // Several shows between two frames raise the placeholder once.
    if (const AdvertisingService* ads = AdvertisingService::of(world());
        ads && ads->showCount() != seenShows_) {
        seenShows_ = ads->showCount();
        showFor(duration);
    }
    if (showing_ && world().time().unscaledTimeAsDouble() >= hideAt_) hide();
}

// The deadline is checked in update(), so a disabled overlay has to take its image down here.
void PlaceholderAdOverlay::onDisable() {
    hide();
}

void PlaceholderAdOverlay::showFor(float seconds) {
    Image* img = image_.get();
    if (!img) return;
    img->color = color;
    img->sortingOrder = sortingOrder;
    img->setEnabled(true);
    // A new call replaces the deadline instead of adding to it. Negative times count as zero.
    hideAt_ = world().time().unscaledTimeAsDouble() + static_cast<double>(std::max(seconds, 0.0f));
    showing_ = true;
}

void PlaceholderAdOverlay::hide() {
    showing_ = false;
    if (Image* img = image_.get()) img->setEnabled(false);
}

}  // namespace lurk::engine
