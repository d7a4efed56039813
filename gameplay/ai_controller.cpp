/*
 * Drives an enemy from two loops that share the public records. A timed vision task overlaps a
 * sphere, filters the hits by cone and line of sight, then stores the last-seen target and may
 * switch the behaviour to Chase. The frame update reads that state in a fixed order: contact,
 * patrol, ambient voice, chase. Movement goes through setMode, which picks walk or run, and then
 * Move, which turns the mode into agent speed and footsteps. Animation messages close the loop,
 * with StartAttack parking the behaviour in Stay and EndAttack resuming the chase. Missing content
 * is warned about once per component and then skipped.
 */
#include "gameplay/ai_controller.h"

#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {

using namespace lurk::engine;

namespace {

// Overlap results a scan takes at first; the buffer doubles (within the scan) when it fills.
constexpr std::size_t kInitialScanCapacity = 16;

constexpr std::string_view kAttackState = "attack";
constexpr std::string_view kIdleState = "idle";

// The clip sets and sources, for the once-only content warnings.
enum SoundSlot : int {
    // Each slot is a shift applied to kSoundBase (bit 9), so the last one, kSlotClipsDamage = 8,
    // lands on bit 17 of the 32-bit warned_ mask.
    kSlotSourceFoot,
    kSlotSourceBody,
    kSlotSourceHeadChase,
    kSlotSourceHeadDefault,
    kSlotClipsDefault,
    kSlotClipsChase,
    kSlotClipsWalk,
    kSlotClipsRun,
    kSlotClipsDamage,
};

}  // namespace

const char* toString(AIBehavior behavior) {
    switch (behavior) {
        case AIBehavior::Stay:
            return "Stay";
        case AIBehavior::Patrol:
            return "Patrol";
        case AIBehavior::RandomPatrol:
            return "RandomPatrol";
        case AIBehavior::Chase:
            return "Chase";
    }
    // Reached when the number held is none of the enumerators, which a value read from a scene
    // file can be.
    return "unknown";
}

void AIController::fields(FieldVisitor& v) {
    v("configuration", configuration);
    v("waypoints", waypoints);
    v("visible", visible);
    v("sound", sound);
    v("advanced", advanced);
}

void AIController::awake() {
    onMessage("StartAttack", [this] { StartAttack(); });
    onMessage("EndAttack", [this] { EndAttack(); });
    // The scan grows this buffer by doubling, so it must not start empty: 0 results would equal
    // size 0, and 0 * 2 stays 0, which would loop forever.
    hits_.resize(kInitialScanCapacity);
}

void AIController::start() {
    configuration.animator = getComponent<Animator>();
    configuration.agent = getComponent<NavMeshAgent>();
    const int count = static_cast<int>(waypoints.points.size());
    // An empty list gives -1 here.
    waypoints.wayLastIndex = count - 1;
    waypoints.wayTarget = count > 0 ? waypoints.points.front() : Ref<GameObject>();
    // This snapshot is what the enemy goes back to when it gives up a chase, so it is taken before
    // anything can switch the behaviour.
    waypoints.lastBehavior = waypoints.behavior;
    advanced.playerHideTrans = world().findWithTag("Player");
    // The delay is passed by value: changing findTargetDelay later does not alter the task already
    // running.
    startTask(FindTargetsWithDelay(advanced.findTargetDelay));
    checkContent();
}

