#pragma once

// Input state: mouse buttons, mouse position, keys and named axes.
//
// Apps (from their window events) and tests write the device state with the setters; the frame
// loop calls `beginFrame()` at the START of each frame step, before any hook reads input, and
// the getters then report what was set up to that call, unchanged for the whole frame:
//
//   input.setMouseButton(0, true);   // before the step: the button goes down
//   world.step(dt);                  // beginFrame(): getMouseButtonDown(0) and getMouseButton(0)
//                                    //   are true in every hook of this frame
//   world.step(dt);                  // next frame: getMouseButtonDown(0) false, still held
//   input.setMouseButton(0, false);
//   world.step(dt);                  // getMouseButtonUp(0) true this frame, held false
//
// "Down" means the button or key went from released to pressed since the previous beginFrame,
// "up" the reverse. A press and release between two frames (a quick tap) shows as both down
// and up in one frame, with held false; nothing is lost. Setting a state it already has is not
// an edge. A test that calls hooks directly, without a world, calls `beginFrame()` itself.
//
// Mouse buttons are 0 (left or primary touch), 1 (right) and 2 (middle); a touch screen reports
// its primary touch as button 0 and the touch point as the mouse position. Positions are in
// pixels with the origin at the bottom-left of the screen (z is 0). Axes keep the value last set
// until set again: an app sets "Mouse X", "Mouse Y" and "Mouse ScrollWheel" every frame (0 when
// nothing moved). Non-finite positions and axis values are refused with a warning.
//
// Main thread only. Getters allocate nothing.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector3.h"

namespace lurk::engine {

// clang-format off
enum class KeyCode : std::uint8_t {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    Space, Escape, Return, Tab, Backspace, Delete,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count  // not a key: the number of codes
};
// clang-format on

class Input {
public:
    static constexpr int kMouseButtonCount = 3;
    // The axes that exist, in this order.
    static constexpr std::array<std::string_view, 5> kAxisNames = {
        "Mouse X", "Mouse Y", "Mouse ScrollWheel", "Horizontal", "Vertical"};

    // Publishes the device state set since the previous call as this frame's state.
    void beginFrame();

    // Held during this frame. A button outside 0..2 reads false (an error is logged once).
    bool getMouseButton(int button) const;
    // Went down since the previous frame.
    bool getMouseButtonDown(int button) const;
    // Went up since the previous frame.
    bool getMouseButtonUp(int button) const;
    // [Units: pixels, origin bottom-left]
    Vector3 mousePosition() const { return frameMousePosition_; }

    bool getKey(KeyCode key) const;
    bool getKeyDown(KeyCode key) const;
    bool getKeyUp(KeyCode key) const;

    // Value of a named axis this frame; an unknown name reads 0 with a warning logged once per
    // name.
    float getAxis(std::string_view name) const;

    // Device state, seen by the getters from the next beginFrame on.
    void setMouseButton(int button, bool pressed);
    void setMousePosition(Vector3 position);
    void setKey(KeyCode key, bool pressed);
    // An unknown axis name is refused with a warning logged once per name.
    void setAxis(std::string_view name, float value);

private:
    struct Button {
        bool held = false;      // device: pressed now
        bool pressed = false;   // device: went down since the last beginFrame
        bool released = false;  // device: went up since the last beginFrame
        bool frameHeld = false;
        bool frameDown = false;
        bool frameUp = false;
        void set(bool down);
        void publish();
    };
    static constexpr std::size_t kKeyCount = static_cast<std::size_t>(KeyCode::Count);

    const Button* mouseButton(int button) const;
    const Button* key(KeyCode key) const;
    int axisIndex(std::string_view name) const;

    std::array<Button, kMouseButtonCount> mouse_{};
    std::array<Button, kKeyCount> keys_{};
    Vector3 mousePosition_{};
    Vector3 frameMousePosition_{};
    std::array<float, kAxisNames.size()> axes_{};
    std::array<float, kAxisNames.size()> frameAxes_{};
    // Names already warned about, so a typo in a per-frame call logs once, not every frame.
    mutable std::vector<std::string> warnedAxisNames_;
    mutable bool warnedButton_ = false;
    mutable bool warnedKey_ = false;
};

}  // namespace lurk::engine
