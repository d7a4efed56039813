/*
 * Turns the SDL event queue into InputEvents, one batch per poll. Each event passes the observer
 * and then translate, which reports keys, buttons, focus and size at once but only sums mouse
 * motion and wheel steps. When the queue is empty, poll turns those sums and the held keys into
 * axis values. keys_, buttons_ and axes_ remember what was last reported, so a state that has not
 * changed is not reported again. The window is looked up once, in the constructor, so the device
 * has to exist before that.
 */
#include "engine/window/game_window.h"

#include <SDL.h>

#include <algorithm>

#include "engine/render/device.h"
#include "engine/render/gles_device.h"

namespace lurk::engine {

namespace {

// These serve both as event codes and as positions in Input::kAxisNames, where applyInputEvent
// looks up the name. The asserts stop the build if that table is reordered, which would otherwise
// send values to the wrong axis.
constexpr int kMouseX = 0, kMouseY = 1, kScroll = 2, kHorizontal = 3, kVertical = 4;
static_assert(Input::kAxisNames[kMouseX] == "Mouse X");
static_assert(Input::kAxisNames[kMouseY] == "Mouse Y");
static_assert(Input::kAxisNames[kScroll] == "Mouse ScrollWheel");
static_assert(Input::kAxisNames[kHorizontal] == "Horizontal");
static_assert(Input::kAxisNames[kVertical] == "Vertical");

// SDL counts left, middle, right from 1, while the engine wants left, right, middle from 0, so
// subtracting one would swap the last two. Other buttons give -1, which translate drops before it
// indexes buttons_.
int buttonFromSdl(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

}  // namespace

// Letters, digits 1 to 9 and F1 to F12 are unbroken runs in SDL's scancodes and are mapped by
// offset: C is A + 2 on both sides. KeyCode must keep the same runs in the same order.
KeyCode keyFromScancode(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + scancode - SDL_SCANCODE_A);
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + scancode - SDL_SCANCODE_1);
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + scancode - SDL_SCANCODE_F1);
    }
    switch (scancode) {
        // SDL places 0 after 9, so it cannot join the run that starts at 1.
        case SDL_SCANCODE_0: return KeyCode::Alpha0;
        case SDL_SCANCODE_UP: return KeyCode::UpArrow;
        case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
        case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
        case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_RETURN: return KeyCode::Return;
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_DELETE: return KeyCode::Delete;
        case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
        case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
        case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
        case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
        case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
        case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
        default: return KeyCode::None;
    }
}

GameWindow::GameWindow() : window_(sdlWindowOf(Device::current())) {}

GameWindow::~GameWindow() {
    // Relative mode belongs to SDL as a whole and would outlast this object. It is left alone
    // unless mouse look is on here.
    if (window_ && mouseLook_) SDL_SetRelativeMouseMode(SDL_FALSE);
}

void GameWindow::setMouseLook(bool on) {
    if (on == mouseLook_) return;
    // Kept even without a window, so mouseLook() still answers with what was asked for.
    mouseLook_ = on;
    // Where relative mode is not available the cursor stays visible; the motion still counts.
    if (window_) SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

// Reports an axis only when its value differs from the last one reported. A mouse that moves and
// then stops gives 0.5, then a single 0, then nothing.
void GameWindow::setAxis(int index, float value, std::vector<InputEvent>& out) {
    auto& current = axes_[static_cast<std::size_t>(index)];
    if (current == value) return;
    current = value;
    out.push_back(InputEvent::axis(index, value));
}

// Clears the held state as it reports each release, so a later SDL release of the same key or
// button is dropped by translate as no change. The movement axes follow in the same poll, since
// they are computed from keys_.
void GameWindow::releaseAll(std::vector<InputEvent>& out) {
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        if (!keys_[k]) continue;
        keys_[k] = false;
        out.push_back(InputEvent::key(static_cast<KeyCode>(k), false));
    }
    for (std::size_t b = 0; b < buttons_.size(); ++b) {
        if (!buttons_[b]) continue;
        buttons_[b] = false;
        out.push_back(InputEvent::mouseButton(static_cast<int>(b), false));
    }
}

