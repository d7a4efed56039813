// Trigger overlaps: computed afresh after every fixed step from the colliders' current boxes and
// shapes, diffed against the previous step's pairs, and reported through the trigger hooks.
//
// Bullet's own pair cache is not used for this: it keeps pairs of objects that do not move (and
// teleported ones) without re-testing them every step, so its idea of who overlaps goes stale.

#include <algorithm>

#include "engine/physics/bullet_backend.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

using physics_detail::ColliderProxy;
using physics_detail::fromBt;

bool PhysicsWorld::isMobile(const Collider& c) {
    return c.isCharacter() || c.proxy_->attached != nullptr;
}

bool PhysicsWorld::isPlainTrigger(const Collider& c) {
    return c.isTrigger && !c.isCharacter();
}

bool PhysicsWorld::pairReports(const Collider& trigger, const Collider& other) const {
    if (&other == &trigger || &other.gameObject() == &trigger.gameObject()) return false;
    const Rigidbody* body = trigger.proxy_->attached;
    if (body && body == other.proxy_->attached) return false;
    if (!isMobile(trigger) && !isMobile(other)) return false;
    return layersCollide(trigger.gameObject().layer(), other.gameObject().layer());
}

bool PhysicsWorld::triggerOverlap(Collider& a, Collider& b) {
    if (a.physics_ != this || b.physics_ != this) return false;
    ensureSynced();
    Collider* trigger = isPlainTrigger(a) ? &a : &b;
    Collider* other = trigger == &a ? &b : &a;
    if (!isPlainTrigger(*trigger) || trigger->isDestroying() || other->isDestroying()) return false;
    if (!trigger->proxy_->inWorld || !other->proxy_->inWorld) return false;
    return pairReports(*trigger, *other) && collidersOverlap(*trigger, *other);
}

void PhysicsWorld::updateTriggers() {
    current_.clear();
    for (Collider* c : colliders_) {
        if (!isPlainTrigger(*c) || c->isDestroying()) continue;
        ColliderProxy& p = *c->proxy_;
        if (!p.inWorld) continue;
        const btBroadphaseProxy* handle = p.object.getBroadphaseHandle();
        triggerCandidates_.clear();
        gather(fromBt(handle->m_aabbMin), fromBt(handle->m_aabbMax), triggerCandidates_);
        for (Collider* o : triggerCandidates_) {
            if (o == c) continue;
            // Two triggers find each other twice: keep the pair from the earlier one's side.
            if (isPlainTrigger(*o) && o->serial_ < c->serial_) continue;
            if (!pairReports(*c, *o)) continue;
            if (!collidersOverlap(*c, *o)) continue;
            Pair pair;
            Collider* first = c->serial_ < o->serial_ ? c : o;
            Collider* second = first == c ? o : c;
            pair.first = first->serial_;
            pair.second = second->serial_;
            pair.a = first;
            pair.b = second;
            current_.push_back(pair);
        }
    }
    std::sort(current_.begin(), current_.end());

    // Diff the sorted lists: pairs only before are exits, pairs only now are enters.
    exits_.clear();
    enters_.clear();
    size_t i = 0, k = 0;
    while (i < pairs_.size() || k < current_.size()) {
        if (k == current_.size() || (i < pairs_.size() && pairs_[i] < current_[k])) {
            exits_.push_back(pairs_[i++]);
        } else if (i == pairs_.size() || current_[k] < pairs_[i]) {
            enters_.push_back(current_[k++]);
        } else {
            ++i;
            ++k;
        }
    }
    pairs_.swap(current_);

    // Hooks may add, disable or destroy colliders: the lists walked here are copies of pairs, and
    // each collider is looked up again through its handle before every call.
    for (const Pair& pair : exits_) dispatchTrigger(pair, false);
    for (const Pair& pair : enters_) dispatchTrigger(pair, true);
}

void PhysicsWorld::dispatchTrigger(const Pair& pair, bool enter) {
    Collider* a = pair.a.get();
    Collider* b = pair.b.get();
    // A destroyed collider (or one about to be) ends its pairs silently.
    if (!a || !b || a->isDestroying() || b->isDestroying()) return;
    // The trigger's side hears first.
    if (!a->isTrigger && b->isTrigger) std::swap(a, b);

    Ref<Collider> refs[2] = {a, b};
    for (int side = 0; side < 2; ++side) {
        Collider* self = refs[side].get();
        Collider* other = refs[1 - side].get();
        if (!self || !other) return;
        // Handles, not pointers: a hook on the first object may destroy the second outright.
        Ref<GameObject> targets[2] = {&self->gameObject(), Ref<GameObject>()};
        if (Rigidbody* rb = self->attachedRigidbody();
            rb && &rb->gameObject() != targets[0].get()) {
            targets[1] = &rb->gameObject();
        }
        for (const Ref<GameObject>& targetRef : targets) {
            const Hook hook = enter ? Hook::OnTriggerEnter : Hook::OnTriggerExit;
            // Walk by index and re-check each time: a hook may add components or destroy the
            // other collider outright.
            for (size_t n = 0; targetRef && n < targetRef->components().size(); ++n) {
                Component* component = targetRef->components()[n].get();
                other = refs[1 - side].get();
                if (!other) return;
                if (!component->implements(hook) || !component->isActiveAndEnabled()) continue;
                if (enter) {
                    component->onTriggerEnter(*other);
                } else {
                    component->onTriggerExit(*other);
                }
            }
        }
    }
}

}  // namespace lurk::engine
