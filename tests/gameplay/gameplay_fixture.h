#pragma once

// Shared set-up of the gameplay tests: a world with the real physics, navigation, animation
// and audio systems, a floor with its navigation mesh, and enemies and players built as the
// game builds them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_system.h"
#include "engine/animation/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "gameplay/ai_controller.h"

namespace lurk::gameplay::testing {

using namespace lurk::engine;

inline constexpr float kFrame = 1.0f / 50.0f;  // one fixed physics step per frame
inline constexpr int kPlayerLayer = 8;
inline constexpr int kWallLayer = 9;
inline constexpr int kEnemyLayer = 10;

// The sounds of a test enemy, generated with lengths the tests can count on.
struct EnemyClips {
    std::shared_ptr<AudioClip> walk = AudioClip::noiseBurst("walk", 0.3f);
    std::shared_ptr<AudioClip> run = AudioClip::noiseBurst("run", 0.2f);
    std::shared_ptr<AudioClip> voice = AudioClip::tone("voice", 110.0f, 1.0f);
    std::shared_ptr<AudioClip> scare = AudioClip::chirp("scare", 500.0f, 1500.0f, 0.5f);
    std::shared_ptr<AudioClip> hit = AudioClip::noiseBurst("hit", 0.25f);
};

struct Enemy {
    GameObject* object = nullptr;
    AIController* ai = nullptr;
    Animator* animator = nullptr;
    NavMeshAgent* agent = nullptr;
    AudioSource* foot = nullptr;
    AudioSource* body = nullptr;
    AudioSource* headChase = nullptr;
    AudioSource* headDefault = nullptr;

    Vector3 position() const { return object->transform().position(); }
};

// Owns a world with every system the enemy uses. Plain class, so that table tests can make one
// per row.
class Level {
public:
    Level()
        : physics(world.addSystem(std::make_unique<PhysicsWorld>())),
          navigation(world.addSystem(std::make_unique<NavigationSystem>())),
          animation(world.addSystem(std::make_unique<AnimationSystem>())),
          audio(world.addSystem(std::make_unique<AudioSystem>())) {
        world.random().setSeed(1234);
        // Coarser than the default: these levels are plain boxes, and the build stays fast.
        navigation.buildSettings.cellSize = 0.25f;
        navigation.buildSettings.cellHeight = 0.1f;
    }

    // A walkable floor whose top face is at y = 0, also solid for physics.
    GameObject& floor(Vector3 center = {0, -0.5f, 0}, Vector3 size = {40, 1, 40}) {
        GameObject& o = world.createObject("Floor");
        o.transform().setPosition(center);
        auto& geometry = o.addComponent<NavMeshGeometry>();
        geometry.size = size;
        o.addComponent<BoxCollider>().size = size;
        return o;
    }
    // A wall that blocks walking and sight.
    GameObject& wall(Vector3 center, Vector3 size) {
        GameObject& o = world.createObject("Wall");
        o.setLayer(kWallLayer);
        o.transform().setPosition(center);
        auto& geometry = o.addComponent<NavMeshGeometry>();
        geometry.size = size;
        geometry.walkable = false;
        o.addComponent<BoxCollider>().size = size;
        return o;
    }
    void buildNavMesh() {
        NavMeshBuildResult r = navigation.buildFromWorld(world);
        ASSERT_TRUE(r.ok()) << r.message;
    }

    GameObject& point(Vector3 position, std::string_view name = "Waypoint") {
        GameObject& o = world.createObject(name);
        o.transform().setPosition(position);
        return o;
    }

    // An enemy as the game sets one up: animator with the enemy controller, agent, four audio
    // sources and the controller, with a 90-degree cone of radius 10 that sees the player layer
    // and is blocked by walls. Its start hook runs at the next step.
    Enemy enemy(Vector3 position, AIBehavior behavior = AIBehavior::Stay,
                std::vector<GameObject*> points = {}) {
        Enemy e;
        e.object = &world.createObject("Enemy");
        e.object->setLayer(kEnemyLayer);
        e.object->transform().setPosition(position);
        e.animator = &e.object->addComponent<Animator>();
        e.animator->controller = "enemy";
        e.agent = &e.object->addComponent<NavMeshAgent>();
        e.foot = &e.object->addComponent<AudioSource>();
        e.body = &e.object->addComponent<AudioSource>();
        e.headChase = &e.object->addComponent<AudioSource>();
        e.headDefault = &e.object->addComponent<AudioSource>();
        e.ai = &e.object->addComponent<AIController>();
        AIController& ai = *e.ai;
        ai.waypoints.behavior = behavior;
        for (GameObject* p : points) ai.waypoints.points.emplace_back(p);
        ai.visible.viewRadius = 10.0f;
        ai.visible.viewAngle = 90.0f;
        ai.visible.targetMask = layerMask(kPlayerLayer);
        ai.visible.obstacleMask = layerMask(kWallLayer);
        ai.sound.sourceFoot = e.foot;
        ai.sound.sourceBody = e.body;
        ai.sound.sourceHeadChase = e.headChase;
        ai.sound.sourceHeadDefault = e.headDefault;
        ai.sound.clipsDefault = {clips.voice};
        ai.sound.clipsChase = {clips.scare};
        ai.sound.clipsWalk = {clips.walk};
        ai.sound.clipsRun = {clips.run};
        ai.sound.clipsDamage = {clips.hit};
        return e;
    }

    // The player: tagged "Player", on the player layer, with a character controller centred on
    // its origin.
    GameObject& player(Vector3 position) {
        GameObject& o = world.createObject("Player");
        o.setTag("Player");
        o.setLayer(kPlayerLayer);
        o.transform().setPosition(position);
        auto& body = o.addComponent<CharacterController>();
        body.radius = 0.4f;
        body.height = 1.8f;
        return o;
    }

    void step(int frames = 1) { world.run(frames, kFrame); }
    void run(float seconds) { step(static_cast<int>(seconds / kFrame + 0.5f)); }
    float time() const { return world.time().time(); }

    World world;
    PhysicsWorld& physics;
    NavigationSystem& navigation;
    AnimationSystem& animation;
    AudioSystem& audio;
    EnemyClips clips;
};

}  // namespace lurk::gameplay::testing
