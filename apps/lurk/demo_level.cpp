/*
 * Plays the demo level with a scripted player and reports what happens as timeline entries.
 * playDemoLevel() builds the world and its systems, loads the start scene and steps the game at a
 * fixed rate. The DemoDirector component waits for the level, looks up the objects it needs and
 * starts a coroutine that moves the player. Meanwhile its observe() methods compare the game's
 * state with the values seen last time and turn each change they know into an entry. Entries pass
 * through Timeline to the capture first and then to the caller, so a blow can ask for a frame of
 * its own.
 */
#include "apps/lurk/demo_level.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "apps/lurk/registration.h"
#include "engine/animation/animation.h"
#include "engine/animation/animation_system.h"
#include "engine/animation/animator.h"
#include "engine/audio/audio_system.h"
#include "effects/glitch_image_effect.h"
#include "engine/core/log.h"
#include "engine/core/platform.h"
#include "engine/core/preferences.h"
#include "engine/navigation/navigation.h"
#include "engine/packages/packages.h"
#include "engine/physics/physics.h"
#include "engine/render/device.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/ui/image.h"
#include "gameplay/ai_controller.h"
#include "gameplay/trigger_hide.h"
#include "startup/button_ads.h"
#include "startup/startup_services.h"

namespace lurk::app {

using namespace lurk::engine;
using lurk::gameplay::AIBehavior;
using lurk::gameplay::AIController;
using lurk::gameplay::TriggerHide;

namespace {

// Both names are looked up in the content; the director also compares the second with the active
// scene's name to notice the switch.
constexpr std::string_view kStartScene = "start";
constexpr std::string_view kLevelScene = "level";
// The level is built a few objects per frame, as on a phone, so that the loading bar is seen
// filling and the ad service (initialised by the start scene) has an interstitial ready by
// the time the level starts.
constexpr std::size_t kObjectsPerFrame = 2;

constexpr float kWalk = 3.5f;  // [Units: m/s] the scripted player's pace
constexpr float kRun = 6.0f;   // [Units: m/s] faster than an enemy's run, so it escapes

// Where the scripted player goes: ground positions of the level's places (level.json).
constexpr std::array kToTheCorridor{Vector3{4.0f, 0.0f, 11.0f}, Vector3{15.0f, 0.0f, 12.6f}};
constexpr std::array kToTheLockers{Vector3{15.0f, 0.0f, 15.0f}, Vector3{15.6f, 0.0f, 20.1f}};
// The last point lies in the elevator: the script waits there until the cabin has become the
// player's parent.
constexpr std::array kToTheElevator{Vector3{16.0f, 0.0f, 17.2f}, Vector3{21.5f, 0.0f, 15.8f},
                                    Vector3{25.0f, 0.0f, 15.8f}, Vector3{31.0f, 0.0f, 16.0f}};
constexpr float kLookFromHiding = 110.0f;  // [Units: degrees of yaw] toward the beam
constexpr float kLookBackFromLanding = 160.0f;  // [Units: degrees of yaw] down the shaft
constexpr std::array kToTheLanding{Vector3{31.0f, 0.0f, 20.5f}};

// Stamps each entry with the game time at the moment of the call. It keeps references only, so the
// world and the std::function passed in must both outlive it.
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

// One decimal is enough for the timeline: 5.96 reads "6.0".
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

// On an enemy: hears the attack animation's callbacks after the enemy's own handlers.
class AttackListener : public Component {
public:
    const Timeline* timeline = nullptr;
    // Blows landed so far. The script keeps the player in the corridor until the guard's count
    // leaves zero.
    int endAttacks = 0;

