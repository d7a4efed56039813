/*
 * Holds input twice, as device state that the setters change and as frame state that the getters
 * read. beginFrame copies the first into the second, so a setter called mid-frame stays invisible
 * until the next beginFrame. Button and key getters go through lookups that return null for a bad
 * code, which then reads as false, while getAxis and setAxis share axisIndex.
 */
#include "engine/core/input.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"

namespace lurk::engine {

// Edges pile up until publish clears them: from released, set(true) then set(false) leaves pressed
// and released both true and held false.
void Input::Button::set(bool down) {
    // Without this return, repeated set(true) calls on a held key would raise pressed again in
    // later frames.
    if (down == held) return;
    held = down;
    (down ? pressed : released) = true;
}

void Input::Button::publish() {
    frameHeld = held;
    frameDown = pressed;
    frameUp = released;
    // Edges are cleared only after being copied; held stays, because it lasts across frames. A
    // second publish with no set in between therefore wipes frameDown and frameUp.
    pressed = released = false;
}

void Input::beginFrame() {
    for (auto& b : mouse_) b.publish();
    for (auto& k : keys_) k.publish();
    frameMousePosition_ = mousePosition_;
    frameAxes_ = axes_;
}

const Input::Button* Input::mouseButton(int button) const {
    if (button >= 0 && button < kMouseButtonCount) return &mouse_[static_cast<std::size_t>(button)];
    // One flag covers every bad number: once 3 has been logged, 7 returns null silently.
    if (!warnedButton_) {
        warnedButton_ = true;
        Log::error("Input: mouse button " + std::to_string(button) +
                   " does not exist (buttons are 0, 1 and 2)");
    }
    return nullptr;
}

const Input::Button* Input::key(KeyCode key) const {
    const auto index = static_cast<std::size_t>(key);
    // None owns slot 0 but is turned away without a log. The upper bound matters because a cast
    // can give a KeyCode any byte value.
    if (key != KeyCode::None && index < kKeyCount) return &keys_[index];
    if (!warnedKey_ && key != KeyCode::None) {
        warnedKey_ = true;
        Log::error("Input: key code " + std::to_string(index) + " does not exist");
    }
    return nullptr;
}

bool Input::getMouseButton(int button) const {
    const Button* b = mouseButton(button);
    return b && b->frameHeld;
}
bool Input::getMouseButtonDown(int button) const {
    const Button* b = mouseButton(button);
    return b && b->frameDown;
}
bool Input::getMouseButtonUp(int button) const {
    const Button* b = mouseButton(button);
    return b && b->frameUp;
}

bool Input::getKey(KeyCode code) const {
    const Button* k = key(code);
    return k && k->frameHeld;
}
bool Input::getKeyDown(KeyCode code) const {
    const Button* k = key(code);
    return k && k->frameDown;
}
bool Input::getKeyUp(KeyCode code) const {
    const Button* k = key(code);
    return k && k->frameUp;
}

int Input::axisIndex(std::string_view name) const {
    for (std::size_t i = 0; i < kAxisNames.size(); ++i) {
        if (kAxisNames[i] == name) return static_cast<int>(i);
    }
    if (std::find(warnedAxisNames_.begin(), warnedAxisNames_.end(), name) ==
        warnedAxisNames_.end()) {
        // Kept as an owned string, since the view's characters may not outlive the call.
        warnedAxisNames_.emplace_back(name);
        Log::warning("Input: unknown axis \"" + printable(name) +
                     "\" (axes: Mouse X, Mouse Y, Mouse ScrollWheel, Horizontal, Vertical)");
    }
    return -1;
}

float Input::getAxis(std::string_view name) const {
    const int i = axisIndex(name);
    return i < 0 ? 0.0f : frameAxes_[static_cast<std::size_t>(i)];
}

void Input::setMouseButton(int button, bool pressed) {
    if (button >= 0 && button < kMouseButtonCount) {
        mouse_[static_cast<std::size_t>(button)].set(pressed);
    } else {
        Log::error("Input: setMouseButton(" + std::to_string(button) +
                   ") ignored (buttons are 0, 1 and 2)");
    }
}

void Input::setMousePosition(Vector3 position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        Log::warning("Input: non-finite mouse position ignored");
        return;
    }
    mousePosition_ = position;
}

void Input::setKey(KeyCode code, bool pressed) {
    const auto index = static_cast<std::size_t>(code);
    // Unlike key(), this logs each refusal and treats None as an error.
    if (code != KeyCode::None && index < kKeyCount) {
        keys_[index].set(pressed);
    } else {
        Log::error("Input: setKey with key code " + std::to_string(index) + " ignored");
    }
}

void Input::setAxis(std::string_view name, float value) {
    const int i = axisIndex(name);
    if (i < 0) return;
    if (!std::isfinite(value)) {
        Log::warning("Input: non-finite value for axis \"" + printable(name) + "\" ignored");
        return;
    }
    axes_[static_cast<std::size_t>(i)] = value;
}

}  // namespace lurk::engine
