/*
 * Runs one state machine per layer and writes the blended result to the game object. The setters
 * and play() change parameter values or a layer's state; advance() then moves times on, starts or
 * ends fades, gathers crossed events and samples curves layer by layer, before it applies the
 * values, sends the events and notifies. ensureController() fetches the controller on first use.
 * values_, layers_ and channelOfCurve_ are indexed in step with the controller's parameters,
 * layers and states, so they fit that one controller only.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>
#include <typeindex>

#include "engine/animation/animation_timing.h"
#include "engine/core/log.h"
#include "engine/scene/assets.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

namespace {

std::string quote(std::string_view s) { return "\"" + printable(s, 80) + "\""; }

constexpr unsigned bit(AnimatorParameterType t) { return 1u << static_cast<unsigned>(t); }

}  // namespace

void Animator::fields(FieldVisitor& v) {
    v("controller", controller);
    v("speed", speed);
}

std::string Animator::owner() const { return "Animator on " + quote(gameObject().name()); }

void Animator::warn(std::string_view key, const std::string& message) const {
    if (warnings_.first(key)) Log::warning(message);
}

bool Animator::ensureController() const {
    if (madeInCode_) return controller_ != nullptr;
    // A name that failed to load is not tried again on each call; a changed `controller` no longer
    // matches loadedName_ and is loaded.
    if (loadedName_ == controller && (controller_ || triedLoad_)) return controller_ != nullptr;
    loadedName_ = controller;
    triedLoad_ = true;
    if (controller.empty()) {
        attach(nullptr);
        return false;
    }
    AssetRegistry& assets = assets_ ? *assets_ : AssetRegistry::global();
    if (!assets.hasLoader(std::type_index(typeid(AnimatorController)))) {
        registerAnimationAssets(assets);
    }
    // A missing or faulty file is reported by the registry, once.
    attach(assets.load<AnimatorController>(controller));
    return controller_ != nullptr;
}

// Playback restarts from the defaults, because parameter values, layer states and curve bindings
// all belong to the old controller. Clearing bound_ makes the next advance() bind again.
void Animator::attach(std::shared_ptr<const AnimatorController> c) const {
    controller_ = std::move(c);
    values_.clear();
    layers_.clear();
    bound_ = false;
    if (!controller_) return;
    for (const auto& p : controller_->parameters()) {
        ParameterValue v;
        v.f = p.defaultFloat;
        v.i = p.defaultInt;
        v.b = p.defaultBool;
        values_.push_back(v);
    }
    for (const auto& layer : controller_->layers()) {
        LayerState ls;
        ls.state = layer.states.empty() ? -1 : layer.defaultState;
        layers_.push_back(ls);
    }
}

void Animator::setController(std::shared_ptr<const AnimatorController> made) {
    // Null hands control back to the `controller` name: with loadedName_ and triedLoad_ reset, the
    // next ensureController() loads it again.
    madeInCode_ = made != nullptr;
    triedLoad_ = false;
    loadedName_.clear();
    if (made) attach(std::move(made));
    else attach(nullptr);
}

const AnimatorController* Animator::runtimeController() const {
    return ensureController() ? controller_.get() : nullptr;
}

// The shared gate of the setters and getters: it warns and returns null when there is no
// controller, no such parameter or the wrong type. `index` is written only on success and then
// fits values_ as well as parameters().
const AnimatorParameter* Animator::parameter(std::string_view name, AnimatorParameterType type,
                                             const char* operation, int* index) const {
    if (!ensureController()) {
        warn("p:" + std::string(name), owner() + " has no controller: " + operation + "(" +
                                           quote(name) + ") is ignored");
        return nullptr;
    }
    const int i = controller_->findParameter(name);
    if (i < 0) {
        warn("p:" + std::string(name), owner() + ": the controller " +
                                           quote(controller_->name()) + " has no parameter " +
                                           quote(name));
        return nullptr;
    }
    const AnimatorParameter& p = controller_->parameters()[static_cast<std::size_t>(i)];
    // A bool read also answers for a trigger (whether it is set).
    unsigned accepted = bit(type);
    // The operation's name tells getBool from setBool, so a trigger can be read as a bool but not
    // set as one.
    if (type == AnimatorParameterType::Bool && std::string_view(operation) == "getBool") {
        accepted |= bit(AnimatorParameterType::Trigger);
    }
    if ((accepted & bit(p.type)) == 0) {
        warn("p:" + std::string(name), owner() + ": the parameter " + quote(name) + " is a " +
                                           toString(p.type) + ", not a " + toString(type) +
                                           " (" + operation + ")");
        return nullptr;
    }
    *index = i;
    return &p;
}

void Animator::setBool(std::string_view name, bool value) {
    int i = 0;
    if (parameter(name, AnimatorParameterType::Bool, "setBool", &i)) {
        values_[static_cast<std::size_t>(i)].b = value;
    }
}

bool Animator::getBool(std::string_view name) const {
    int i = 0;
    // The && matters: values_ is empty without a controller, so element 0 may not exist when
    // parameter() returns null.
    return parameter(name, AnimatorParameterType::Bool, "getBool", &i) &&
           values_[static_cast<std::size_t>(i)].b;
}

void Animator::setTrigger(std::string_view name) {
    int i = 0;
    if (parameter(name, AnimatorParameterType::Trigger, "setTrigger", &i)) {
        // Triggers share `b` with bools and stay set across frames, until a transition that tests
        // them is taken, resetTrigger() is called or a controller is attached.
        values_[static_cast<std::size_t>(i)].b = true;
    }
}

void Animator::resetTrigger(std::string_view name) {
    int i = 0;
    if (parameter(name, AnimatorParameterType::Trigger, "resetTrigger", &i)) {
        values_[static_cast<std::size_t>(i)].b = false;
    }
}

void Animator::setFloat(std::string_view name, float value) {
    int i = 0;
    if (parameter(name, AnimatorParameterType::Float, "setFloat", &i)) {
        values_[static_cast<std::size_t>(i)].f = value;
    }
}

float Animator::getFloat(std::string_view name) const {
    int i = 0;
    return parameter(name, AnimatorParameterType::Float, "getFloat", &i)
               ? values_[static_cast<std::size_t>(i)].f
               : 0.0f;
}

void Animator::setInteger(std::string_view name, int value) {
    int i = 0;
    if (parameter(name, AnimatorParameterType::Int, "setInteger", &i)) {
        values_[static_cast<std::size_t>(i)].i = value;
    }
}

int Animator::getInteger(std::string_view name) const {
    int i = 0;
    return parameter(name, AnimatorParameterType::Int, "getInteger", &i)
               ? values_[static_cast<std::size_t>(i)].i
               : 0;
}

int Animator::layerCount() const {
    return ensureController() ? static_cast<int>(controller_->layers().size()) : 0;
}

void Animator::play(std::string_view stateName, int layer, float normalizedTime) {
    if (!ensureController()) {
        warn("s:" + std::string(stateName),
             owner() + " has no controller: play(" + quote(stateName) + ") is ignored");
        return;
    }
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) {
        warn("l:" + std::to_string(layer), owner() + ": the controller " +
                                               quote(controller_->name()) + " has no layer " +
                                               std::to_string(layer));
        return;
    }
    const AnimatorLayer& def = controller_->layers()[static_cast<std::size_t>(layer)];
    const int state = def.findState(stateName);
    if (state < 0) {
        warn("s:" + std::string(stateName), owner() + ": layer " + quote(def.name) +
                                                " of the controller " + quote(controller_->name()) +
                                                " has no state " + quote(stateName));
        return;
    }
    LayerState& ls = layers_[static_cast<std::size_t>(layer)];
    // Starting from a default LayerState, as attach() does, drops the old state's time and fade
    // progress.
    ls = LayerState{};
    ls.state = state;
    // Negative, NaN and infinite starts become 0. A start of 0.5 in a 2 s state gives ls.time = 1
    // s.
    const float t = std::isfinite(normalizedTime) ? std::max(normalizedTime, 0.0f) : 0.0f;
    ls.time = static_cast<double>(t) * def.states[static_cast<std::size_t>(state)].length();
}

std::string_view Animator::currentStateName(int layer) const {
    if (!ensureController() || layer < 0 || layer >= static_cast<int>(layers_.size())) return {};
    const LayerState& ls = layers_[static_cast<std::size_t>(layer)];
    if (ls.state < 0) return {};
    return controller_->layers()[static_cast<std::size_t>(layer)]
        .states[static_cast<std::size_t>(ls.state)]
        .name;
}

bool Animator::isInState(int layer, std::string_view stateName) const {
    const std::string_view current = currentStateName(layer);
    // Without the empty test, a layer that has no state would match an empty stateName.
    return !current.empty() && current == stateName;
}

float Animator::normalizedTime(int layer) const {
    if (!ensureController() || layer < 0 || layer >= static_cast<int>(layers_.size())) return 0.0f;
    const LayerState& ls = layers_[static_cast<std::size_t>(layer)];
    if (ls.state < 0) return 0.0f;
    const auto& state = controller_->layers()[static_cast<std::size_t>(layer)]
                            .states[static_cast<std::size_t>(ls.state)];
    // Not wrapped for loops: 4.5 s into a 2 s state gives 2.25.
    return static_cast<float>(ls.time / state.length());
}

bool Animator::isInTransition(int layer) const {
    if (!ensureController() || layer < 0 || layer >= static_cast<int>(layers_.size())) return false;
    return layers_[static_cast<std::size_t>(layer)].next >= 0;
}

std::string_view Animator::nextStateName(int layer) const {
    if (!isInTransition(layer)) return {};
    const LayerState& ls = layers_[static_cast<std::size_t>(layer)];
    return controller_->layers()[static_cast<std::size_t>(layer)]
        .states[static_cast<std::size_t>(ls.next)]
        .name;
}

void Animator::bindCurves() {
    bindings_.clear();
    channelOfCurve_.clear();
    std::size_t eventCount = 0;
    const std::string label = owner();
    for (const AnimatorLayer& layer : controller_->layers()) {
        auto& perState = channelOfCurve_.emplace_back();
        for (const AnimatorState& state : layer.states) {
            // Added before the clip test, so that a state without a clip still takes its place and
            // state indices stay aligned.
            auto& channels = perState.emplace_back();
            if (!state.clip) continue;
            bindings_.bind(gameObject(), *state.clip, label, warnings_, channels);
            eventCount += state.clip->events().size();
        }
    }
    // Room for a few crossings of every event, so that frames do not allocate.
    events_.reserve(2 * eventCount + 4);
    bound_ = true;
}

bool Animator::conditionsHold(const AnimatorTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const auto index = static_cast<std::size_t>(c.parameter);
        const ParameterValue& v = values_[index];
        const AnimatorParameterType type = controller_->parameters()[index].type;
        const bool isFloat = type == AnimatorParameterType::Float;
        // Ints are compared as floats, which are exact for whole numbers up to 16,777,216.
        const float number = isFloat ? v.f : static_cast<float>(v.i);
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::True: ok = v.b; break;
            case AnimatorConditionMode::False: ok = !v.b; break;
            case AnimatorConditionMode::Greater: ok = number > c.threshold; break;
            case AnimatorConditionMode::Less: ok = number < c.threshold; break;
            case AnimatorConditionMode::Equals: ok = number == c.threshold; break;
            case AnimatorConditionMode::NotEquals: ok = number != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::consumeTriggers(const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        const auto index = static_cast<std::size_t>(c.parameter);
        if (controller_->parameters()[index].type == AnimatorParameterType::Trigger) {
            values_[index].b = false;
        }
    }
}

void Animator::collectEvents(const AnimatorState& state, double fromTime, double toTime,
                             bool inclusive) {
    if (!state.clip) return;
    const double length = state.length();
    // Events are stored in normalised time, so seconds are divided by the length: 0.9 s to 1.1 s
    // of a 2 s state is 0.45 to 0.55, which catches an event at 0.5. Only pointers into the clip
    // are kept, so the controller must live until the messages are sent.
    animation_timing::forEachCrossedEvent(state.clip->events(), fromTime / length,
                                          toTime / length, inclusive, state.loop,
                                          [this](const AnimationEvent& e) { events_.push_back(&e); });
}

void Animator::sample(std::size_t layer, int state, double time, float weight) {
    const AnimatorState& s = controller_->layers()[layer].states[static_cast<std::size_t>(state)];
    if (!s.clip || weight <= 0.0f) return;
    const float clipTime = animation_timing::clipTime(time, s.length(), s.loop);
    const auto& channels = channelOfCurve_[layer][static_cast<std::size_t>(state)];
    const auto& curves = s.clip->curves();
    for (std::size_t i = 0; i < curves.size(); ++i) {
        if (channels[i] >= 0) {
            bindings_.accumulate(channels[i], curves[i].curve.evaluate(clipTime), weight);
        }
    }
}

void Animator::advance(float deltaTime) {
    if (!ensureController()) return;
    // Event handlers may replace the controller; this one lives until the frame is done.
    const std::shared_ptr<const AnimatorController> keep = controller_;
    if (!bound_) bindCurves();

    // Negative or non-finite speeds count as 0, so this factor can halt playback but not reverse
    // it.
    const float scale = std::isfinite(speed) ? std::max(speed, 0.0f) : 0.0f;
    const double step =
        std::isfinite(deltaTime) ? static_cast<double>(std::max(deltaTime, 0.0f) * scale) : 0.0;

    bindings_.beginFrame();
    events_.clear();
    for (std::size_t li = 0; li < layers_.size(); ++li) {
        LayerState& ls = layers_[li];
        const AnimatorLayer& layer = keep->layers()[li];
        if (ls.state < 0) continue;

        const AnimatorState& current = layer.states[static_cast<std::size_t>(ls.state)];
        const double previous = ls.time;
        // Read before it is cleared below. On a state's first update the interval includes its
        // start, so an event at 0 fires; later frames leave the start out, because the frame
        // before already covered it.
        const bool wasFresh = ls.fresh;
        ls.time += step * current.speed;
        ls.fresh = false;
        collectEvents(current, previous, ls.time, wasFresh);

        // During a fade both states run and collect events, and no transition is looked at, so
        // only play() or a new controller can cut a fade short.
        if (ls.next >= 0) {
            const AnimatorState& next = layer.states[static_cast<std::size_t>(ls.next)];
            const double nextPrevious = ls.nextTime;
            ls.nextTime += step * next.speed;
            collectEvents(next, nextPrevious, ls.nextTime, ls.nextFresh);
            ls.nextFresh = false;
            ls.fadeElapsed += static_cast<float>(step);
            if (ls.fadeElapsed >= ls.fadeDuration) {
                // The incoming state takes over with the time it has already played, so its motion
                // goes on without a jump. Transitions out of it are first looked at in the next
                // frame.
                ls.state = ls.next;
                ls.time = ls.nextTime;
                ls.next = -1;
            }
        } else {
            // List order is priority: the first transition that passes is taken and ends the loop,
            // so a layer takes at most one per frame.
            for (const AnimatorTransition& t : layer.transitions) {
                if (t.from != AnimatorTransition::kAnyState && t.from != ls.state) continue;
                // Without this, an any-state transition whose condition stays true could restart
                // its own state again and again.
                if (t.from == AnimatorTransition::kAnyState && t.to == ls.state &&
                    !t.canTransitionToSelf) {
                    continue;
                }
                // Tests the interval covered in this frame, so an exit point between two frames is
                // not missed: with an exit time of 0.9, a step from 0.85 to 0.95 passes.
                if (t.hasExitTime &&
                    !animation_timing::exitReached(previous / current.length(),
                                                   ls.time / current.length(), t.exitTime,
                                                   wasFresh, current.loop)) {
                    continue;
                }
                if (!conditionsHold(t)) continue;
                // Only a taken transition uses up its triggers; one that fails another condition
                // leaves them set. Parameters are shared, so layers handled later in this frame
                // see the trigger already cleared.
                consumeTriggers(t);
                const AnimatorState& dest = layer.states[static_cast<std::size_t>(t.to)];
                // The offset is normalised: 0.25 of a 2 s state starts at 0.5 s.
                const double start = static_cast<double>(t.offset) * dest.length();
                // Events at the destination's start time fire in the frame it is entered.
                collectEvents(dest, start, start, true);
                if (t.duration > 0.0f) {
                    ls.next = t.to;
                    ls.nextTime = start;
                    // The events at `start` have just been collected, and an inclusive next frame
                    // would fire them twice. In the branch without a fade, ls.fresh is already
                    // false, with the same effect.
                    ls.nextFresh = false;
                    ls.fadeElapsed = 0.0f;
                    ls.fadeDuration = t.duration;
                } else {
                    ls.state = t.to;
                    ls.time = start;
                }
                break;
            }
        }

        bindings_.beginLayer();
        if (ls.next >= 0) {
            // fadeDuration is above 0 here, since a fade starts only with a positive duration. At
            // 0.1 s into a 0.4 s fade, w is 0.25 and the old state counts 0.75. The frame that
            // starts a fade has w = 0 and shows the old state alone.
            const float w = std::clamp(ls.fadeElapsed / ls.fadeDuration, 0.0f, 1.0f);
            sample(li, ls.state, ls.time, 1.0f - w);
            sample(li, ls.next, ls.nextTime, w);
        } else {
            sample(li, ls.state, ls.time, 1.0f);
        }
        bindings_.endLayer();
    }
    // Values are applied before messages go out, so handlers see this frame's pose. Messages wait
    // until the layer loop is over because a handler may call play() or setController(), which
    // change layers_; the collected events stay valid through `keep`.
    bindings_.apply(gameObject());
    for (const AnimationEvent* e : events_) gameObject().sendMessage(e->function);
    bindings_.notifyApplied();
}

}  // namespace lurk::engine
