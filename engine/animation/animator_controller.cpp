/*
 * Turns the JSON text of an animator controller into an AnimatorController and rejects faulty
 * content along the way. Parsing runs top down: the root's parameters come first, then each layer,
 * and within a layer its states before its transitions. That order matters, because conditions and
 * transitions name things that are stored as indices into the lists built just before. A fault
 * leaves the parser as an exception carrying a label for the item concerned. Callers get in
 * through fromJson, which turns content errors into a null result, or through the registered
 * loaders, which let them pass to the registry.
 */
#include "engine/animation/animator_controller.h"

#include <algorithm>
#include <cmath>
#include <typeindex>

#include "engine/animation/animation_json.h"
#include "engine/core/content.h"
#include "engine/scene/assets.h"

namespace lurk::engine {

using animation_json::checkKeys;
using animation_json::fail;
using animation_json::Json;
using animation_json::quoteName;
using animation_json::requireObject;

namespace {

// Compared exactly, including case. parseState refuses it as a state name, so in 'from' it can
// only mean any state, and in 'to' it fails as an unknown state.
constexpr std::string_view kAnyStateName = "AnyState";

// Errors are labelled by position ("parameter 2") until the name has been read, and by the quoted
// name from then on. Without a 'default' the parameter starts as false or 0.
AnimatorParameter parseParameter(const Json& p, std::string_view where) {
    requireObject(p, where);
    checkKeys(p, {"name", "type", "default"}, where);
    AnimatorParameter param;
    param.name = animation_json::requiredText(p, "name", where);
    if (param.name.empty()) fail(where, "has an empty 'name'");
    const std::string label = "parameter " + quoteName(param.name);
    const std::string type = animation_json::requiredText(p, "type", label);
    if (type == "bool") {
        param.type = AnimatorParameterType::Bool;
        param.defaultBool = animation_json::boolean(p, "default", false, label);
    } else if (type == "trigger") {
        param.type = AnimatorParameterType::Trigger;
        // Triggers share defaultBool with bools, so a controller can start with a trigger already
        // set.
        param.defaultBool = animation_json::boolean(p, "default", false, label);
    } else if (type == "float") {
        param.type = AnimatorParameterType::Float;
        param.defaultFloat = animation_json::number(p, "default", 0.0f, label);
    } else if (type == "int") {
        param.type = AnimatorParameterType::Int;
        const float v = animation_json::number(p, "default", 0.0f, label);
        // The number arrives as a float, so it is tested before the cast. 2.5 differs from its
        // floor 2 and is refused, while -3 passes. NaN fails the first test, since it never equals
        // itself, and infinity fails the second. The bound of 2.0e9 stays below the largest 32-bit
        // int, 2147483647, so the cast cannot overflow.
        if (v != std::floor(v) || std::fabs(v) > 2.0e9f) {
            fail(label, "needs a whole number as its 'default'");
        }
        param.defaultInt = static_cast<int>(v);
    } else {
        fail(label, "has the unknown type " + quoteName(type) + " (bool, trigger, float or int)");
    }
    return param;
}

// A state may have no clip, an inline clip object or the name of a clip asset. The registry is
// needed only for the last of these, so assets may be null when no state names a clip.
AnimatorState parseState(const Json& s, std::string_view where, AssetRegistry* assets) {
    requireObject(s, where);
    checkKeys(s, {"name", "clip", "speed", "loop"}, where);
    AnimatorState state;
    state.name = animation_json::requiredText(s, "name", where);
    if (state.name.empty()) fail(where, "has an empty 'name'");
    const std::string label = std::string(where) + " " + quoteName(state.name);
    if (state.name == kAnyStateName) fail(label, "uses the reserved name 'AnyState'");
    if (s.contains("clip")) {
        const Json& clip = s["clip"];
        if (clip.is_string()) {
            const std::string clipName = clip.get<std::string>();
            if (!assets) fail(label, "names the clip " + quoteName(clipName) + " but no asset registry is given to load it");
            std::string why;
            // The cast is unchecked. It relies on the type index passed to tryLoad being that of
            // AnimationClip, so the two must be changed together.
            auto loaded = std::static_pointer_cast<AnimationClip>(
                assets->tryLoad(std::type_index(typeid(AnimationClip)), clipName, &why));
            if (!loaded) fail(label, "names the clip " + quoteName(clipName) + ", which cannot be loaded: " + why);
            state.clip = std::move(loaded);
        } else if (clip.is_object()) {
            // An inline clip has no name of its own here, so it is given the state's name.
            state.clip = animation_json::parseClip(clip, state.name, label + ", clip");
        } else {
            fail(label, "'clip' must be a clip name or an inline clip object");
        }
    }
    // Zero is accepted; only negative speeds are refused.
    state.speed = animation_json::number(s, "speed", 1.0f, label);
    if (state.speed < 0.0f) fail(label, "has a negative 'speed'");
    // Read after the clip because the clip supplies the default: a looping clip makes a looping
    // state unless the state says "loop": false. A state without a clip defaults to not looping.
    state.loop = animation_json::boolean(s, "loop", state.clip ? state.clip->loop() : false, label);
    return state;
}

// Resolves the parameter name to an index and checks that the mode suits the parameter's type, so
// a finished condition needs neither a name lookup nor a type check.
AnimatorCondition parseCondition(const Json& c, std::string_view where,
                                 const std::vector<AnimatorParameter>& parameters) {
    requireObject(c, where);
    checkKeys(c, {"parameter", "mode", "value"}, where);
    const std::string name = animation_json::requiredText(c, "parameter", where);
    const auto it = std::find_if(parameters.begin(), parameters.end(),
                                 [&](const AnimatorParameter& p) { return p.name == name; });
    if (it == parameters.end()) {
        fail(where, "names the parameter " + quoteName(name) + ", which the controller does not have");
    }
    AnimatorCondition condition;
    // This index stays valid because the same list is later moved into the controller with its
    // order unchanged.
    condition.parameter = static_cast<int>(it - parameters.begin());
    // A condition without a 'mode' means true. That suits a bool or a trigger; on a float or int
    // the default is refused by the type check below.
    const std::string mode = animation_json::text(c, "mode", "true", where);
    using Mode = AnimatorConditionMode;
    if (mode == "true") {
        condition.mode = Mode::True;
    } else if (mode == "false") {
        condition.mode = Mode::False;
    } else if (mode == "greater") {
        condition.mode = Mode::Greater;
    } else if (mode == "less") {
        condition.mode = Mode::Less;
    } else if (mode == "equals") {
        condition.mode = Mode::Equals;
    } else if (mode == "notEquals") {
        condition.mode = Mode::NotEquals;
    } else {
        fail(where, "has the unknown mode " + quoteName(mode) +
                        " (true, false, greater, less, equals or notEquals)");
    }
    // Starts as false, so a type that no case handles is refused. A trigger can only be tested for
    // true, a float only with greater or less, and an int with all four comparisons.
    bool fits = false;
    switch (it->type) {
        case AnimatorParameterType::Bool:
            fits = condition.mode == Mode::True || condition.mode == Mode::False;
            break;
        case AnimatorParameterType::Trigger:
            fits = condition.mode == Mode::True;
            break;
        case AnimatorParameterType::Float:
            fits = condition.mode == Mode::Greater || condition.mode == Mode::Less;
            break;
        case AnimatorParameterType::Int:
            fits = condition.mode != Mode::True && condition.mode != Mode::False;
            break;
    }
    if (!fits) {
        fail(where, "uses the mode " + quoteName(mode) + " on the " + toString(it->type) +
                        " parameter " + quoteName(name));
    }
    const bool needsValue = it->type == AnimatorParameterType::Float ||
                            it->type == AnimatorParameterType::Int;
    // Without this check a missing 'value' would silently compare with 0. For bools and triggers
    // it may be left out, and the threshold is then 0.
    if (needsValue && !c.contains("value")) fail(where, "needs a 'value' to compare with");
    condition.threshold = animation_json::number(c, "value", 0.0f, where);
    return condition;
}

// The layer must already hold all its states, since 'from' and 'to' are looked up in it. A
// transition may therefore name states in any order of the file.
AnimatorTransition parseTransition(const Json& t, std::string_view where,
                                   const AnimatorLayer& layer,
                                   const std::vector<AnimatorParameter>& parameters) {
    requireObject(t, where);
    checkKeys(t, {"from", "to", "conditions", "hasExitTime", "exitTime", "duration", "offset",
                  "canTransitionToSelf"},
              where);
    AnimatorTransition transition;
    const std::string from = animation_json::requiredText(t, "from", where);
    const std::string to = animation_json::requiredText(t, "to", where);
    // For AnyState the lookup is skipped and 'from' keeps its initial value, which parseLayer
    // compares with kAnyState.
    if (from != kAnyStateName) {
        transition.from = layer.findState(from);
        if (transition.from < 0) {
            fail(where, "names the state " + quoteName(from) + " in 'from', which the layer does not have");
        }
    }
    transition.to = layer.findState(to);
    if (transition.to < 0) {
        fail(where, "names the state " + quoteName(to) + " in 'to', which the layer does not have");
    }
    if (t.contains("conditions")) {
        const Json& list = t["conditions"];
        if (!list.is_array()) fail(where, "'conditions' must be an array");
        // Conditions keep their file order, and messages count them from 1.
        for (std::size_t i = 0; i < list.size(); ++i) {
            transition.conditions.push_back(parseCondition(
                list[i], std::string(where) + ", condition " + std::to_string(i + 1), parameters));
        }
    }
    transition.hasExitTime = animation_json::boolean(t, "hasExitTime", false, where);
    transition.exitTime = animation_json::number(t, "exitTime", 1.0f, where);
    transition.duration = animation_json::number(t, "duration", 0.0f, where);
    transition.offset = animation_json::number(t, "offset", 0.0f, where);
    transition.canTransitionToSelf =
        animation_json::boolean(t, "canTransitionToSelf", false, where);
    // These ranges are checked even when hasExitTime is false, so a negative 'exitTime' is an
    // error although the transition does not ask for one. 'exitTime' and 'duration' have no upper
    // limit; 'offset' may be exactly 0 or 1.
    if (transition.exitTime < 0.0f) fail(where, "has a negative 'exitTime'");
    if (transition.duration < 0.0f) fail(where, "has a negative 'duration'");
    if (transition.offset < 0.0f || transition.offset > 1.0f) {
        fail(where, "has an 'offset' outside 0 to 1");
    }
    // An empty 'conditions' array counts the same as a missing one.
    if (transition.conditions.empty() && !transition.hasExitTime) {
        // It would fire every frame.
        fail(where, "has neither conditions nor an exit time");
    }
    return transition;
}

// Builds one layer in dependency order: states, then the default state, then transitions. The
// index serves only for naming.
AnimatorLayer parseLayer(const Json& l, std::size_t index,
                         const std::vector<AnimatorParameter>& parameters, AssetRegistry* assets) {
    const std::string where = "layer " + std::to_string(index + 1);
    requireObject(l, where);
    checkKeys(l, {"name", "defaultState", "states", "transitions"}, where);
    AnimatorLayer layer;
    // An unnamed first layer is called "Base"; an unnamed second one gets its position as its
    // name, "layer 2". From here on messages use this name.
    layer.name = animation_json::text(l, "name", index == 0 ? "Base" : where, where);
    const std::string label = "layer " + quoteName(layer.name);
    // The tests run left to right, so the key is looked up only once it is known to exist.
    if (!l.contains("states") || !l["states"].is_array() || l["states"].empty()) {
        fail(label, "needs 'states': a non-empty array");
    }
    const Json& states = l["states"];
    for (std::size_t i = 0; i < states.size(); ++i) {
        AnimatorState state = parseState(states[i], label + ", state", assets);
        // Checked before the state is added, so it is compared only with earlier ones. Names must
        // be unique because findState returns the first match, and a second state of that name
        // could never be reached by name.
        if (layer.findState(state.name) >= 0) {
            fail(label, "has two states named " + quoteName(state.name));
        }
        layer.states.push_back(std::move(state));
    }
    if (l.contains("defaultState")) {
        const std::string name = animation_json::text(l, "defaultState", {}, label);
        layer.defaultState = layer.findState(name);
        if (layer.defaultState < 0) {
            fail(label, "names the default state " + quoteName(name) + ", which the layer does not have");
        }
    }
    if (l.contains("transitions")) {
        const Json& list = l["transitions"];
        if (!list.is_array()) fail(label, "'transitions' must be an array");
        // Two lists split the transitions while keeping the file order inside each group. For
        // example, idle to walk, AnyState to hit, walk to idle, AnyState to die is stored as hit,
        // die, idle to walk, walk to idle. Since the first match is taken at run time, this order
        // decides which transition wins.
        std::vector<AnimatorTransition> fromAny;
        std::vector<AnimatorTransition> fromStates;
        for (std::size_t i = 0; i < list.size(); ++i) {
            AnimatorTransition t = parseTransition(
                list[i], label + ", transition " + std::to_string(i + 1), layer, parameters);
            (t.from == AnimatorTransition::kAnyState ? fromAny : fromStates).push_back(std::move(t));
        }
        layer.transitions = std::move(fromAny);
        for (auto& t : fromStates) layer.transitions.push_back(std::move(t));
    }
    return layer;
}

// Parameters are optional, but at least one layer is required. Parameters must be complete before
// any layer is parsed, because conditions store indices into them.
std::shared_ptr<AnimatorController> parseController(const Json& root, std::string_view name,
                                                    AssetRegistry* assets) {
    requireObject(root, "the controller");
    checkKeys(root, {"parameters", "layers"}, "the controller");
    std::vector<AnimatorParameter> parameters;
    if (root.contains("parameters")) {
        const Json& list = root["parameters"];
        if (!list.is_array()) fail("the controller", "'parameters' must be an array");
        for (std::size_t i = 0; i < list.size(); ++i) {
            AnimatorParameter p = parseParameter(list[i], "parameter " + std::to_string(i + 1));
            // Each parameter is compared with those already accepted. findParameter returns the
            // first match, so a duplicate would be hidden behind the earlier one.
            for (const auto& other : parameters) {
                if (other.name == p.name) fail("the controller", "has two parameters named " + quoteName(p.name));
            }
            parameters.push_back(std::move(p));
        }
    }
    if (!root.contains("layers") || !root["layers"].is_array() || root["layers"].empty()) {
        fail("the controller", "needs 'layers': a non-empty array");
    }
    std::vector<AnimatorLayer> layers;
    const Json& list = root["layers"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        layers.push_back(parseLayer(list[i], i, parameters, assets));
    }
    return std::make_shared<AnimatorController>(std::string(name), std::move(parameters),
                                                std::move(layers));
}

// An unreadable file throws the same exception type as faulty content, so both reach the caller by
// one route. The text is moved out of the result to avoid copying the whole file.
std::string readFile(const std::filesystem::path& file) {
    auto text = Content::readText(file);
    if (!text) throw animation_json::ContentError("the file cannot be read");
    return std::move(*text);
}

}  // namespace

// Gives the same spellings that parseParameter accepts, so error messages show a type as it is
// written in the JSON.
const char* toString(AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Float: return "float";
        case AnimatorParameterType::Int: return "int";
        case AnimatorParameterType::Bool: return "bool";
        case AnimatorParameterType::Trigger: return "trigger";
    }
    // Reached only by a value outside the enum. The switch has no default case, which lets
    // compilers warn when a new type is not handled.
    return "?";
}

