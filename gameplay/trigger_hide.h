#pragma once

// TriggerHide: a hiding place. While the player is inside its trigger volume no enemy starts or
// keeps a chase or an attack, and every enemy, a chasing one included, goes back to its
// designer behaviour.
//
//   GameObject& zone = world.createObject("Locker");
//   zone.addComponent<BoxCollider>().isTrigger = true;
//   zone.addComponent<TriggerHide>();      // at start it lists every enemy of the scene
//
// The player is recognised by the tag "Player" of the collider that enters or leaves; every
// other collider is ignored. Entering logs "123" and, for each listed enemy, clears
// visible.isVisible and puts waypoints.lastBehavior back into waypoints.behavior. Leaving logs
// "321" and then asks the physics world whether the player still overlaps a hiding zone that is
// switched on: zones may overlap, and stepping out of one while still inside another keeps the
// player hidden. When no zone holds the player any more, every enemy listed by any hiding zone
// sees again (zones that started at different moments list different enemies). The zone keeps
// no record of who is inside, so switching a zone off or destroying a collider leaves nothing
// stale behind. Enemies that no longer exist are skipped (with one warning per zone).

#include <string_view>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "gameplay/ai_controller.h"

namespace lurk::gameplay {

class TriggerHide final : public engine::Component {
public:
    // Designer field: the enemies this zone controls. The start hook appends every enemy found
    // on the active objects of the scene, so an enemy listed by the designer can appear twice
    // (everything below is then simply done twice).
    std::vector<engine::Ref<AIController>> AIControllers;

    std::string_view typeName() const override { return "TriggerHide"; }
    void fields(engine::FieldVisitor& v) override;

    void start() override;
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;

    // Whether a collider tagged "Player" overlaps one of this zone's trigger colliders now, as
    // the physics world sees it (false when the zone is switched off).
    bool holdsPlayer() const;

private:
    // Every live listed enemy, with a warning (once) when some are gone.
    template <class Fn>
    void forEachEnemy(Fn&& fn);
    // The start hook's search, run once (trigger hooks may come first).
    void collectEnemies();

    bool collected_ = false;
    bool warnedMissing_ = false;
};

}  // namespace lurk::gameplay
