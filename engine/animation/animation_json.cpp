/*
 * Turns JSON into clips and throws a ContentError at the first fault. parseClip walks the clip
 * object and hands each curve and event to its own parser, which checks the shape, the allowed
 * keys and then the members. A `where` string grows on the way down, so a message reads like "clip
 * 'run', curve 2 ('Transform' / 'localScale.x'), key 3 has a negative time". The clip is built
 * only after its lists have been read, so none is returned half filled.
 */
#include "engine/animation/animation_json.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/core/log.h"

namespace lurk::engine::animation_json {

namespace {

const char* typeName(const Json& v) { return v.type_name(); }

constexpr std::string_view kTransformProperties[] = {
    "localPosition.x",    "localPosition.y",    "localPosition.z",
    "localEulerAngles.x", "localEulerAngles.y", "localEulerAngles.z",
    "localScale.x",       "localScale.y",       "localScale.z",
};

// The limit of 3.0e38 lies below the largest float, about 3.4e38, so the cast cannot overflow:
// 1e39 is a valid double but is refused.
float finiteNumber(const Json& v, std::string_view where) {
    if (!v.is_number()) fail(where, std::string("must be a number, not ") + typeName(v));
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) fail(where, "must be a finite number");
    return static_cast<float>(d);
}

Keyframe parseKey(const Json& k, std::string_view where) {
    if (!k.is_array() || (k.size() != 2 && k.size() != 4)) {
        fail(where, "must be [time, value] or [time, value, inTangent, outTangent]");
    }
    Keyframe key;
    key.time = finiteNumber(k[0], where);
    key.value = finiteNumber(k[1], where);
    if (k.size() == 4) {
        key.inTangent = finiteNumber(k[2], where);
        key.outTangent = finiteNumber(k[3], where);
    }
    if (key.time < 0.0f) fail(where, "has a negative time");
    return key;
}

CurveBinding parseCurve(const Json& c, std::string_view where) {
    requireObject(c, where);
    checkKeys(c, {"component", "property", "interpolation", "keys"}, where);
    CurveBinding binding;
    binding.component = text(c, "component", "Transform", where);
    binding.property = requiredText(c, "property", where);
    // From here on messages can name the target as well as the curve's number; faults found before
    // this line have only the plain `where`.
    const std::string label =
        std::string(where) + " (" + quoteName(binding.component) + " / " + quoteName(binding.property) +
        ")";
    if (binding.component.empty()) fail(label, "has an empty 'component'");
    if (binding.property.empty()) fail(label, "has an empty 'property'");
    // Transform channels form a fixed list, so a misspelt one is caught while reading. The
    // property of any other component is taken as it stands, since its fields are not looked up
    // here.
    if (binding.targetsTransform() &&
        std::find(std::begin(kTransformProperties), std::end(kTransformProperties),
                  binding.property) == std::end(kTransformProperties)) {
        fail(label,
             "animates an unknown transform property; use localPosition, localEulerAngles or "
             "localScale with .x, .y or .z");
    }
    const std::string mode = text(c, "interpolation", "linear", label);
    CurveInterpolation interpolation = CurveInterpolation::Linear;
    if (mode == "constant") {
        interpolation = CurveInterpolation::Constant;
    } else if (mode == "hermite") {
        interpolation = CurveInterpolation::Hermite;
    } else if (mode != "linear") {
        fail(label, "has the unknown interpolation " + quoteName(mode) +
                        " (linear, constant or hermite)");
    }
    // contains() comes first because operator[] on a const Json needs the key to exist. A curve
    // without keys is refused here, although AnimationCurve itself accepts one and evaluates to 0.
    if (!c.contains("keys") || !c["keys"].is_array() || c["keys"].empty()) {
        fail(label, "needs 'keys': a non-empty array of [time, value]");
    }
    std::vector<Keyframe> keys;
    keys.reserve(c["keys"].size());
    for (std::size_t i = 0; i < c["keys"].size(); ++i) {
        keys.push_back(parseKey(c["keys"][i], label + ", key " + std::to_string(i + 1)));
    }
    binding.curve = AnimationCurve(std::move(keys), interpolation);
    return binding;
}

AnimationEvent parseEvent(const Json& e, std::string_view where) {
    requireObject(e, where);
    checkKeys(e, {"time", "function"}, where);
    AnimationEvent event;
    if (!e.contains("time")) fail(where, "needs a 'time' (normalised, 0 to 1)");
    event.time = finiteNumber(e["time"], std::string(where) + " 'time'");
    // The AnimationClip constructor would silently clamp such a time; refusing it here shows the
    // mistake to whoever wrote the content.
    if (event.time < 0.0f || event.time > 1.0f) {
        fail(where, "has a 'time' outside 0 to 1 (event times are normalised)");
    }
    event.function = requiredText(e, "function", where);
    // requiredText checks only that the member exists and is a string, so an empty one gets past
    // it.
    if (event.function.empty()) fail(where, "has an empty 'function'");
    return event;
}

}  // namespace