void AIController::checkContent() {
    if (!animator()) {
        warnOnce(kNoAnimator, "has no Animator on its object: it neither animates nor attacks");
    }
    if (!agent()) {
        warnOnce(kNoAgent, "has no NavMeshAgent on its object: it does not move");
    }
    const int count = static_cast<int>(waypoints.points.size());
    if (count == 0) {
        warnOnce(kNoWaypoints, "has no waypoints: it does not patrol");
    } else if (waypoints.wayIndex < 0 || waypoints.wayIndex >= count) {
        warnOnce(kBadWayIndex, "has waypoints.wayIndex " + std::to_string(waypoints.wayIndex) +
                                   " outside its " + std::to_string(count) +
                                   " waypoints: it starts from waypoint 0");
        // Reset only after the warning text has quoted the bad value.
        waypoints.wayIndex = 0;
    }
    if (waypoints.behavior == AIBehavior::Chase) {
        warnOnce(kStartsInChase,
                 "starts in Chase, which is meant for run time: it waits where it is until it "
                 "sees a target, and returns to waiting after a chase");
    }
    if (!advanced.playerHideTrans) {
        warnOnce(kNoPlayer,
                 "found no object tagged \"Player\": its ambient voice stays silent and the scare "
                 "cry is not re-armed");
    }
    struct SourceCheck {
        const Ref<AudioSource>& source;
        int slot;
        const char* text;
    };
    const SourceCheck sources[] = {
        {sound.sourceFoot, kSlotSourceFoot, "has no sound.sourceFoot: footsteps stay silent"},
        {sound.sourceBody, kSlotSourceBody, "has no sound.sourceBody: hit sounds stay silent"},
        {sound.sourceHeadChase, kSlotSourceHeadChase,
         "has no sound.sourceHeadChase: the scare cry stays silent"},
        {sound.sourceHeadDefault, kSlotSourceHeadDefault,
         "has no sound.sourceHeadDefault: the ambient voice stays silent"},
    };
    for (const auto& s : sources) {
        if (!s.source) warnOnce(kSoundBase << s.slot, s.text);
    }
    struct SetCheck {
        const AIClipSet& clips;
        int slot;
        const char* name;
    };
    const SetCheck sets[] = {
        {sound.clipsDefault, kSlotClipsDefault, "sound.clipsDefault"},
        {sound.clipsChase, kSlotClipsChase, "sound.clipsChase"},
        {sound.clipsWalk, kSlotClipsWalk, "sound.clipsWalk"},
        {sound.clipsRun, kSlotClipsRun, "sound.clipsRun"},
        {sound.clipsDamage, kSlotClipsDamage, "sound.clipsDamage"},
    };
    for (const auto& s : sets) {
        bool any = false;
        // One usable clip is enough; an empty set and a set holding only null clips both count as
        // silent.
        for (const auto& clip : s.clips) any = any || clip != nullptr;
        if (!any)
            warnOnce(kSoundBase << s.slot,
                     std::string("has no clip in ") + s.name + ": it stays silent");
    }
}

// The step order matters. Contact sets stopAgent before patrol or chase calls Move, and a chase
// given up in the last step resumes its old behaviour on the next frame.
void AIController::update() {
    const Vector3 e = transform().position();
    // One threshold serves both the return of the ambient voice and the end of a chase: viewRadius
    // 10 plus the default 5 gives 15.
    const float far = advanced.distanceChasePlayer + visible.viewRadius;

    // 1. Contact.
    if (GameObject* target = visible.lastPlayerTr.get(); target && visible.isVisible) {
        const float d = distance(e, target->transform().position());
        if (d < advanced.distanceAttack) {
            // Must be set before Move, which reads it and holds the agent at speed 0.
            configuration.stopAgent = true;
            Move();
            // The trigger is held back while the attack state plays, so staying in range does not
            // ask for another attack on top of the current one.
            if (!inAttackState()) {
                if (Animator* a = animator()) a->setTrigger("attack");
            }
        } else {
            configuration.stopAgent = false;
            if (inAttackState()) {
                // No null check is needed: inAttackState is true only when there is an animator.
                animator()->play(kIdleState, 0);
                // StartAttack may have left the behaviour at Stay, and the forced idle cuts the
                // attack short, so the chase is resumed here instead of waiting for EndAttack.
                waypoints.behavior = AIBehavior::Chase;
            }
        }
    }

    // 2. Patrol.
    if ((waypoints.behavior == AIBehavior::Patrol ||
         waypoints.behavior == AIBehavior::RandomPatrol) &&
        !waypoints.points.empty()) {
        if (GameObject* point = waypointAt(waypoints.wayIndex)) {
            DistanceWaypoint(distance(e, point->transform().position()));
        } else {
            // A waypoint that is gone counts as reached, so the patrol walks on to the next.
            warnOnce(kMissingWaypoint, "has a missing or destroyed waypoint: it passes over it");
            DistanceWaypoint(0.0f);
        }
        // Read after DistanceWaypoint, which may just have moved wayTarget on, so the agent is
        // sent to the new point in the same frame.
        if (GameObject* target = waypoints.wayTarget.get()) {
            setAgentDestination(target->transform().position());
        }
        setMode(true, false);
        Move();
    }

    // 3. Ambient voice.
    if (GameObject* player = advanced.playerHideTrans.get();
        player && distance(e, player->transform().position()) > far) {
        // Being far away re-arms the scare cry in any behaviour, even when the ambient voice below
        // does not play.
        sound.onceScare = true;
        AudioSource* voice = sound.sourceHeadDefault.get();
        if (waypoints.behavior != AIBehavior::Chase && voice && !voice->isPlaying()) {
            if (AudioSource* cry = sound.sourceHeadChase.get()) cry->stop();
            playRandom(voice, sound.clipsDefault);
        }
    }

    // 4. Chase. Without a last-seen target (a designer start in Chase, or the return to it) the
    // enemy holds as in Stay until its vision finds one.
    if (waypoints.behavior == AIBehavior::Chase && visible.isVisible) {
        if (GameObject* target = visible.lastPlayerTr.get()) {
            const Vector3 p = target->transform().position();
            // Sent again each frame because the target moves.
            setAgentDestination(p);
            if (distance(e, p) > far) {
                setMode(false, false);
                waypoints.behavior = waypoints.lastBehavior;
                // Forgetting the target keeps the contact step from acting on it; the next scan
                // that sees something sets it again.
                visible.lastPlayerTr.reset();
            } else {
                setMode(false, true);
                Move();
            }
        }
    }
}

