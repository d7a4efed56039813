#include "apps/lurk/demo_level.h"

#include "apps/lurk/registration.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/animation/animation.h"
#include "engine/animation/animation_system.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/navigation/navigation.h"
#include "engine/packages/packages.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_registration.h"
#include "engine/scene/assets.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "gameplay/ai_controller.h"
#include "gameplay/gameplay_registration.h"
#include "gameplay/trigger_hide.h"

namespace lurk::app {

using namespace lurk::engine;
using lurk::gameplay::AIBehavior;
using lurk::gameplay::AIController;
using lurk::gameplay::TriggerHide;

namespace {

constexpr std::string_view kSceneName = "demo";
constexpr float kPlayerSpeed = 7.0f;  // [Units: m/s] faster than the enemy's run, so it escapes

// Where the scripted player goes (the ground positions of the scene's places).
constexpr Vector3 kInTheEnemysPath{4.0f, 0.0f, 0.5f};
constexpr Vector3 kLocker{12.0f, 0.0f, 4.0f};
constexpr Vector3 kCabin{13.0f, 0.0f, 11.0f};
constexpr Vector3 kLedge{13.0f, 0.0f, 14.5f};

class Timeline {
public:
    Timeline(const World& world, const std::function<void(const DemoTimelineEntry&)>& sink)
        : world_(world), sink_(sink) {}
    void add(DemoEvent event, std::string text) const {
        if (sink_) sink_(DemoTimelineEntry{world_.time().time(), event, std::move(text)});
    }

private:
    const World& world_;
    const std::function<void(const DemoTimelineEntry&)>& sink_;
};

// On the enemy: hears the attack animation's callbacks after the enemy's own handlers.
class AttackListener : public Component {
public:
    const Timeline* timeline = nullptr;
    int endAttacks = 0;

    void awake() override {
        onMessage("StartAttack", [this] {
            timeline->add(DemoEvent::Attacks, "enemy swings at the player (StartAttack)");
        });
        onMessage("EndAttack", [this] {
            ++endAttacks;
            timeline->add(DemoEvent::Hits, "the blow lands (EndAttack, hit sound)");
        });
    }
};

// Plays the player's part and writes the timeline of what the level's components do.
class DemoDirector : public Component {
public:
    const Timeline* timeline = nullptr;
    AIController* enemy = nullptr;
    Animator* enemyAnimator = nullptr;
    AttackListener* listener = nullptr;
    GameObject* player = nullptr;
    FirstPersonController* walker = nullptr;
    CameraLook* look = nullptr;
    TriggerHide* locker = nullptr;
    GameObject* cabin = nullptr;
    Animation* cabinAnimation = nullptr;

    void start() override {
        behavior_ = enemy->waypoints.behavior;
        wayIndex_ = enemy->waypoints.wayIndex;
        timeline->add(DemoEvent::Patrols, "enemy patrols between " + waypointName(0) + " and " +
                                              waypointName(1) + "; the player waits far away");
        startTask(script());
    }

    void lateUpdate() override { observe(); }

private:
    Task script() {
        co_await WaitForSeconds{0.5f};
        walkTo(kInTheEnemysPath, "the player walks into the enemy's path");
        while (listener->endAttacks == 0) co_await NextFrame{};
        walkTo(kLocker, "the player runs for the locker");
        while (!locker->holdsPlayer()) co_await NextFrame{};
        co_await WaitForSeconds{1.0f};
        walkTo(kCabin, "the player heads for the elevator");
        while (player->transform().parent() != &cabin->transform() || walker->isFollowingPath()) {
            co_await NextFrame{};
        }
        cabinAnimation->play();
        timeline->add(DemoEvent::ElevatorMoves, "the elevator goes up");
        while (cabinAnimation->isPlaying()) co_await NextFrame{};
        timeline->add(DemoEvent::ElevatorStops,
                      "the elevator stops at the top: the player rode up " +
                          number(player->transform().position().y - boardedAt_) + " units");
        walkTo(kLedge, "the player steps out onto the ledge");
    }

    void walkTo(Vector3 where, const std::string& what) {
        const Vector3 points[] = {where};
        walker->followPath(points, kPlayerSpeed);
        timeline->add(DemoEvent::Walks, what);
    }