    // The handlers read `timeline` when a message arrives, not when they are registered, so it can
    // be set after addComponent() but must be set before the first swing.
    void awake() override {
        onMessage("StartAttack", [this] {
            timeline->add(DemoEvent::Attacks,
                          gameObject().name() + " swings at the player (StartAttack)");
        });
        onMessage("EndAttack", [this] {
            ++endAttacks;
            timeline->add(DemoEvent::Hits,
                          "the blow lands (EndAttack, hit sound)");
        });
    }
};

// What the timeline watches of one enemy.
struct EnemyWatch {
    AIController* ai = nullptr;
    Animator* animator = nullptr;
    AttackListener* listener = nullptr;
    // From here down: the values seen at the last observation. An entry is written when the
    // current value differs, and the new value is then stored.
    AIBehavior behavior = AIBehavior::Stay;
    int wayIndex = 0;
    bool stopped = false;
    std::string state;
    bool crying = false;
    bool running = false;

    std::string name() const { return ai->gameObject().name(); }
    // "?" stands for an index outside the list or an empty slot, so a timeline line can be written
    // whatever the index is.
    std::string waypointName(int index) const {
        const auto& points = ai->waypoints.points;
        if (index < 0 || index >= static_cast<int>(points.size()) || !points[index]) return "?";
        return points[static_cast<std::size_t>(index)]->name();
    }
};

// Finds the object by name and takes the first T on it or its children. The error is logged here
// and null returned, so enterLevel() can go on looking and one run names the other absent objects
// too.
template <class T>
T* find(World& world, std::string_view object) {
    GameObject* o = world.find(object);
    T* component = o ? o->getComponentInChildren<T>() : nullptr;
    if (!component) {
        Log::error("The level has no \"" + std::string(object) +
                   "\" with the component the demo needs");
    }
    return component;
}

// Plays the player's part and writes the timeline of what the game's components do. It is a
// run-time object, so it stays while the start scene gives way to the level.
class DemoDirector : public Component {
public:
    // Set by playDemoLevel() before the first step, like `scenes`; update() uses both without a
    // null test.
    const Timeline* timeline = nullptr;
    SceneManager* scenes = nullptr;
    bool failed = false;

    // The start scene is watched first, so an ad service that becomes ready in the frame of the
    // switch is still reported before the level is.
    void update() override {
        if (!level_) watchStart();
        if (!level_ && scenes->activeSceneName() == kLevelScene) enterLevel();
    }
    void lateUpdate() override {
        if (level_) observe();
    }

private:
    // Polled every frame until the level is entered; the two flags let each milestone be reported
    // once.
    void watchStart() {
        World& w = world();
        AdvertisingService* ads = AdvertisingService::of(w);
        if (!startedUp_ && ads && ads->isInitialized()) {
            startedUp_ = true;
            timeline->add(DemoEvent::StartsUp,
                          "start scene: stored flags cleared, ad service initialised "
                          "(mask 135); the level loads in the background");
        }
        if (!halfLoaded_) {
            GameObject* bar = w.find("Loading Bar");
            Image* image = bar ? bar->getComponent<Image>() : nullptr;
            // At least half, not exactly half: the level is built a few objects at a time, so the
            // bar can jump past 0.5.
            if (image && image->fillAmount() >= 0.5f) {
                halfLoaded_ = true;
                timeline->add(DemoEvent::Loading, "the loading bar is half full");
            }
        }
    }

