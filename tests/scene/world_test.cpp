/*
 * Drives a World frame by frame and checks which component hooks run, in what order and on which
 * objects. Small components either append to a shared journal or count their calls, and the tests
 * compare the result after steps of chosen length. Creation hooks run as soon as a component is
 * added to an active object, start and the ticks wait for a step, and destruction is carried out
 * at the end of one. Further tests cover weak references, finders, messages, layer limits and
 * frame times that are not usable numbers.
 */
#include "engine/scene/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"

namespace lurk::engine {
namespace {

// Writes every hook it receives into a shared journal as "name.hook".
class Recorder : public Component {
public:
    explicit Recorder(std::vector<std::string>* journal) : journal_(journal) {}
    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void lateUpdate() override { note("lateUpdate"); }
    void fixedUpdate() override { note("fixedUpdate"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }

    void note(const std::string& hook) { journal_->push_back(gameObject().name() + "." + hook); }

private:
    // Borrowed, not owned: the vector has to outlive the last hook, onDestroy included.
    std::vector<std::string>* journal_;
};

// Implements nothing at all.
class Inert : public Component {};

class UpdateOnly : public Component {
public:
    int updates = 0;
    void update() override { ++updates; }
};

// The task waits before it writes, so the part run by start leaves no entry and each "task" marks
// one resumption by the frame loop.
class TaskRecorder : public Component {
public:
    explicit TaskRecorder(std::vector<std::string>* journal) : journal_(journal) {}
    void start() override { startTask(run()); }
    void update() override { journal_->push_back("update"); }
    void lateUpdate() override { journal_->push_back("lateUpdate"); }
    Task run() {
        for (;;) {
            co_await NextFrame{};
            journal_->push_back("task");
        }
    }

private:
    std::vector<std::string>* journal_;
};

// The mask is worked out from the type alone, with no instance. Comparing UpdateOnly with exactly
// one bit also shows that inherited, unoverridden hooks add none.
TEST(World, HookMaskFollowsTheOverrides) {
    EXPECT_EQ(hookMaskOf<Inert>(), 0u);
    EXPECT_EQ(hookMaskOf<UpdateOnly>(), static_cast<HookMask>(Hook::Update));
    HookMask recorder = hookMaskOf<Recorder>();
    EXPECT_TRUE(hasHook(recorder, Hook::FixedUpdate));
    EXPECT_FALSE(hasHook(recorder, Hook::OnPreCull));
}

TEST(World, LifecycleOrderOfOneComponent) {
    std::vector<std::string> journal;
    World world;
    GameObject& a = world.createObject("a");
    a.addComponent<Recorder>(&journal);
    // Both hooks have run inside addComponent, before any step.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.awake", "a.onEnable"}));

    journal.clear();
    world.time().setFixedDeltaTime(0.02f);
    // A frame as long as the fixed interval yields exactly one fixed tick, so the expected journal
    // holds one fixedUpdate, ahead of update.
    world.step(0.02f);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.start", "a.fixedUpdate", "a.update",
                                                 "a.lateUpdate"}));

    journal.clear();
    a.setActive(false);
    world.step(0.02f);
    // Only marks the object; onDestroy comes with the next step. onDisable is not sent a second
    // time because deactivating already sent it.
    a.destroy();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.onDisable"}));
    world.step(0.02f);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.onDisable", "a.onDestroy"}));
}

TEST(World, InactiveObjectDefersCreationUntilActivated) {
    std::vector<std::string> journal;
    World world;
    GameObject& parent = world.createObject("p");
    GameObject& child = world.createObject("c");
    child.transform().setParent(&parent.transform());
    parent.setActive(false);
    // The child's own flag is still set, but the inactive parent makes it inactive in the
    // hierarchy, which holds back even awake.
    child.addComponent<Recorder>(&journal);
    world.step(0.016f);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());

    // Activation delivers the held-back hooks at once, without a step; start is not among them.
    parent.setActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"c.awake", "c.onEnable"}));
}

TEST(World, FixedTicksRunAtTheFixedRate) {
    World world;
    world.time().setFixedDeltaTime(0.02f);
    class Counter : public Component {
    public:
        int fixed = 0;
        void fixedUpdate() override { ++fixed; }
    };
    auto& counter = world.createObject().addComponent<Counter>();
    // 100 frames of 5 ms = 0.5 s of game time = 25 fixed ticks; 10 frames of 50 ms = 25 more.
    world.run(100, 0.005f);
    EXPECT_EQ(counter.fixed, 25);
    // Each 50 ms frame is worth 2.5 ticks, so the remainder has to carry over between frames.
    // Dropping it would give 2 per frame and 20 instead of 25.
    world.run(10, 0.05f);
    EXPECT_EQ(counter.fixed, 50);
}

TEST(World, TasksResumeAfterFrameTicksAndBeforeLateTicks) {
    std::vector<std::string> journal;
    World world;
    world.createObject().addComponent<TaskRecorder>(&journal);
    world.step(0.016f);  // start runs the task up to its first wait
    // Drops the first frame's entries so that the journal holds one complete frame.
    journal.clear();
    world.step(0.016f);
    EXPECT_EQ(journal, (std::vector<std::string>{"update", "task", "lateUpdate"}));
}

