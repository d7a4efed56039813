#include "engine/scene/task.h"

#include <gtest/gtest.h>

#include "engine/scene/world.h"

namespace lurk::engine {
namespace {

class Waiter : public Component {
public:
    float waitSeconds = 0.2f;
    float resumedAt = -1.0f;
    std::uint64_t resumedFrame = 0;
    int steps = 0;

    void start() override { startTask(run()); }
    Task run() {
        co_await WaitForSeconds{waitSeconds};
        resumedAt = world().time().time();
        resumedFrame = world().time().frameCount();
        for (;;) {
            ++steps;
            co_await NextFrame{};
        }
    }
};

TEST(Task, WaitResumesInTheFirstFrameAtOrPastItsTime) {
    struct Case {
        float frame;
        float wait;
    };
    const Case cases[] = {{0.05f, 0.2f}, {0.016f, 0.2f}, {0.03f, 0.2f}, {0.1f, 0.35f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " wait " << c.wait);
        World world;
        auto& w = world.createObject().addComponent<Waiter>();
        w.waitSeconds = c.wait;
        float startedAt = -1.0f;
        for (int i = 0; i < 100 && w.resumedAt < 0.0f; ++i) {
            world.step(c.frame);
            if (startedAt < 0.0f) startedAt = world.time().time();
        }
        ASSERT_GE(w.resumedAt, 0.0f);
        EXPECT_GE(w.resumedAt + 1e-6f, startedAt + c.wait);
        EXPECT_LT(w.resumedAt - c.frame, startedAt + c.wait);
    }
}

TEST(Task, WaitsCountScaledGameTime) {
    World world;
    world.time().setTimeScale(0.5f);
    auto& w = world.createObject().addComponent<Waiter>();
    w.waitSeconds = 0.2f;
    world.run(7, 0.05f);  // 0.175 s of game time after the start frame
    EXPECT_LT(w.resumedAt, 0.0f);
    world.run(2, 0.05f);
    EXPECT_GE(w.resumedAt, 0.0f);
}

TEST(Task, TaskStopsWithItsComponent) {
    World world;
    auto& w = world.createObject().addComponent<Waiter>();
    w.waitSeconds = 0.0f;
    world.run(3, 0.016f);
    int before = w.steps;
    EXPECT_GT(before, 0);
    Ref<Waiter> ref(&w);
    w.destroy();
    world.run(3, 0.016f);
    EXPECT_FALSE(ref);  // and nothing touched the freed component (ASan would say so)
}

TEST(Task, NextFrameResumesOncePerFrame) {
    World world;
    auto& w = world.createObject().addComponent<Waiter>();
    w.waitSeconds = 0.0f;
    world.step(0.016f);  // start: runs up to the zero wait, which yields until the next frame
    EXPECT_EQ(w.steps, 0);
    world.step(0.016f);  // zero wait is due: first step, then waits for the next frame
    EXPECT_EQ(w.steps, 1);
    world.run(5, 0.016f);
    EXPECT_EQ(w.steps, 6);
}

}  // namespace
}  // namespace lurk::engine