    // Runs once, in the first update that finds the level active. It binds the director to the
    // level's objects, records the starting values for observe() and only then starts the script,
    // which uses those pointers without testing them.
    void enterLevel() {
        World& w = world();
        level_ = true;
        timeline->add(DemoEvent::Loaded, "the level is loaded and replaces the start scene");
        // The order matters: guard() takes the first entry of enemies_, and the script waits for
        // that enemy's blow.
        for (std::string_view name : {std::string_view("Guard"), std::string_view("Keeper")}) {
            EnemyWatch e;
            e.ai = find<AIController>(w, name);
            e.animator = find<Animator>(w, name);
            if (!e.ai || !e.animator) {
                failed = true;
                continue;
            }
            // Added to the object that holds the AIController, which may be a child of the named
            // one.
            e.listener = &e.ai->gameObject().addComponent<AttackListener>();
            e.listener->timeline = timeline;
            enemies_.push_back(std::move(e));
        }
        walker_ = find<FirstPersonController>(w, "Player");
        look_ = find<CameraLook>(w, "Player");
        hideLockers_ = find<TriggerHide>(w, "HideLockers");
        hideBench_ = find<TriggerHide>(w, "HideBench");
        cabinAnimation_ = find<Animation>(w, "Cabin");
        buttonAds_ = find<startup::Button_ads>(w, "Ads");
        glitch_ = find<effects::GlitchImageEffect>(w, "PlayerCamera");
        if (failed || !walker_ || !look_ || !hideLockers_ || !hideBench_ || !cabinAnimation_ ||
            !buttonAds_ || !glitch_) {
            failed = true;
            return;
        }
        player_ = &walker_->gameObject();
        cabin_ = &cabinAnimation_->gameObject();
        AdvertisingService* ads = AdvertisingService::of(w);
        // Counting starts from zero, so an ad already shown when the level comes up is reported
        // here, ahead of the patrol lines.
        adsShown_ = 0;
        if (ads) reportAds(*ads);
        for (EnemyWatch& e : enemies_) {
            // Stored before the first observe(), which would otherwise report the starting
            // behaviour and waypoint as changes.
            e.behavior = e.ai->waypoints.behavior;
            e.wayIndex = e.ai->waypoints.wayIndex;
            timeline->add(DemoEvent::Patrols,
                          e.name() + (e.behavior == AIBehavior::RandomPatrol
                                          ? " wanders among its waypoints at random"
                                          : " patrols between " + e.waypointName(0) + " and " +
                                                e.waypointName(1)));
        }
        startTask(script());
    }

    // The player's part as a coroutine: each co_await hands control back to the game, so the
    // script is spread over many steps. Most waits are for something to happen in the world, not
    // for a fixed time. A condition that is never met only leaves the script waiting, since the
    // loop in playDemoLevel() still ends with the game time.
    Task script() {
        co_await WaitForSeconds{0.8f};
        buttonAds_->gameObject().sendMessage("ShowInterstitial");
        // The counter is read straight after the message: still zero is taken as an ad shown,
        // anything else as a request that was only counted.
        timeline->add(DemoEvent::AdButton,
                      "the player presses the ad button: " +
                          std::string(buttonAds_->timesTriedToShowInterstitial() == 0
                                          ? "an interstitial is shown"
                                          : "no interstitial ready, the request is counted"));
        co_await WaitForSeconds{0.4f};
        // walkTo() does not wait for the player to arrive, so each leg is followed by its own
        // wait. This one lasts until the guard's first blow has landed, wherever the player is on
        // the path.
        walkTo(kToTheCorridor, kWalk, "the player leaves the start room and waits in the corridor");
        while (guard().listener->endAttacks == 0) co_await NextFrame{};
        walkTo(kToTheLockers, kRun, "the player runs for the locker room");
        // All three must hold before the view is turned: the player is in both hiding zones at
        // once and has reached the end of the path.
        while (!hideLockers_->holdsPlayer() || !hideBench_->holdsPlayer() ||
               walker_->isFollowingPath()) {
            co_await NextFrame{};
        }
        // From the hiding place the player looks out across the room, at the skylight's beam.
        player_->transform().setRotation(Quaternion::euler(0.0f, kLookFromHiding, 0.0f));
        co_await WaitForSeconds{2.0f};
        walkTo(kToTheElevator, kWalk, "the player slips out through the service passage");
        // The cabin must be the player's parent before the animation starts, or the elevator would
        // go up without the player.
        while (player_->transform().parent() != &cabin_->transform() ||
               walker_->isFollowingPath()) {
            co_await NextFrame{};
        }
        cabinAnimation_->play();
        timeline->add(DemoEvent::ElevatorMoves, "the elevator goes up");
        while (cabinAnimation_->isPlaying()) co_await NextFrame{};
        // boardedAt_ is the height observe() stored on boarding, so the difference is the climb:
        // boarding at 0.1 and stopping at 6.1 gives "6.0 units".
        timeline->add(DemoEvent::ElevatorStops,
                      "the elevator stops at the top: the player rode up " +
                          number(player_->transform().position().y - boardedAt_) + " units");
        // A slower pace for the last leg: 3.5 * 0.7 = 2.45 m/s.
        walkTo(kToTheLanding, kWalk * 0.7f, "the player steps out onto the upper landing");
        while (walker_->isFollowingPath()) co_await NextFrame{};
        // From the landing the player looks back over the shaft it came up.
        player_->transform().setRotation(Quaternion::euler(0.0f, kLookBackFromLanding, 0.0f));
    }

