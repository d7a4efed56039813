#include "engine/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/bullet_backend.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine {

using physics_detail::usable;

namespace {

constexpr float kMinimumSkin = 0.0001f;
// Collide-and-slide passes per phase: enough for a corner and a slope at once.
constexpr int kSlideIterations = 4;

}  // namespace

void CharacterController::fields(FieldVisitor& v) {
    v("slopeLimit", slopeLimit);
    v("stepOffset", stepOffset);
    v("skinWidth", skinWidth);
    v("minMoveDistance", minMoveDistance);
    v("center", center);
    v("radius", radius);
    v("height", height);
}

ColliderShape CharacterController::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    s.direction = 1;
    return s;
}

CollisionFlags CharacterController::move(Vector3 motion) {
    if (!usable(motion)) {
        if (!warnedBadMotion_) {
            Log::warning("CharacterController::move on '" + printable(gameObject().name()) +
                         "': the motion is not a finite number; it does not move");
            warnedBadMotion_ = true;
        }
        return CollisionFlags::None;
    }
    Transform& t = transform();
    const Vector3 start = t.position();
    const float dt = world().phase() == World::Phase::Fixed ? world().time().fixedDeltaTime()
                                                            : world().time().deltaTime();
    auto finish = [&](CollisionFlags flags) {
        flags_ = flags;
        velocity_ = dt > 0.0f ? (t.position() - start) / dt : Vector3::zero();
        return flags;
    };
    if (motion.magnitude() < minMoveDistance) return finish(CollisionFlags::None);
    if (!usable(start)) return finish(CollisionFlags::None);

    PhysicsWorld* physics = physics_;
    if (!physics) {
        t.setPosition(start + motion);
        return finish(CollisionFlags::None);
    }
    physics->ensureSynced();
    physics->syncCollider(*this);
    const physics_detail::ColliderProxy& p = *proxy_;
    if (!p.hasShape || !p.poseValid) return finish(CollisionFlags::None);

    const float skin = std::max(skinWidth, kMinimumSkin);
    const float cosSlope = std::cos(clamp(slopeLimit, 0.0f, 90.0f) * kDeg2Rad);
    const Vector3 offset = p.world.center - start;  // object origin -> capsule centre
    // Capsule centre to the bottom of its lower hemisphere.
    const float centerToFeet = p.world.halfExtents.y + p.world.radius;

    struct Outcome {
        Vector3 pos;
        CollisionFlags flags = CollisionFlags::None;
        bool landed = false;   // the final downward pass ended on walkable ground
        Vector3 landingPoint;  // where it touched that ground
    };
    auto classify = [&](Vector3 n, Outcome& out) {
        if (n.y >= cosSlope - 1e-4f) {
            out.flags |= CollisionFlags::Below;
        } else if (n.y <= -cosSlope + 1e-4f) {
            out.flags |= CollisionFlags::Above;
        } else {
            out.flags |= CollisionFlags::Sides;
        }
    };

    // Moves the capsule centre by `delta`, stopping `skin` short of what it meets (the sweep
    // looks `skin` further than the motion, so the gap holds even when the motion would end
    // exactly touching) and sliding the rest along the surface. `landing` ends the move on
    // walkable ground instead of sliding down a slope; otherwise too steep a slope acts as a wall
    // rather than a ramp.
    auto slide = [&](Outcome& out, Vector3 delta, bool landing) {
        for (int i = 0; i < kSlideIterations; ++i) {
            const float length = delta.magnitude();
            if (length < 1e-6f) break;
            const Vector3 dir = delta / length;
            PhysicsWorld::SweepHit hit =
                physics->sweepCharacter(*this, out.pos, dir * (length + skin));
            if (!hit.hit) {
                out.pos += delta;
                break;
            }
            // Keep `skin` measured along the surface normal, not along the motion.
            const float facing = std::max(-dot(dir, hit.normal), 0.2f);
            const float advance = clamp(hit.distance - skin / facing, 0.0f, length);
            out.pos += dir * advance;
            if (hit.distance - skin / facing > length) break;  // stopped short of it anyway
            classify(hit.normal, out);
            const bool walkable = hit.normal.y >= cosSlope - 1e-4f;
            if (landing && walkable) {
                out.landed = true;
                out.landingPoint = hit.point;
                break;
            }
            Vector3 rest = delta - dir * advance;
            Vector3 n = hit.normal;
            if (!landing && !walkable && n.y > 0.0f) {
                // Too steep to climb: treat it as an upright wall.
                n = Vector3{n.x, 0.0f, n.z}.normalized();
                if (n == Vector3::zero()) break;
            }
            rest -= n * dot(rest, n);
            delta = rest;
        }
    };

    const Vector3 from = physics->depenetrateCharacter(*this, p.world.center);
    const Vector3 horizontal{motion.x, 0.0f, motion.z};
    const bool walking = horizontal.magnitude() > 1e-6f;

    // Walk, then rise or fall by the vertical motion. With `lift`, first rise by it and come
    // down by it again afterwards: that climbs a step up to the lift's height.
    auto attempt = [&](float lift) {
        Outcome out;
        out.pos = from;
        if (lift > 0.0f) {
            PhysicsWorld::SweepHit up =
                physics->sweepCharacter(*this, out.pos, {0.0f, lift + skin, 0.0f});
            lift = up.hit ? clamp(up.distance - skin, 0.0f, lift) : lift;
            out.pos.y += lift;
        }
        if (walking) slide(out, horizontal, false);
        if (motion.y > 0.0f) slide(out, {0.0f, motion.y, 0.0f}, false);
        const float down = lift + std::max(-motion.y, 0.0f);
        if (down > 0.0f) slide(out, {0.0f, -down, 0.0f}, true);
        return out;
    };

    Outcome plain = attempt(0.0f);
    Outcome result = plain;
    if (walking && stepOffset > 0.0f) {
        // The stepped move counts only when it lands on walkable ground no higher than a step
        // above the feet (not on the corner of a ledge) and gets further than walking plainly.
        Outcome stepped = attempt(stepOffset);
        const Vector3 along = horizontal.normalized();
        const float startFeet = from.y - centerToFeet;
        if (stepped.landed && stepped.landingPoint.y <= startFeet + stepOffset + skin &&
            dot(stepped.pos - from, along) > dot(plain.pos - from, along) + 1e-4f) {
            result = stepped;
        }
    }
    const Vector3 pos = result.pos;
    const CollisionFlags flags = result.flags;

    t.setPosition(pos - offset);
    physics->updateColliderPose(*this, true);
    return finish(flags);
}

}  // namespace lurk::engine
