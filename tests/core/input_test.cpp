#include "engine/core/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "engine/core/log.h"

namespace lurk::engine {
namespace {

// One control seen the same way for mouse buttons and keys.
struct Control {
    std::string name;
    std::function<void(Input&, bool)> set;
    std::function<bool(const Input&)> held, down, up;
};

std::vector<Control> controls() {
    auto mouse = [](int b) {
        return Control{"mouse " + std::to_string(b),
                       [b](Input& in, bool v) { in.setMouseButton(b, v); },
                       [b](const Input& in) { return in.getMouseButton(b); },
                       [b](const Input& in) { return in.getMouseButtonDown(b); },
                       [b](const Input& in) { return in.getMouseButtonUp(b); }};
    };
    auto key = [](KeyCode k, const char* name) {
        return Control{name, [k](Input& in, bool v) { in.setKey(k, v); },
                       [k](const Input& in) { return in.getKey(k); },
                       [k](const Input& in) { return in.getKeyDown(k); },
                       [k](const Input& in) { return in.getKeyUp(k); }};
    };
    return {mouse(0),
            mouse(1),
            mouse(2),
            key(KeyCode::A, "A"),
            key(KeyCode::LeftAlt, "LeftAlt"),
            key(KeyCode::RightAlt, "RightAlt"),
            key(KeyCode::Space, "Space")};
}

TEST(Input, EdgesShowForExactlyTheFrameAfterTheChange) {
    // Each step: what the device does before beginFrame (-1 nothing), then the frame's view.
    struct Step {
        int set;  // -1 nothing, 0 release, 1 press, 2 press then release (a tap)
        bool held, down, up;
    };
    const Step steps[] = {
        {-1, false, false, false}, {1, true, true, false},  // pressed: down in this frame
        {-1, true, false, false},                           // still held, no edge
        {1, true, false, false},  // pressing a held control again is no edge
        {0, false, false, true},  // released: up in this frame
        {-1, false, false, false}, {0, false, false, false},
        {2, false, true, true},  // a tap between two frames shows both edges
        {-1, false, false, false},
    };
    for (const Control& c : controls()) {
        SCOPED_TRACE(c.name);
        Input in;
        int frame = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(frame++);
            if (s.set == 0 || s.set == 1) c.set(in, s.set == 1);
            if (s.set == 2) {
                c.set(in, true);
                c.set(in, false);
            }
            // Nothing set shows before the frame begins.
            if (s.set == 1) {
                EXPECT_FALSE(c.down(in));
            }
            in.beginFrame();
            EXPECT_EQ(c.held(in), s.held);
            EXPECT_EQ(c.down(in), s.down);
            EXPECT_EQ(c.up(in), s.up);
        }
    }
}

TEST(Input, ControlsAreIndependent) {
    Input in;
    in.setMouseButton(2, true);
    in.setKey(KeyCode::LeftControl, true);
    in.beginFrame();
    EXPECT_TRUE(in.getMouseButton(2));
    EXPECT_FALSE(in.getMouseButton(0));
    EXPECT_FALSE(in.getMouseButton(1));
    EXPECT_TRUE(in.getKey(KeyCode::LeftControl));
    EXPECT_FALSE(in.getKey(KeyCode::RightControl));
    EXPECT_FALSE(in.getKey(KeyCode::LeftAlt));
}

TEST(Input, AxesAndMousePositionHoldTheirLastValueFromTheNextFrame) {
    Input in;
    for (auto name : Input::kAxisNames) EXPECT_EQ(in.getAxis(name), 0.0f);
    in.setAxis("Mouse X", 1.5f);
    in.setAxis("Mouse ScrollWheel", -0.1f);
    in.setMousePosition({320.0f, 10.0f, 0.0f});
    EXPECT_EQ(in.getAxis("Mouse X"), 0.0f);
    in.beginFrame();
    EXPECT_EQ(in.getAxis("Mouse X"), 1.5f);
    EXPECT_EQ(in.getAxis("Mouse ScrollWheel"), -0.1f);
    EXPECT_EQ(in.getAxis("Mouse Y"), 0.0f);
    EXPECT_EQ(in.mousePosition(), Vector3(320.0f, 10.0f, 0.0f));
    in.beginFrame();
    EXPECT_EQ(in.getAxis("Mouse X"), 1.5f);

    LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    in.setAxis("Mouse X", nan);
    in.setAxis("Horizontal", std::numeric_limits<float>::infinity());
    in.setMousePosition({nan, 0.0f, 0.0f});
    in.beginFrame();
    EXPECT_EQ(log.count(LogLevel::Warning), 3u);
    EXPECT_EQ(in.getAxis("Mouse X"), 1.5f);
    EXPECT_EQ(in.getAxis("Horizontal"), 0.0f);
    EXPECT_EQ(in.mousePosition(), Vector3(320.0f, 10.0f, 0.0f));
}

TEST(Input, UnknownAxisReadsZeroAndWarnsOncePerName) {
    Input in;
    LogCapture log;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(in.getAxis("Mouse Z"), 0.0f);
        EXPECT_EQ(in.getAxis("mouse x"), 0.0f);  // names are exact
    }
    in.setAxis("Mouse Z", 3.0f);
    in.beginFrame();
    EXPECT_EQ(in.getAxis("Mouse Z"), 0.0f);
    EXPECT_EQ(log.count(LogLevel::Warning), 2u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "\"Mouse Z\""));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "\"mouse x\""));
}

TEST(Input, ControlsThatDoNotExistReadFalse) {
    Input in;
    LogCapture log;
    in.setMouseButton(3, true);
    in.setMouseButton(-1, true);
    in.setKey(KeyCode::Count, true);
    in.beginFrame();
    EXPECT_EQ(log.count(LogLevel::Error), 3u);
    log.clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(in.getMouseButton(3));
        EXPECT_FALSE(in.getMouseButtonDown(-1));
        EXPECT_FALSE(in.getKey(static_cast<KeyCode>(200)));
        EXPECT_FALSE(in.getKeyDown(KeyCode::None));
    }
    // One error for the buttons and one for the key codes, however often they are read;
    // KeyCode::None is a valid "no key" and reads false silently.
    EXPECT_EQ(log.count(LogLevel::Error), 2u);
}

}  // namespace
}  // namespace lurk::engine