    // A template so that paths of different lengths can be passed as they are. It sets the path,
    // writes the line and returns at once.
    template <std::size_t N>
    void walkTo(const std::array<Vector3, N>& points, float speed, const std::string& what) {
        walker_->followPath(points, speed);
        timeline->add(DemoEvent::Walks, what);
    }

    EnemyWatch& guard() { return enemies_.front(); }

    // Catches up with the service's own count: if that went from 0 to 2 since the last call, two
    // lines are written. Calling it again without a new ad writes nothing.
    void reportAds(AdvertisingService& ads) {
        while (adsShown_ < ads.showCount()) {
            ++adsShown_;
            timeline->add(DemoEvent::AdShown, "an interstitial ad is shown (InterADS at the "
                                              "level's start)");
        }
    }

    // Looks for changes since the last call. Each part must store the new value after comparing,
    // or the same change would be reported again at every step.
    void observe() {
        if (AdvertisingService* ads = AdvertisingService::of(world())) reportAds(*ads);

        // Only the switch from off to on counts: an effect that stays on for twenty steps gives
        // one entry. That entry is also what makes FrameCapture draw the struck frame.
        const bool glitching = glitch_->enabled();
        if (glitching && !glitching_) {
            timeline->add(DemoEvent::Glitches, "the player is struck: the view glitches");
        }
        glitching_ = glitching;

        // Both zones share one loop body; the pointer beside each zone leads to its own flag of
        // whether the player was inside last time.
        for (auto [zone, inside, label] :
             {std::tuple{hideLockers_, &inLockers_, "the lockers"},
              std::tuple{hideBench_, &inBench_, "the bench's shadow"}}) {
            const bool now = zone->holdsPlayer();
            if (now == *inside) continue;
            *inside = now;
            // The zones can hold the player at the same time. Leaving the lockers while the bench
            // still holds the player adds "still hidden by the other" to the line.
            const bool stillHidden = hideLockers_->holdsPlayer() || hideBench_->holdsPlayer();
            if (now) {
                timeline->add(DemoEvent::Hides, std::string("the player hides in ") + label +
                                                    " (log \"123\")");
            } else {
                timeline->add(DemoEvent::LeavesHiding,
                              std::string("the player leaves ") + label + " (log \"321\")" +
                                  (stillHidden ? ", still hidden by the other" : ""));
            }
        }

        for (EnemyWatch& e : enemies_) observe(e);

        // Riding is read from the hierarchy: the cabin as parent means aboard, no parent means
        // stepped off. A change to some other parent is stored without an entry.
        Transform* parent = player_->transform().parent();
        if (parent != parent_) {
            if (parent == &cabin_->transform()) {
                // Taken before the ride; the script subtracts it from the height at the top.
                boardedAt_ = player_->transform().position().y;
                timeline->add(DemoEvent::Boards,
                              "the player boards the elevator (head bob " + headBob() + ")");
            } else if (!parent) {
                timeline->add(DemoEvent::StepsOut,
                              "the player steps off the elevator (head bob " + headBob() + ")");
            }
            parent_ = parent;
        }
    }

