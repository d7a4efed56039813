#pragma once

// The game's window as input: the SDL2 window of the current window device (DeviceKind::
// GlesWindow), whose events each frame become InputEvents for the engine's Input.
//
//   GameWindow window;                           // after createDevice(DeviceKind::GlesWindow)
//   std::vector<InputEvent> events;
//   window.poll(events);                         // once per frame, before World::step
//   for (const InputEvent& e : events) applyInputEvent(e, world.input());
//
// What it reports:
// - keys by their position on the keyboard (scancodes), so WASD is WASD on every layout; key
//   repeats are not presses;
// - mouse buttons 0 left, 1 right, 2 middle, and the mouse position in screen pixels with the
//   origin at the bottom left (the screen follows the window's size once the app resizes it);
// - the axes: "Horizontal" (D/Right minus A/Left) and "Vertical" (W/Up minus S/Down), and while
//   mouse look is on or the right button is held, "Mouse X" / "Mouse Y" from the mouse motion
//   of the frame (kMouseAxisPerPixel units a pixel, up positive) and "Mouse ScrollWheel" from
//   the wheel; an axis is reported when its value changes, 0 included;
// - focus changes (losing it also releases every key and button held, so nothing sticks),
//   new sizes, and a request to close.
// Without a window (a headless device) poll reports nothing.

#include <array>
#include <functional>
#include <vector>

#include "engine/core/input.h"
#include "engine/window/input_event.h"

union SDL_Event;
struct SDL_Window;

namespace lurk::engine {

class GameWindow {
public:
    static constexpr float kMouseAxisPerPixel = 0.1f;
    static constexpr float kScrollAxisPerStep = 0.1f;

    GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;
    ~GameWindow();

    bool hasWindow() const { return window_ != nullptr; }
    SDL_Window* sdlWindow() const { return window_; }

    // Mouse look: the cursor is hidden and held in the window, and its motion turns the
    // "Mouse X" / "Mouse Y" axes; the mouse position is the centre of the window, where the
    // player aims (a click picks what is there). Off, the cursor is free (for an overlay).
    void setMouseLook(bool on);
    bool mouseLook() const { return mouseLook_; }

    // Sees each SDL event first; returning true takes a press for itself (an overlay that has
    // the keyboard or the mouse), so the game does not get it. Releases always reach the game.
    using Observer = std::function<bool(const SDL_Event&)>;
    // Appends this frame's events to `out`.
    void poll(std::vector<InputEvent>& out, const Observer& observer = {});

private:
    void translate(const SDL_Event& event, bool taken, std::vector<InputEvent>& out);
    void releaseAll(std::vector<InputEvent>& out);
    void setAxis(int index, float value, std::vector<InputEvent>& out);
    // While mouse look is on, reports the window's centre as the mouse position when it changes.
    void aimAtCentre(std::vector<InputEvent>& out);

    SDL_Window* window_ = nullptr;
    bool mouseLook_ = false;
    bool aimed_ = false;  // (aimX_, aimY_) was reported since mouse look went on
    float aimX_ = 0.0f, aimY_ = 0.0f;
    std::array<bool, static_cast<std::size_t>(KeyCode::Count)> keys_{};
    std::array<bool, Input::kMouseButtonCount> buttons_{};
    std::array<float, Input::kAxisNames.size()> axes_{};
    float motionX_ = 0.0f;  // [Units: pixels] mouse motion of this frame, y up
    float motionY_ = 0.0f;
    float wheel_ = 0.0f;
};

// The engine's key at a keyboard position (an SDL scancode), or KeyCode::None.
KeyCode keyFromScancode(int scancode);

}  // namespace lurk::engine