// Exact match, giving the index or -1. parseLayer also calls it on a half-filled layer to find
// duplicate names, so it must not assume that the layer is complete.
int AnimatorLayer::findState(std::string_view stateName) const {
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == stateName) return static_cast<int>(i);
    }
    return -1;
}

// Stores the lists without checking them. The parser has validated names, indices and ranges by
// this point; code that builds a controller directly must pass consistent lists itself.
AnimatorController::AnimatorController(std::string name, std::vector<AnimatorParameter> parameters,
                                       std::vector<AnimatorLayer> layers)
    : name_(std::move(name)), parameters_(std::move(parameters)), layers_(std::move(layers)) {}

int AnimatorController::findParameter(std::string_view parameterName) const {
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        if (parameters_[i].name == parameterName) return static_cast<int>(i);
    }
    return -1;
}

// Returns null on a content error and writes the reason if error is given. On success error is
// left as it was, so test the result and not the string. Exceptions of other types pass through.
// With null assets, a state that names a clip is reported as an error.
std::shared_ptr<AnimatorController> AnimatorController::fromJson(std::string_view text,
                                                                 std::string_view name,
                                                                 AssetRegistry* assets,
                                                                 std::string* error) {
    try {
        return parseController(animation_json::parse(text), name, assets);
    } catch (const animation_json::ContentError& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

// The controller loader keeps a reference to the registry and calls back into it for named clips,
// so loading a controller can load clips in the middle of it. The registry must outlive any use of
// that loader.
void registerAnimationAssets(AssetRegistry& assets) {
    // The loaders throw with the item at fault; the registry reports it with the file name.
    assets.addLoader<AnimatorController>(
        "animatorController", "animators", ".json",
        [&assets](const AssetSource& source) -> std::shared_ptr<AnimatorController> {
            return parseController(animation_json::parse(readFile(source.file)), source.name,
                                   &assets);
        });
    // This loader serves the clips that states refer to by name, through tryLoad in parseState. It
    // captures nothing, as a clip is parsed without the registry.
    assets.addLoader<AnimationClip>(
        "animationClip", "animators/clips", ".json",
        [](const AssetSource& source) -> std::shared_ptr<AnimationClip> {
            return animation_json::parseClip(animation_json::parse(readFile(source.file)),
                                             source.name, "the clip");
        });
}

}  // namespace lurk::engine