    void observe(EnemyWatch& e) {
        const AIBehavior now = e.ai->waypoints.behavior;
        // The order of the cases decides the wording. From Chase back to lastBehavior with the
        // player out of sight is "loses the player"; the same change with isVisible still set and
        // no lastPlayerTr falls through to "gives up". A change that fits no case is stored
        // without a line.
        if (now != e.behavior) {
            if (now == AIBehavior::Chase && (e.behavior == AIBehavior::Patrol ||
                                             e.behavior == AIBehavior::RandomPatrol)) {
                timeline->add(DemoEvent::Sees, e.name() + " sees the player");
            } else if (now == e.ai->waypoints.lastBehavior && !e.ai->visible.isVisible &&
                       e.behavior != AIBehavior::Patrol &&
                       e.behavior != AIBehavior::RandomPatrol) {
                timeline->add(DemoEvent::LosesPlayer,
                              e.name() + " loses the player and goes back to its rounds");
            } else if (now == e.ai->waypoints.lastBehavior && !e.ai->visible.lastPlayerTr) {
                timeline->add(DemoEvent::GivesUp,
                              "the player is too far: " + e.name() + " gives up");
            }
            e.behavior = now;
        }
        // Tested apart from the behaviour, so a new waypoint is reported even when the behaviour
        // stays the same.
        if (e.ai->waypoints.wayIndex != e.wayIndex) {
            e.wayIndex = e.ai->waypoints.wayIndex;
            timeline->add(DemoEvent::HeadsFor,
                          e.name() + " heads for " + e.waypointName(e.wayIndex));
        }
        // Read from the animator and not from the behaviour, so the entry marks when the enemy
        // starts running, which can be later than when it sees the player.
        const bool running = e.animator->currentStateName(0) == "run";
        if (running && !e.running) {
            timeline->add(DemoEvent::Chases, e.name() + " runs after the player");
        }
        e.running = running;
        // The contact step lets go of the agent and sends a playing swing to "idle" in one go.
        const bool stopped = e.ai->configuration.stopAgent;
        // e.stopped and e.state still hold the last observation here: the enemy was stopped in
        // mid-swing then and has been let go since.
        if (e.stopped && !stopped && e.state == "attack") {
            timeline->add(DemoEvent::BreaksOff, "the player backs off mid-swing: " + e.name() +
                                                    " breaks off (idle) and chases");
        }
        e.stopped = stopped;
        // Stored after the test above, which needs the state from the observation before.
        e.state.assign(e.animator->currentStateName(0));
        // The source may be absent; the enemy then has no scream entry and the rest is still
        // watched.
        if (AudioSource* cry = e.ai->sound.sourceHeadChase.get()) {
            const bool crying = cry->isPlaying();
            if (crying && !e.crying) {
                timeline->add(DemoEvent::Screams, e.name() + " screams (scare cry)");
            }
            e.crying = crying;
        }
    }

    // The camera's two landing values as they are at the moment of the call, so the lines for
    // boarding and stepping off can be compared: 0.5 and 3 read "0.5 / 3.0".
    std::string headBob() const {
        return number(look_->landingDip) + " / " + number(look_->landingTilt);
    }