// An empty `where` also leaves out the space, so the message is `what` alone.
void fail(std::string_view where, std::string_view what) {
    std::string message(where);
    if (!message.empty()) message += ' ';
    message += what;
    throw ContentError(message);
}

Json parse(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        // A syntax error, or a number too large for a double (out_of_range). Drop the
        // library's "[json.exception.parse_error.101] " prefix: the position is what helps.
        std::string_view what = e.what();
        // Moves past the bracket and the space after it; text without that prefix is kept whole.
        if (const auto cut = what.find("] "); what.starts_with("[json") && cut != what.npos) {
            what.remove_prefix(cut + 2);
        }
        throw ContentError("invalid JSON: " + std::string(what));
    }
}

void requireObject(const Json& value, std::string_view where) {
    if (!value.is_object()) fail(where, std::string("must be an object, not ") + typeName(value));
}

// Turns a misspelling such as "lenght" into an error, where the optional readers would quietly use
// their default. Call requireObject first: items() of an array yields index numbers as keys.
void checkKeys(const Json& object, std::initializer_list<std::string_view> allowed,
               std::string_view where) {
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        if (key == "comment") continue;
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            fail(where, "has the unknown key " + quoteName(key));
        }
    }
}

// The default applies only when the member is absent: a JSON null counts as present and fails as a
// wrong type. boolean() and text() follow the same rule. The fallback itself is not checked.
float number(const Json& object, const char* key, float fallback, std::string_view where) {
    if (!object.contains(key)) return fallback;
    return finiteNumber(object[key], std::string(where) + " '" + key + "'");
}

bool boolean(const Json& object, const char* key, bool fallback, std::string_view where) {
    if (!object.contains(key)) return fallback;
    const Json& v = object[key];
    if (!v.is_boolean()) {
        fail(where, std::string("'") + key + "' must be true or false, not " + typeName(v));
    }
    return v.get<bool>();
}

std::string text(const Json& object, const char* key, std::string_view fallback,
                 std::string_view where) {
    if (!object.contains(key)) return std::string(fallback);
    const Json& v = object[key];
    if (!v.is_string()) {
        fail(where, std::string("'") + key + "' must be a string, not " + typeName(v));
    }
    return v.get<std::string>();
}

std::string requiredText(const Json& object, const char* key, std::string_view where) {
    if (!object.contains(key)) fail(where, std::string("needs '") + key + "'");
    // The empty fallback is never used, since the member is known to exist by now.
    return text(object, key, {}, where);
}

// Single quotes: the asset registry quotes a loader's whole message once more, and would escape
// double quotes inside it.
std::string quoteName(std::string_view name) { return "'" + printable(name, 80) + "'"; }

std::shared_ptr<AnimationClip> parseClip(const Json& value, std::string_view defaultName,
                                         std::string_view where) {
    requireObject(value, where);
    checkKeys(value, {"name", "length", "loop", "curves", "events"}, where);
    const std::string name = text(value, "name", defaultName, where);

    std::vector<CurveBinding> curves;
    if (value.contains("curves")) {
        const Json& list = value["curves"];
        if (!list.is_array()) fail(where, "'curves' must be an array");
        for (std::size_t i = 0; i < list.size(); ++i) {
            curves.push_back(
                parseCurve(list[i], std::string(where) + ", curve " + std::to_string(i + 1)));
        }
    }
    std::vector<AnimationEvent> events;
    if (value.contains("events")) {
        const Json& list = value["events"];
        if (!list.is_array()) fail(where, "'events' must be an array");
        for (std::size_t i = 0; i < list.size(); ++i) {
            events.push_back(
                parseEvent(list[i], std::string(where) + ", event " + std::to_string(i + 1)));
        }
    }

    // Without an explicit length the clip lasts until its last key.
    float length = 0.0f;
    // Curves that end at 0.5 s and 2 s give 2 s. A 'length' in the text replaces this even when it
    // is shorter than the keys.
    for (const auto& c : curves) length = std::max(length, c.curve.duration());
    length = number(value, "length", length, where);
    // The length is still 0 when there are no curves or all keys sit at time 0. Refusing it here
    // keeps the constructor from swapping in 1 second.
    if (!(length > 0.0f)) {
        fail(where, "needs a 'length' greater than 0 seconds (or keys after time 0)");
    }
    return std::make_shared<AnimationClip>(name, length, boolean(value, "loop", false, where),
                                           std::move(curves), std::move(events));
}

}  // namespace lurk::engine::animation_json