void GameWindow::translate(const SDL_Event& e, bool taken, std::vector<InputEvent>& out) {
    switch (e.type) {
        case SDL_QUIT: out.push_back(InputEvent::quit()); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back(InputEvent::focus(true)); break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    releaseAll(out);
                    out.push_back(InputEvent::focus(false));
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    int w = 0, h = 0;
                    // The event's own size is in window units, which differ from pixels on a
                    // high-density display. A size of zero is not reported.
                    SDL_GL_GetDrawableSize(window_, &w, &h);
                    if (w > 0 && h > 0) out.push_back(InputEvent::resize(w, h));
                    break;
                }
                case SDL_WINDOWEVENT_CLOSE: out.push_back(InputEvent::quit()); break;
                default: break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            // Only presses can be taken. A key that went down before the overlay took the keyboard
            // still needs its release, or it would stay held.
            if (down && (e.key.repeat || taken)) break;
            const KeyCode key = keyFromScancode(e.key.keysym.scancode);
            auto& held = keys_[static_cast<std::size_t>(key)];
            // The release of a press that was taken stops here, because the key was never marked
            // as held. Unmapped keys share the slot of KeyCode::None, which is never set.
            if (key == KeyCode::None || held == down) break;
            held = down;
            out.push_back(InputEvent::key(key, down));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            const int button = buttonFromSdl(e.button.button);
            if (button < 0 || (down && taken)) break;
            auto& held = buttons_[static_cast<std::size_t>(button)];
            if (held == down) break;
            held = down;
            out.push_back(InputEvent::mouseButton(button, down));
            break;
        }
        case SDL_MOUSEMOTION: {
            int ww = 0, wh = 0, dw = 0, dh = 0;
            SDL_GetWindowSize(window_, &ww, &wh);
            SDL_GL_GetDrawableSize(window_, &dw, &dh);
            // SDL gives positions in window units with y down; the game wants drawable pixels with
            // y up. With a 1280x720 window and a 2560x1440 drawable both scales are 2, so (100, 0)
            // becomes (201, 1439). The added half aims at the middle of the unit.
            const float sx = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
            const float sy = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
            if (!mouseLook_) {
                out.push_back(InputEvent::mousePosition(
                    (static_cast<float>(e.motion.x) + 0.5f) * sx,
                    static_cast<float>(dh) - (static_cast<float>(e.motion.y) + 0.5f) * sy));
            }
            // A frame can hold several motion events, so they are summed. The y part is subtracted
            // because SDL counts downwards.
            motionX_ += static_cast<float>(e.motion.xrel);
            motionY_ -= static_cast<float>(e.motion.yrel);
            break;
        }
        case SDL_MOUSEWHEEL:
            if (!taken) wheel_ += static_cast<float>(e.wheel.y);
            break;
        default: break;
    }
}

void GameWindow::aimAtCentre(std::vector<InputEvent>& out) {
    if (!mouseLook_) {
        // Forgotten while mouse look is off: the free cursor reports other positions meanwhile, so
        // the centre must be sent again when mouse look returns, even if the window has not
        // changed size.
        aimed_ = false;
        return;
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    const float x = static_cast<float>(w) * 0.5f, y = static_cast<float>(h) * 0.5f;
    if (aimed_ && x == aimX_ && y == aimY_) return;
    aimed_ = true;
    aimX_ = x;
    aimY_ = y;
    out.push_back(InputEvent::mousePosition(x, y));
}

void GameWindow::poll(std::vector<InputEvent>& out, const Observer& observer) {
    // translate and aimAtCentre use window_ without a check and rely on this return.
    if (!window_) return;
    motionX_ = motionY_ = wheel_ = 0.0f;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        const bool taken = observer && observer(event);
        translate(event, taken, out);
    }
    // Read after the queue is drained, so what counts is whether the right button is down at the
    // end of the frame; the whole frame's motion then applies. 12 pixels to the right give 1.2.
    // Otherwise 0 is set, which ends a turn.
    const bool looking = mouseLook_ || buttons_[1];
    setAxis(kMouseX, looking ? motionX_ * kMouseAxisPerPixel : 0.0f, out);
    setAxis(kMouseY, looking ? motionY_ * kMouseAxisPerPixel : 0.0f, out);
    setAxis(kScroll, wheel_ * kScrollAxisPerStep, out);
    aimAtCentre(out);
    auto held = [this](KeyCode k) { return keys_[static_cast<std::size_t>(k)] ? 1.0f : 0.0f; };
    // The larger of the two keys is taken, so D and Right together give 1, not 2. Opposite
    // directions cancel to 0.
    const float right = std::max(held(KeyCode::D), held(KeyCode::RightArrow));
    const float left = std::max(held(KeyCode::A), held(KeyCode::LeftArrow));
    const float forward = std::max(held(KeyCode::W), held(KeyCode::UpArrow));
    const float back = std::max(held(KeyCode::S), held(KeyCode::DownArrow));
    setAxis(kHorizontal, right - left, out);
    setAxis(kVertical, forward - back, out);
}

}  // namespace lurk::engine