    void observe() {
        const AIBehavior now = enemy->waypoints.behavior;
        if (now != behavior_) {
            if (now == AIBehavior::Chase &&
                (behavior_ == AIBehavior::Patrol || behavior_ == AIBehavior::RandomPatrol)) {
                timeline->add(DemoEvent::Sees, "enemy sees the player and gives chase");
            } else if (now == enemy->waypoints.lastBehavior && !enemy->visible.isVisible) {
                timeline->add(DemoEvent::LosesPlayer,
                              "enemy loses the player and goes back to its patrol");
            } else if (now == enemy->waypoints.lastBehavior && !enemy->visible.lastPlayerTr) {
                timeline->add(DemoEvent::GivesUp,
                              "the player is too far: enemy gives up and patrols again");
            }
            behavior_ = now;
        }
        if (enemy->waypoints.wayIndex != wayIndex_) {
            wayIndex_ = enemy->waypoints.wayIndex;
            timeline->add(DemoEvent::HeadsFor, "enemy heads for " + waypointName(wayIndex_));
        }
        // The contact step lets go of the agent and sends a playing swing to "idle" in one go.
        const bool stopped = enemy->configuration.stopAgent;
        if (stoppedBefore_ && !stopped && stateBefore_ == "attack") {
            timeline->add(DemoEvent::BreaksOff,
                          "the player backs off mid-swing: enemy breaks off (idle) and chases");
        }
        stoppedBefore_ = stopped;
        stateBefore_ = std::string(enemyAnimator->currentStateName(0));

        if (AudioSource* cry = enemy->sound.sourceHeadChase.get()) {
            const bool crying = cry->isPlaying();
            if (crying && !crying_) timeline->add(DemoEvent::Screams, "enemy screams (scare cry)");
            crying_ = crying;
        }

        Transform* parent = player->transform().parent();
        if (parent != parent_) {
            if (parent == &cabin->transform()) {
                boardedAt_ = player->transform().position().y;
                timeline->add(DemoEvent::Boards,
                              "the player boards the elevator (head bob " + headBob() + ")");
            } else if (!parent) {
                timeline->add(DemoEvent::StepsOut,
                              "the player steps off the elevator (head bob " + headBob() + ")");
            }
            parent_ = parent;
        }
    }

    std::string waypointName(int index) const {
        const auto& points = enemy->waypoints.points;
        if (index < 0 || index >= static_cast<int>(points.size()) || !points[index]) return "?";
        return points[static_cast<std::size_t>(index)]->name();
    }
    std::string headBob() const {
        return look ? number(look->landingDip) + " / " + number(look->landingTilt) : "-";
    }
    static std::string number(float value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
        return text;
    }

    AIBehavior behavior_ = AIBehavior::Stay;
    int wayIndex_ = 0;
    bool stoppedBefore_ = false;
    std::string stateBefore_;
    bool crying_ = false;
    Transform* parent_ = nullptr;
    float boardedAt_ = 0.0f;
};

template <class T>
T* find(World& world, std::string_view object) {
    GameObject* o = world.find(object);
    T* component = o ? o->getComponentInChildren<T>() : nullptr;
    if (!component) {
        Log::error("The demo level has no \"" + std::string(object) +
                   "\" with the component it needs");
    }
    return component;
}

}  // namespace

bool playDemoLevel(const DemoOptions& options,
                   const std::function<void(const DemoTimelineEntry&)>& onEvent) {
    registerEverything();
    World world;
    world.random().setSeed(options.seed);
    world.addSystem(std::make_unique<PhysicsWorld>());
    world.addSystem(std::make_unique<NavigationSystem>());
    world.addSystem(std::make_unique<AnimationSystem>());
    world.addSystem(std::make_unique<AudioSystem>());
    auto& scenes = world.addSystem(SceneManager::fromContent(world));
    if (!scenes.loadScene(kSceneName)) return false;

    Timeline timeline(world, onEvent);
    auto* enemy = find<AIController>(world, "Enemy");
    auto* enemyAnimator = find<Animator>(world, "Enemy");
    auto* walker = find<FirstPersonController>(world, "Player");
    auto* look = find<CameraLook>(world, "Player");
    auto* locker = find<TriggerHide>(world, "Locker");
    auto* cabinAnimation = find<Animation>(world, "Cabin");
    if (!enemy || !enemyAnimator || !walker || !look || !locker || !cabinAnimation) return false;

    auto& listener = enemy->gameObject().addComponent<AttackListener>();
    listener.timeline = &timeline;
    auto& director = world.createObject("Demo Director").addComponent<DemoDirector>();
    director.timeline = &timeline;
    director.enemy = enemy;
    director.enemyAnimator = enemyAnimator;
    director.listener = &listener;
    director.player = &walker->gameObject();
    director.walker = walker;
    director.look = look;
    director.locker = locker;
    director.cabin = &cabinAnimation->gameObject();
    director.cabinAnimation = cabinAnimation;

    // The zones' own log lines go on the timeline too.
    const Log::SinkId sink = Log::addSink([&timeline](LogLevel level, std::string_view text) {
        if (level != LogLevel::Info) return;
        if (text == "123")
            timeline.add(DemoEvent::Hides, "the player hides in the locker (log \"123\")");
        if (text == "321")
            timeline.add(DemoEvent::LeavesHiding, "the player leaves the locker (log \"321\")");
    });

    // Until the game time is up: below 3 frames per second the game clock's cap on one frame
    // (maximumDeltaTime) makes a frame cover less than 1 / frameRate.
    const float dt = 1.0f / options.frameRate;
    const double end = static_cast<double>(options.seconds) - 0.5 * static_cast<double>(dt);
    while (world.time().timeAsDouble() < end) world.step(dt);
    Log::removeSink(sink);
    timeline.add(DemoEvent::Ends, "demo ends");
    return true;
}

}  // namespace lurk::app
