#pragma once

// What a window tells the game between two frames, in a form that does not depend on the
// window library: key and button changes, the mouse position, axis values, focus, a new size,
// a request to close. The game window produces these from SDL events; a recording stores them
// frame by frame and hands them back on replay, so a replayed frame sees exactly the input the
// recorded one did.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/input.h"

namespace lurk::engine {

struct InputEvent {
    enum class Kind : std::uint8_t {
        Key,            // code = KeyCode, pressed
        MouseButton,    // code = button 0..2, pressed
        MousePosition,  // x, y in screen pixels, origin bottom-left
        Axis,           // code = index in Input::kAxisNames, x = value
        Focus,          // pressed = the window has the keyboard focus
        Resize,         // the new size in pixels: width(), height()
        Quit,           // the window was closed
    };

    Kind kind = Kind::Quit;
    int code = 0;
    bool pressed = false;
    float x = 0.0f;
    float y = 0.0f;

    static InputEvent key(KeyCode key, bool pressed) {
        return {Kind::Key, static_cast<int>(key), pressed, 0.0f, 0.0f};
    }
    static InputEvent mouseButton(int button, bool pressed) {
        return {Kind::MouseButton, button, pressed, 0.0f, 0.0f};
    }
    static InputEvent mousePosition(float x, float y) {
        return {Kind::MousePosition, 0, false, x, y};
    }
    static InputEvent axis(int index, float value) { return {Kind::Axis, index, false, value, 0.0f}; }
    static InputEvent focus(bool gained) { return {Kind::Focus, 0, gained, 0.0f, 0.0f}; }
    static InputEvent resize(int width, int height) {
        return {Kind::Resize, width, false, static_cast<float>(height), 0.0f};
    }
    static InputEvent quit() { return {}; }

    int width() const { return code; }
    int height() const { return static_cast<int>(x); }
    KeyCode keyCode() const { return static_cast<KeyCode>(code); }

    bool operator==(const InputEvent&) const = default;
};

// Writes the event's device state into `input` (seen by the game from the next frame on).
// Focus, resize and quit are the app's business and leave the input alone.
void applyInputEvent(const InputEvent& event, Input& input);

// One line of text ("k 16 1", "m 320 180", ...) and back. Floats are written with enough
// digits to read back the same bits. parseInputEvent returns false for a line it cannot read.
std::string formatInputEvent(const InputEvent& event);
bool parseInputEvent(std::string_view line, InputEvent& event);

}  // namespace lurk::engine
