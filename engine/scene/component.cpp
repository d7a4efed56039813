/*
 * Connects a component to its scene object and world, reached through owner_. That pointer starts
 * out null, so calls that go through it need a component already attached to an object.
 */
#include "engine/scene/component.h"

#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine {

Component::~Component() = default;

Transform& Component::transform() const { return owner_->transform(); }

World& Component::world() const { return owner_->world(); }

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    World& w = world();
    // enabled_ is set first because this check reads it. Enabling a component under an inactive
    // object therefore still takes the deactivated branch.
    if (isActiveAndEnabled()) {
        w.componentActivated(*this);
    } else {
        w.componentDeactivated(*this);
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_->activeInHierarchy() && !isDestroying();
}

void Component::startTask(Task task) { world().startTask(*this, std::move(task)); }

void Component::stopAllTasks() { world().stopTasks(id()); }

// Handlers are appended, so a second one for the same name does not replace the first.
void Component::onMessage(std::string_view name, std::function<void()> handler) {
    messageHandlers_.emplace_back(std::string(name), std::move(handler));
}

void Component::fields(FieldVisitor& visitor) { (void)visitor; }

void Component::requestDestroy() { world().queueDestroy(*this); }

}  // namespace lurk::engine