    // Set once on entering the level; it moves the director from watching the start scene to
    // observing the level.
    bool level_ = false;
    bool startedUp_ = false;
    bool halfLoaded_ = false;
    // Filled in enterLevel() and not changed in size afterwards; the guard comes first.
    std::vector<EnemyWatch> enemies_;
    // This and the pointers below are borrowed from the level's objects, looked up once in
    // enterLevel(); the director does not own them.
    FirstPersonController* walker_ = nullptr;
    CameraLook* look_ = nullptr;
    TriggerHide* hideLockers_ = nullptr;
    TriggerHide* hideBench_ = nullptr;
    Animation* cabinAnimation_ = nullptr;
    startup::Button_ads* buttonAds_ = nullptr;
    effects::GlitchImageEffect* glitch_ = nullptr;
    GameObject* player_ = nullptr;
    GameObject* cabin_ = nullptr;
    // How many of the ad service's shown ads have an entry already.
    std::size_t adsShown_ = 0;
    bool glitching_ = false;
    bool inLockers_ = false;
    bool inBench_ = false;
    // The player's parent at the last observation, kept only to notice a change.
    Transform* parent_ = nullptr;
    float boardedAt_ = 0.0f;
};

}  // namespace

// Builds the world, plays the demo to its end time and lets the capture finish. False when the
// start scene does not load or when the capture's finish() fails. Both `capture` and the two
// callbacks may be empty.
bool playDemoLevel(const DemoOptions& options,
                   const std::function<void(const DemoTimelineEntry&)>& onEvent,
                   DemoCapture* capture, const std::function<void(float)>& onStep) {
    registerEverything();
    // Kept as a named std::function because Timeline stores a reference to it: a plain lambda
    // would be converted to a temporary that is gone after the constructor. The capture hears an
    // entry before the caller does.
    const std::function<void(const DemoTimelineEntry&)> sink =
        [&onEvent, capture](const DemoTimelineEntry& entry) {
            if (capture) capture->onEvent(entry);
            if (onEvent) onEvent(entry);
        };
    // Without a capture the run is headless on the null device, which draws nothing but lets
    // the camera's components set up as they would on a phone.
    std::unique_ptr<Device> nullDevice;
    // The pointer is declared before the world, so the device is destroyed after it. With a
    // capture, attach() makes the device instead.
    if (!capture) nullDevice = createDevice(DeviceKind::Null, {}).device;
    World world;
    // Seeded before any scene is loaded, so random choices made while loading are repeatable too.
    world.random().setSeed(options.seed);
    if (capture) capture->attach(world);
    world.addSystem(std::make_unique<PhysicsWorld>());
    world.addSystem(std::make_unique<NavigationSystem>());
    world.addSystem(std::make_unique<AnimationSystem>());
    world.addSystem(std::make_unique<AudioSystem>());
    // Preferences held in memory keep runs independent: stored flags do not carry over from one
    // run to the next.
    world.addSystem(std::make_unique<startup::PreferencesService>(Preferences::inMemory()));
    // No links are opened in the demo: a platform without a launcher.
    world.addSystem(std::make_unique<startup::PlatformService>(Platform(Platform::Launcher{})));
    auto& scenes = world.addSystem(SceneManager::fromContent(world));
    scenes.setObjectsPerFrame(kObjectsPerFrame);

    Timeline timeline(world, sink);
    // Created before the start scene is loaded, so that it is there from the first step and can
    // watch the loading.
    auto& director = world.createObject("Demo Director").addComponent<DemoDirector>();
    director.timeline = &timeline;
    director.scenes = &scenes;
    if (!scenes.loadScene(kStartScene)) return false;

    // Until the game time is up: below 3 frames per second the game clock's cap on one frame
    // (maximumDeltaTime) makes a frame cover less than 1 / frameRate.
    const float dt = 1.0f / options.frameRate;
    // Half a step is taken off so that rounding cannot add a step. For 28 s at 60 frames per
    // second the limit is about 27.992: the step that ends near 28.0 is the last, even if the sum
    // comes out as 27.9999.
    const double end = static_cast<double>(options.seconds) - 0.5 * static_cast<double>(dt);
    while (world.time().timeAsDouble() < end && !director.failed) {
        const bool draw =
            capture && capture->drawsStepEndingAt(world.time().timeAsDouble() + dt);
        // With a capture only the steps it asked for are rendered, which saves the drawing of all
        // others. Without one rendering stays on, on the null device.
        world.setRendering(!capture || draw);
        world.step(dt);
        // Called right after the step, while the frame just drawn is still on the screen to be
        // read back.
        if (capture) capture->afterStep(world, draw);
        if (onStep) onStep(world.time().time());
    }
    if (director.failed) return false;
    // Written before finish(), so the timeline is complete before the sheet and the screenshot are
    // made.
    timeline.add(DemoEvent::Ends, "demo ends");
    bool ok = true;
    if (capture) {
        // The last step may have run with rendering off; it is switched on again for the
        // screenshot that finish() takes.
        world.setRendering(true);
        ok = capture->finish(world);
    }
    return ok;
}

}  // namespace lurk::app
