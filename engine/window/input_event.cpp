/*
 * Hands window events to the engine's Input and converts them to and from one line of text. A line
 * starts with a tag letter for the kind, followed by its fields in a fixed order, so
 * formatInputEvent and parseInputEvent have to change together. The parser checks ranges as well
 * as syntax, because its lines can come from a file.
 */
#include "engine/window/input_event.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace lurk::engine {

void applyInputEvent(const InputEvent& event, Input& input) {
    switch (event.kind) {
        case InputEvent::Kind::Key: input.setKey(event.keyCode(), event.pressed); break;
        case InputEvent::Kind::MouseButton: input.setMouseButton(event.code, event.pressed); break;
        case InputEvent::Kind::MousePosition:
            input.setMousePosition({event.x, event.y, 0.0f});
            break;
        case InputEvent::Kind::Axis:
            // An event built directly has not been through the parser's range check, so the index
            // is tested before it reaches the table.
            if (event.code >= 0 && event.code < static_cast<int>(Input::kAxisNames.size())) {
                input.setAxis(Input::kAxisNames[static_cast<std::size_t>(event.code)], event.x);
            }
            break;
        case InputEvent::Kind::Focus:
        case InputEvent::Kind::Resize:
        case InputEvent::Kind::Quit: break;
    }
}

std::string formatInputEvent(const InputEvent& e) {
    // The longest line is a mouse position: a %.9g float takes at most 15 characters, such as
    // -1.17549435e-38, so tag, blanks and two numbers need 33.
    char text[96];
    switch (e.kind) {
        case InputEvent::Kind::Key:
            std::snprintf(text, sizeof text, "k %d %d", e.code, e.pressed ? 1 : 0);
            break;
        case InputEvent::Kind::MouseButton:
            std::snprintf(text, sizeof text, "b %d %d", e.code, e.pressed ? 1 : 0);
            break;
        case InputEvent::Kind::MousePosition:
            std::snprintf(text, sizeof text, "m %.9g %.9g", static_cast<double>(e.x),
                          static_cast<double>(e.y));
            break;
        case InputEvent::Kind::Axis:
            std::snprintf(text, sizeof text, "a %d %.9g", e.code, static_cast<double>(e.x));
            break;
        case InputEvent::Kind::Focus: std::snprintf(text, sizeof text, "F %d", e.pressed ? 1 : 0); break;
        case InputEvent::Kind::Resize:
            std::snprintf(text, sizeof text, "r %d %d", e.width(), e.height());
            break;
        case InputEvent::Kind::Quit: std::snprintf(text, sizeof text, "q"); break;
    }
    return text;
}

// `event` is assigned only once the whole line has passed, so it keeps its old value on failure.
bool parseInputEvent(std::string_view line, InputEvent& event) {
    // sscanf needs a terminating zero, which a string_view does not promise.
    const std::string s(line);
    char tag = 0;
    int a = 0, b = 0;
    float x = 0.0f, y = 0.0f;
    char tail = 0;
    if (s.empty()) return false;
    tag = s[0];
    const char* rest = s.c_str() + 1;
    switch (tag) {
        case 'k':
            // The extra %c catches trailing text: "16 1" converts two fields, while "16 1 x"
            // converts three and is refused. Trailing blanks are accepted. The other tags use the
            // same check.
            if (std::sscanf(rest, "%d %d %c", &a, &b, &tail) != 2) return false;
            // Code 0 is refused for keys, although button 0 and axis 0 are valid below.
            if (a <= 0 || a >= static_cast<int>(KeyCode::Count) || (b != 0 && b != 1)) return false;
            event = InputEvent::key(static_cast<KeyCode>(a), b == 1);
            return true;
        case 'b':
            if (std::sscanf(rest, "%d %d %c", &a, &b, &tail) != 2) return false;
            if (a < 0 || a >= Input::kMouseButtonCount || (b != 0 && b != 1)) return false;
            event = InputEvent::mouseButton(a, b == 1);
            return true;
        case 'm':
            if (std::sscanf(rest, "%f %f %c", &x, &y, &tail) != 2) return false;
            // %f also reads "nan" and "inf", so a successful conversion is not enough.
            if (!std::isfinite(x) || !std::isfinite(y)) return false;
            event = InputEvent::mousePosition(x, y);
            return true;
        case 'a':
            if (std::sscanf(rest, "%d %f %c", &a, &x, &tail) != 2) return false;
            if (a < 0 || a >= static_cast<int>(Input::kAxisNames.size()) || !std::isfinite(x)) {
                return false;
            }
            event = InputEvent::axis(a, x);
            return true;
        case 'F':
            if (std::sscanf(rest, "%d %c", &a, &tail) != 1 || (a != 0 && a != 1)) return false;
            event = InputEvent::focus(a == 1);
            return true;
        case 'r':
            if (std::sscanf(rest, "%d %d %c", &a, &b, &tail) != 2) return false;
            // A resize event keeps its height in a float, which holds whole numbers of this size
            // exactly.
            if (a < 1 || b < 1 || a > 16384 || b > 16384) return false;
            event = InputEvent::resize(a, b);
            return true;
        case 'q':
            // With nothing after the tag sscanf returns EOF rather than 0, so the test looks for
            // the one result that means extra text.
            if (std::sscanf(rest, " %c", &tail) == 1) return false;
            event = InputEvent::quit();
            return true;
        default: return false;
    }
}

}  // namespace lurk::engine