Task AIController::FindTargetsWithDelay(float delay) {
    for (;;) {
        // Waiting comes first, so the first scan happens one delay after start.
        co_await WaitForSeconds{delay};
        FindVisibleTargets();
    }
}

void AIController::FindVisibleTargets() {
    // Cleared before the physics check, so the list is empty, not stale, when there is no
    // PhysicsWorld.
    visible.visibleTargets.clear();
    PhysicsWorld* physics = Physics::of(world());
    if (!physics) {
        warnOnce(kNoPhysics, "found no PhysicsWorld in its world: it sees nothing");
        return;
    }
    const Vector3 e = transform().position();
    const Vector3 forward = transform().forward();
    // The span is built from hits_ on each call, so it follows a resize. The counter counts
    // overlaps, so a scan that grows its buffer adds more than one.
    const auto overlap = [&] {
        ++scanCount_;
        return static_cast<std::size_t>(physics->overlapSphereNonAlloc(
            e, visible.viewRadius, std::span<Collider*>(hits_), visible.targetMask));
    };
    std::size_t found = overlap();
    // A full buffer may have left candidates out: grow it and ask again, so that this scan sees
    // every one of them. Exactly as many candidates as the buffer holds fill it too; only more
    // than that is worth a warning.
    while (found == hits_.size()) {
        const std::size_t held = hits_.size();
        // With 16 hits in 16 slots the buffer becomes 32. A second answer of 20 warns and ends the
        // loop, while 32 would grow it to 64. The buffer is not shrunk, so later scans start with
        // the larger size.
        hits_.resize(held * 2);
        found = overlap();
        if (found > held) {
            warnOnce(kScanFull, "sees more than " + std::to_string(held) +
                                    " colliders on its target layers at once: its scan buffer "
                                    "grows to " +
                                    std::to_string(hits_.size()));
        }
    }
    // viewAngle is the full opening and the angle to forward is measured to either side, so 90
    // means 45 each way.
    const float halfAngle = visible.viewAngle * 0.5f;
    for (std::size_t i = 0; i < found; ++i) {
        Collider* candidate = hits_[i];
        // The object's origin, not the collider's centre, is what the enemy looks at.
        const Vector3 p = candidate->transform().position();
        const Vector3 dir = (p - e).normalized();
        // The comparison is strict, so a viewAngle of 0 sees nothing; the negated form also drops
        // an angle that is NaN.
        if (!(angle(forward, dir) < halfAngle)) continue;
        // The ray ends at the candidate's origin, so obstacles behind it do not block the view.
        if (physics->raycast(e, dir, distance(e, p), visible.obstacleMask)) continue;

        GameObject& seen = candidate->gameObject();
        visible.visibleTargets.push_back(&seen);
        // When several candidates pass, the last one in overlap order stays as the chase target.
        visible.lastPlayerTr = &seen;
        // A hidden target is still recorded above but starts no chase, and a running attack keeps
        // the Stay that StartAttack set.
        if (!inAttackState() && visible.isVisible) waypoints.behavior = AIBehavior::Chase;
        AudioSource* cry = sound.sourceHeadChase.get();
        if (cry && !cry->isPlaying() && sound.onceScare) {
            // The two head sounds replace each other: the voice stops for the cry here, and update
            // stops the cry for the voice.
            if (AudioSource* voice = sound.sourceHeadDefault.get()) voice->stop();
            playRandom(cry, sound.clipsChase);
            sound.onceScare = false;
        }
    }
}