TEST(World, DestroyedObjectReadsAsAbsentAndTakesItsChildren) {
    std::vector<std::string> journal;
    World world;
    GameObject& parent = world.createObject("p");
    GameObject& child = world.createObject("c");
    child.transform().setParent(&parent.transform());
    auto& recorder = child.addComponent<Recorder>(&journal);
    // Handles are taken while the objects are alive; later they must turn false by themselves,
    // since nothing here resets them.
    Ref<GameObject> parentRef(&parent);
    Ref<GameObject> childRef(&child);
    Ref<Recorder> componentRef(&recorder);
    world.step(0.016f);

    // Only the parent is destroyed explicitly; the child and its component have to go with it.
    parent.destroy();
    EXPECT_TRUE(parentRef);  // destruction waits for the end of the frame step
    world.step(0.016f);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(componentRef);
    EXPECT_EQ(componentRef.get(), nullptr);
    EXPECT_EQ(world.objects().size(), 0u);
    EXPECT_EQ(journal.back(), "c.onDestroy");

    // A new object may reuse the slot; the old handle must not see it.
    GameObject& other = world.createObject("o");
    EXPECT_FALSE(parentRef);
    EXPECT_TRUE(Ref<GameObject>(&other));
}

TEST(World, ObjectDestroyedMidFrameStopsReceivingHooks) {
    World world;
    std::vector<std::string> journal;
    class Killer : public Component {
    public:
        GameObject* victim = nullptr;
        void update() override {
            if (victim) victim->destroy();
            // Cleared so that destroy is requested once and no pointer is kept to an object that
            // is freed at the end of the step.
            victim = nullptr;
        }
    };
    GameObject& killerObject = world.createObject("k");
    GameObject& victim = world.createObject("v");
    killerObject.addComponent<Killer>().victim = &victim;
    victim.addComponent<Recorder>(&journal);
    // The killer's component was added first and so updates first. The victim has already started
    // by then, which is why its journal has start but neither update nor lateUpdate, and its
    // removal follows within the same step.
    world.step(0.016f);  // first frame: killer runs first, victim's tick is skipped
    EXPECT_EQ(journal, (std::vector<std::string>{"v.awake", "v.onEnable", "v.start",
                                                 "v.onDisable", "v.onDestroy"}));
}

TEST(World, DisabledComponentSkipsTicksAndStartsWhenEnabled) {
    World world;
    auto& c = world.createObject().addComponent<UpdateOnly>();
    c.setEnabled(false);
    world.run(3, 0.016f);
    EXPECT_EQ(c.updates, 0);
    c.setEnabled(true);
    // Two steps give two updates: the step in which the component first starts also ticks it.
    world.run(2, 0.016f);
    EXPECT_EQ(c.updates, 2);
}

TEST(World, FindersSeeOnlyActiveObjects) {
    World world;
    GameObject& player = world.createObject("Hero");
    player.setTag("Player");
    GameObject& hidden = world.createObject("Hidden");
    hidden.setTag("Player");
    // Same tag and same component type as the player, so activity alone separates the two in the
    // lookups below.
    hidden.setActive(false);
    auto& u = player.addComponent<UpdateOnly>();
    hidden.addComponent<UpdateOnly>();

    EXPECT_EQ(world.findWithTag("Player"), &player);
    EXPECT_EQ(world.findAllWithTag("Player").size(), 1u);
    EXPECT_EQ(world.find("Hidden"), nullptr);
    // Asserts, because the next line indexes the result and an empty one would be read out of
    // bounds.
    ASSERT_EQ(world.findObjectsOfType<UpdateOnly>().size(), 1u);
    EXPECT_EQ(world.findObjectsOfType<UpdateOnly>()[0], &u);

    GameObject& child = world.createObject("Child");
    child.transform().setParent(&player.transform());
    auto& deep = child.addComponent<Inert>();
    EXPECT_EQ(player.getComponentInChildren<Inert>(), &deep);
    // The search below an object skips inactive children too, even when the object itself is
    // active.
    child.setActive(false);
    EXPECT_EQ(player.getComponentInChildren<Inert>(), nullptr);
}

TEST(World, MessagesReachRegisteredHandlersAndTickHooks) {
    World world;
    GameObject& o = world.createObject();
    class Listener : public Component {
    public:
        int attacks = 0;
        void awake() override {
            // Registered in awake, which runs inside addComponent, so a message sent straight
            // afterwards already finds the handler.
            onMessage("StartAttack", [this] { ++attacks; });
        }
    };
    auto& listener = o.addComponent<Listener>();
    auto& ticker = o.addComponent<UpdateOnly>();
    o.addComponent<Inert>();
    o.sendMessage("StartAttack");
    // Calls the update hook directly: no step is made in this test, so the single update counted
    // comes from the message. A name that nobody handles is simply ignored.
    o.sendMessage("Update");
    o.sendMessage("NoSuchHandler");
    EXPECT_EQ(listener.attacks, 1);
    EXPECT_EQ(ticker.updates, 1);
}

TEST(World, LayersOutsideTheRangeAreRefused) {
    World world;
    GameObject& o = world.createObject("o");
    LogCapture capture;
    o.setLayer(31);
    EXPECT_EQ(o.layer(), 31);
    // 31 is the highest layer accepted. Each refused value leaves the stored layer alone and logs
    // one error, hence the count of 2.
    o.setLayer(32);
    o.setLayer(-1);
    EXPECT_EQ(o.layer(), 31);
    EXPECT_EQ(capture.count(LogLevel::Error), 2u);
}

TEST(World, NonFiniteFrameTimesDoNotBreakTheLoop) {
    World world;
    auto& c = world.createObject().addComponent<UpdateOnly>();
    LogCapture capture;
    // A NaN added to the clock once would stay in it for good. Each of these steps must still run
    // a frame, giving 3 updates, while the time remains finite.
    world.step(std::numeric_limits<float>::quiet_NaN());
    world.step(std::numeric_limits<float>::infinity());
    world.step(-1.0f);
    EXPECT_EQ(c.updates, 3);
    EXPECT_TRUE(std::isfinite(world.time().time()));
}

}  // namespace
}  // namespace lurk::engine