void AIController::Move() {
    const bool stop = configuration.stopAgent;
    // Both branches below also require !stop, so this 0 stands. With neither mode on, the speed
    // keeps its earlier value.
    if (stop) setAgentSpeed(0.0f);
    if (modeBool("walk", walk_) && !stop) {
        setAgentSpeed(configuration.walkSpeed);
        AudioSource* foot = sound.sourceFoot.get();
        if (foot && !foot->isPlaying()) playRandom(foot, sound.clipsWalk);
    } else if (modeBool("run", run_) && !stop) {
        setAgentSpeed(configuration.runSpeed);
        AudioSource* foot = sound.sourceFoot.get();
        if (foot && !foot->isPlaying()) playRandom(foot, sound.clipsRun);
    }
}

void AIController::DistanceWaypoint(float distance) {
    if (!(distance < 1.0f)) return;
    int step = 1;
    if (waypoints.behavior == AIBehavior::RandomPatrol && waypoints.wayLastIndex > 1) {
        // The upper bound is exclusive, as playRandom also relies on: 5 waypoints give
        // wayLastIndex 4 and steps of 1 to 3. With wayLastIndex 1 the range would be empty, hence
        // the guard above.
        step = world().random().range(1, waypoints.wayLastIndex);
    }
    waypoints.wayIndex += step;
    TargetWaypoint();
}

void AIController::TargetWaypoint() {
    // A negative index (set from outside) wraps like one past the end, rather than reading
    // before the list.
    if (waypoints.wayIndex > waypoints.wayLastIndex || waypoints.wayIndex < 0) {
        // Overshoot restarts at 0 and is not carried over: with 5 waypoints, index 3 plus step 2
        // gives 5, which becomes 0, not 1.
        waypoints.wayIndex = 0;
    }
    GameObject* point = waypointAt(waypoints.wayIndex);
    // May be null for a destroyed waypoint; update then sends no destination and passes over the
    // point on the next frame.
    waypoints.wayTarget = point;
}

void AIController::StartAttack() {
    // While the player hides, the zone has sent the enemy back to its own behaviour; an attack
    // animation that was already under way must not undo that.
    if (visible.isVisible) waypoints.behavior = AIBehavior::Stay;
}

void AIController::EndAttack() {
    if (visible.isVisible) waypoints.behavior = AIBehavior::Chase;
    playRandom(sound.sourceBody.get(), sound.clipsDamage);
}

// Yaw 0 points along +Z and 90 along +X. For an enemy at yaw 30, a local angle of 60 becomes 90
// and gives about (1, 0, 0).
Vector3 AIController::DirFromAngle(float angleInDegrees, bool angleIsGlobal) const {
    if (!angleIsGlobal) angleInDegrees += transform().eulerAngles().y;
    const float a = angleInDegrees * kDeg2Rad;
    return {std::sin(a), 0.0f, std::cos(a)};
}

void AIController::setMode(bool walk, bool run) {
    walk_ = walk;
    run_ = run;
    if (Animator* a = animator()) {
        a->setBool("walk", walk);
        a->setBool("run", run);
    }
}

// The animator's value wins over the local copy, so Move follows a mode that the animator's own
// content has changed.
bool AIController::modeBool(std::string_view name, bool fallback) const {
    const Animator* a = animator();
    return a ? a->getBool(name) : fallback;
}

bool AIController::inAttackState() const {
    const Animator* a = animator();
    return a && a->isInState(0, kAttackState);
}

void AIController::setAgentSpeed(float speed) {
    if (NavMeshAgent* a = agent()) a->speed = speed;
}

void AIController::setAgentDestination(Vector3 target) {
    if (NavMeshAgent* a = agent()) a->setDestination(target);
}

GameObject* AIController::waypointAt(int index) const {
    if (index < 0 || index >= static_cast<int>(waypoints.points.size())) return nullptr;
    return waypoints.points[static_cast<std::size_t>(index)].get();
}

void AIController::playRandom(AudioSource* source, const AIClipSet& clips) {
    if (!source || clips.empty()) return;
    // The size is an exclusive upper bound, so 3 clips give 0 to 2. The empty check must come
    // first, as an empty set has no valid index.
    const int index = world().random().range(0, static_cast<int>(clips.size()));
    if (const auto& clip = clips[static_cast<std::size_t>(index)]) source->playOneShot(clip);
}

void AIController::warnOnce(std::uint32_t warning, std::string_view text) {
    if (warned_ & warning) return;
    // Bits are not cleared again, so each warning appears at most once in the component's life.
    warned_ |= warning;
    Log::warning(owner() + " " + std::string(text));
}

std::string AIController::owner() const {
    return "AIController on \"" + printable(gameObject().name()) + "\"";
}

}  // namespace lurk::gameplay
