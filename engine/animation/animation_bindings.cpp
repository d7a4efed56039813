/*
 * Resolves the curves of clips to channels on one object and writes their blended values each
 * frame. bind() looks up transform axes by name and component fields by running a FieldProbe
 * through fields(), and hands back channel numbers. In a frame, accumulate() gathers sums per
 * layer, endLayer() turns them into pending values, and apply() sends these to the transform or,
 * through one FieldWriter, to the components. notifyApplied() then uses the list that apply()
 * left. Both visitors build dotted paths through PathVisitor, so a path found at bind time matches
 * again at write time.
 */
#include "engine/animation/animation_bindings.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/animation_clip.h"
#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

namespace {

// Member names of the compound field kinds, in the order their members are numbered.
constexpr std::string_view kVectorMembers[] = {"x", "y", "z", "w"};
constexpr std::string_view kColorMembers[] = {"r", "g", "b", "a"};
constexpr std::string_view kRectMembers[] = {"x", "y", "width", "height"};

// Only the first `count` names are tried, so one table serves vectors of two to four members: "z"
// gives 2 for a Vector3 and -1 for a Vector2.
template <std::size_t N>
int memberIndex(const std::string_view (&names)[N], std::size_t count, std::string_view member) {
    for (std::size_t i = 0; i < count && i < N; ++i) {
        if (names[i] == member) return static_cast<int>(i);
    }
    return -1;
}

float* member(Vector2& v, int i) { return i == 0 ? &v.x : i == 1 ? &v.y : nullptr; }
float* member(Vector3& v, int i) {
    return i == 0 ? &v.x : i == 1 ? &v.y : i == 2 ? &v.z : nullptr;
}
float* member(Vector4& v, int i) {
    return i == 0 ? &v.x : i == 1 ? &v.y : i == 2 ? &v.z : i == 3 ? &v.w : nullptr;
}
float* member(Quaternion& q, int i) {
    return i == 0 ? &q.x : i == 1 ? &q.y : i == 2 ? &q.z : i == 3 ? &q.w : nullptr;
}
float* member(Color& c, int i) {
    return i == 0 ? &c.r : i == 1 ? &c.g : i == 2 ? &c.b : i == 3 ? &c.a : nullptr;
}
float* member(Rect& r, int i) {
    return i == 0 ? &r.x : i == 1 ? &r.y : i == 2 ? &r.width : i == 3 ? &r.height : nullptr;
}

// Walks a fields() list keeping the dotted path of the current record in a buffer that is
// reserved once, so that a walk does not allocate. Fields inside arrays have no path and are
// skipped.
class PathVisitor : public FieldVisitorBase {
public:
    PathVisitor() {
        path_.reserve(256);
        marks_.reserve(16);
    }
    bool beginRecord(std::string_view name) override {
        // path_ may still end in the last field's name, so it is cut back to the prefix first.
        // Entering "light" and then "beam" makes "light." with prefix_ 6, then "light.beam." with
        // prefix_ 11, and marks_ holds 0 and 6 for the way back.
        path_.resize(prefix_);
        marks_.push_back(prefix_);
        path_ += name;
        path_ += '.';
        prefix_ = path_.size();
        return true;
    }
    void endRecord() override {
        prefix_ = marks_.back();
        marks_.pop_back();
        path_.resize(prefix_);
    }
    std::size_t beginArray(std::string_view, std::size_t currentSize) override {
        ++arrayDepth_;
        return currentSize;
    }
    void endArray() override { --arrayDepth_; }

protected:
    // The full dotted path of field `name` of the current record; valid until the next call of
    // any member. Empty inside arrays.
    std::string_view pathOf(std::string_view name) {
        if (arrayDepth_ > 0 || name.empty()) return {};
        path_.resize(prefix_);
        path_ += name;
        return path_;
    }
    void resetPath() {
        path_.clear();
        marks_.clear();
        prefix_ = 0;
        arrayDepth_ = 0;
    }

private:
    std::string path_;
    std::vector<std::size_t> marks_;
    std::size_t prefix_ = 0;
    int arrayDepth_ = 0;
};

// Finds which field a dotted property names, at bind time.
class FieldProbe final : public PathVisitor {
public:
    // For a Color field "tint", the property "tint.r" is Found, "tint" alone is NeedsMember and
    // "tint.q" is BadMember. NotFound also means that the search is still open, so the first field
    // that settles the result keeps it.
    enum class Result { NotFound, Found, NeedsMember, BadMember, NotAnimatable };

    explicit FieldProbe(std::string_view property) : property_(property) {}

    void field(std::string_view n, float&) override { scalar(n); }
    void field(std::string_view n, int&) override { scalar(n); }
    void field(std::string_view n, bool&) override { scalar(n); }
    void field(std::string_view n, std::string&) override { unanimatable(n); }
    void field(std::string_view n, Vector2&) override { compound(n, kVectorMembers, 2); }
    void field(std::string_view n, Vector3&) override { compound(n, kVectorMembers, 3); }
    void field(std::string_view n, Vector4&) override { compound(n, kVectorMembers, 4); }
    void field(std::string_view n, Quaternion&) override { compound(n, kVectorMembers, 4); }
    void field(std::string_view n, Color&) override { compound(n, kColorMembers, 4); }
    void field(std::string_view n, Rect&) override { compound(n, kRectMembers, 4); }
    void reference(std::string_view n, ObjectId&, std::type_index) override { unanimatable(n); }
    void asset(std::string_view n, std::shared_ptr<void>&, std::type_index) override {
        unanimatable(n);
    }

    Result result() const { return result_; }
    const std::string& fieldPath() const { return fieldPath_; }
    int memberOf() const { return member_; }

private:
    void scalar(std::string_view n) {
        if (result_ != Result::NotFound) return;
        const std::string_view full = pathOf(n);
        if (!full.empty() && full == property_) settle(Result::Found, full, -1);
    }
    void unanimatable(std::string_view n) {
        if (result_ != Result::NotFound) return;
        const std::string_view full = pathOf(n);
        // A property with a member, such as "label.x" on a string field "label", also ends here,
        // so that the warning names the kind of field and not a missing field.
        if (!full.empty() && (full == property_ || startsWithMember(full))) {
            settle(Result::NotAnimatable, full, -1);
        }
    }
    template <std::size_t N>
    void compound(std::string_view n, const std::string_view (&names)[N], std::size_t count) {
        if (result_ != Result::NotFound) return;
        const std::string_view full = pathOf(n);
        if (full.empty()) return;
        if (full == property_) {
            settle(Result::NeedsMember, full, -1);
        } else if (startsWithMember(full)) {
            // Everything behind the dot must be one member name: for "tint.r" and the field "tint"
            // the text from position 5 is "r", member 0, while "tint.r.x" leaves "r.x" and is a
            // BadMember.
            const int m = memberIndex(names, count, property_.substr(full.size() + 1));
            settle(m < 0 ? Result::BadMember : Result::Found, full, m);
        }
    }
    // The dot test keeps the field "tint" from taking "tintScale.x", and the size test asks for at
    // least one character behind the dot. The size test comes first, so the index stays in range.
    bool startsWithMember(std::string_view full) const {
        return property_.size() > full.size() + 1 && property_.starts_with(full) &&
               property_[full.size()] == '.';
    }
    void settle(Result r, std::string_view full, int m) {
        result_ = r;
        fieldPath_ = std::string(full);
        member_ = m;
    }

    std::string_view property_;
    Result result_ = Result::NotFound;
    std::string fieldPath_;
    int member_ = -1;
};

}  // namespace

namespace animation_detail {

// Writes the pending channel values of one component, walking its fields once. One writer
// lives as long as its bindings, so that its buffers are reserved once.
class FieldWriter final : public PathVisitor {
public:
    // path views the fieldPath of a channel, so channels_ must not change between filling items
    // and write().
    struct Item {
        std::string_view path;
        int member;
        float value;
    };
    std::vector<Item> items;

    void write(Component& component) {
        // One writer serves many walks, so each starts from an empty path; a prefix left behind
        // would stand in front of the names and nothing would match.
        resetPath();
        component.fields(*this);
    }

    void field(std::string_view n, float& v) override {
        forEach(n, [&](const Item& it) {
            if (it.member < 0) v = it.value;
        });
    }
    void field(std::string_view n, int& v) override {
        forEach(n, [&](const Item& it) {
            // Rounds to the nearest whole number, halves away from zero, where a cast alone would
            // turn 2.9 into 2: 2.5 becomes 3 and -2.5 becomes -3.
            if (it.member < 0) v = static_cast<int>(std::lround(it.value));
        });
    }
    void field(std::string_view n, bool& v) override {
        forEach(n, [&](const Item& it) {
            if (it.member < 0) v = it.value > 0.5f;
        });
    }
    void field(std::string_view n, Vector2& v) override { members(n, v); }
    void field(std::string_view n, Vector3& v) override { members(n, v); }
    void field(std::string_view n, Vector4& v) override { members(n, v); }
    void field(std::string_view n, Quaternion& v) override { members(n, v); }
    void field(std::string_view n, Color& v) override { members(n, v); }
    void field(std::string_view n, Rect& v) override { members(n, v); }

private:
    template <class F>
    void forEach(std::string_view n, F&& apply) {
        const std::string_view full = pathOf(n);
        if (full.empty()) return;
        // The search does not end at the first match: "tint.r" and "tint.g" are two items with the
        // same path, and both must reach the field.
        for (const Item& it : items) {
            if (it.path == full) apply(it);
        }
    }
    template <class T>
    void members(std::string_view n, T& value) {
        forEach(n, [&](const Item& it) {
            if (float* f = member(value, it.member)) *f = it.value;
        });
    }
};

}  // namespace animation_detail

using animation_detail::FieldWriter;

// Defined here, where FieldWriter is complete, since destroying the unique_ptr needs the full
// type. A moved-from object has no writer_ and must be assigned to before it binds or applies
// again.
AnimationBindings::AnimationBindings() : writer_(std::make_unique<FieldWriter>()) {}
AnimationBindings::~AnimationBindings() = default;
AnimationBindings::AnimationBindings(AnimationBindings&&) noexcept = default;
AnimationBindings& AnimationBindings::operator=(AnimationBindings&&) noexcept = default;

bool OnceWarnings::first(std::string_view key) {
    if (std::find(keys_.begin(), keys_.end(), key) != keys_.end()) return false;
    keys_.emplace_back(key);
    return true;
}

// Channel numbers handed out earlier mean nothing after this, so callers must drop their
// channelOfCurve lists too. The remembered Euler angles go as well, and the next apply() that
// needs them reads them from the transform.
void AnimationBindings::clear() {
    channels_.clear();
    components_.clear();
    layerTouched_.clear();
    written_.clear();
    transformPending_ = false;
    haveLastRotation_ = false;
}

// Curves of several clips that drive the same axis share one channel; that is what lets them blend
// in a layer or override each other across layers.
int AnimationBindings::findOrAddTransformChannel(Target target, int axis) {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (channels_[i].target == target && channels_[i].axis == axis) return static_cast<int>(i);
    }
    Channel c;
    c.target = target;
    c.axis = axis;
    channels_.push_back(std::move(c));
    return static_cast<int>(channels_.size() - 1);
}

int AnimationBindings::findOrAddComponent(Component& component) {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (components_[i].ref.id() == component.id()) return static_cast<int>(i);
    }
    components_.push_back(BoundComponent{Ref<Component>(&component), {}, false});
    return static_cast<int>(components_.size() - 1);
}

int AnimationBindings::findOrAddFieldChannel(int component, const std::string& path, int m) {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const Channel& c = channels_[i];
        if (c.target == Target::Field && c.component == component && c.axis == m &&
            c.fieldPath == path) {
            return static_cast<int>(i);
        }
    }
    Channel c;
    c.target = Target::Field;
    c.component = component;
    c.axis = m;
    c.fieldPath = path;
    channels_.push_back(std::move(c));
    const int index = static_cast<int>(channels_.size() - 1);
    // apply() finds the values of a component through this list, so a channel left out of it would
    // never be written.
    components_[static_cast<std::size_t>(component)].channels.push_back(index);
    return index;
}

// Each curve adds exactly one entry to channelOfCurve, -1 included, because the player looks up
// the channel by the curve's position. Channels are added to those already there, so several clips
// can be bound in turn; call clear() first for a new set.
void AnimationBindings::bind(GameObject& object, const AnimationClip& clip,
                             std::string_view owner, OnceWarnings& warnings,
                             std::vector<int>& channelOfCurve) {
    auto quote = [](std::string_view s) { return "\"" + printable(s, 80) + "\""; };
    for (const CurveBinding& curve : clip.curves()) {
        int channel = -1;
        if (curve.targetsTransform()) {
            const std::string_view p = curve.property;
            const auto dot = p.rfind('.');
            const std::string_view base = p.substr(0, dot);
            // "localPosition.y" splits into the base "localPosition" and axis 1. Without a dot the
            // base is the whole property and the axis is -1; "localPosition.w" also gives -1, as
            // only three names are tried.
            const int axis = dot == p.npos ? -1 : memberIndex(kVectorMembers, 3, p.substr(dot + 1));
            const Target target = base == "localPosition"      ? Target::Position
                                  : base == "localEulerAngles" ? Target::Euler
                                  : base == "localScale"       ? Target::Scale
                                                               : Target::Field;
            if (axis >= 0 && target != Target::Field) {
                channel = findOrAddTransformChannel(target, axis);
            } else if (warnings.first("Transform." + curve.property)) {
                Log::warning(std::string(owner) + ": clip " + quote(clip.name()) +
                             " animates the unknown transform property " + quote(curve.property));
            }
            channelOfCurve.push_back(channel);
            continue;
        }

        Component* target = nullptr;
        // With two components of the same type, the first one that is not being destroyed is
        // taken.
        for (const auto& c : object.components()) {
            if (!c->isDestroying() && c->typeName() == curve.component) {
                target = c.get();
                break;
            }
        }
        const std::string key = curve.component + "." + curve.property;
        if (!target) {
            // The key is the component alone, so ten curves on one missing component give one
            // warning; field problems below use component and property and warn one by one.
            if (warnings.first(curve.component)) {
                Log::warning(std::string(owner) + ": clip " + quote(clip.name()) + " animates " +
                             quote(key) + ", but the object has no component " +
                             quote(curve.component));
            }
            channelOfCurve.push_back(-1);
            continue;
        }
        FieldProbe probe(curve.property);
        target->fields(probe);
        using R = FieldProbe::Result;
        const char* problem = nullptr;
        switch (probe.result()) {
            case R::Found: break;
            case R::NotFound: problem = "has no field of that name"; break;
            case R::NeedsMember:
                problem = "has that field, but a curve animates one member of it (\".x\", \".r\"...)";
                break;
            case R::BadMember: problem = "has that field, but not that member"; break;
            case R::NotAnimatable:
                problem = "has that field, but its kind is not animatable (numbers, bools, enums, "
                          "vectors, colours, rectangles are)";
                break;
        }
        if (problem) {
            if (warnings.first(key)) {
                Log::warning(std::string(owner) + ": clip " + quote(clip.name()) + " animates " +
                             quote(key) + ", but the component " + quote(curve.component) + " " +
                             problem);
            }
            channelOfCurve.push_back(-1);
            continue;
        }
        const int component = findOrAddComponent(*target);
        channelOfCurve.push_back(findOrAddFieldChannel(component, probe.fieldPath(),
                                                       probe.memberOf()));
    }
    // Reserve the per-frame lists once, so that frames do not allocate.
    layerTouched_.reserve(channels_.size());
    written_.reserve(components_.size());
    std::size_t most = 0;
    for (const auto& c : components_) most = std::max(most, c.channels.size());
    writer_->items.reserve(most);
}

void AnimationBindings::beginFrame() {
    // Values from the last frame must not count again: a channel that nothing drives this frame is
    // left unwritten, and its target keeps what it has.
    for (Channel& c : channels_) c.pending = false;
    transformPending_ = false;
    written_.clear();
}

void AnimationBindings::beginLayer() {
    // Moving the stamp on makes the sums of the last layer stale without touching the channels. It
    // is raised before use, so the first layer has stamp 1 and differs from the 0 of a new
    // channel.
    ++layerStamp_;
    layerTouched_.clear();
}

void AnimationBindings::accumulate(int channel, float value, float weight) {
    // A curve without a target or a weight leaves no trace, so a state faded out to 0 does not
    // hide the value of an earlier layer.
    if (channel < 0 || weight <= 0.0f) return;
    Channel& c = channels_[static_cast<std::size_t>(channel)];
    if (c.layerStamp != layerStamp_) {
        c.layerStamp = layerStamp_;
        c.sum = 0.0f;
        c.weight = 0.0f;
        layerTouched_.push_back(channel);
    }
    c.sum += value * weight;
    c.weight += weight;
}

void AnimationBindings::endLayer() {
    // A weighted mean: a channel that only one of two cross-fading states animates takes that
    // state's value, one that both animate blends by the fade.
    for (int index : layerTouched_) {
        Channel& c = channels_[static_cast<std::size_t>(index)];
        if (c.weight <= 0.0f) continue;
        // Values 2 at weight 0.25 and 6 at weight 0.75 sum to 5 over weight 1, giving 5; the first
        // alone gives 0.5 / 0.25 = 2. The result replaces that of an earlier layer.
        c.value = c.sum / c.weight;
        c.pending = true;
        if (c.target != Target::Field) transformPending_ = true;
    }
}

void AnimationBindings::apply(GameObject& object) {
    if (transformPending_) {
        Transform& t = object.transform();
        // Whole vectors are read first because the setters take all three axes: with only y
        // animated to 5, (1, 2, 3) becomes (1, 5, 3).
        Vector3 position = t.localPosition();
        Vector3 scale = t.localScale();
        const Quaternion rotation = t.localRotation();
        Vector3 euler = haveLastRotation_ && rotation == lastRotation_ ? lastEuler_
                                                                      : t.localEulerAngles();
        bool moved = false, turned = false, scaled = false;
        for (const Channel& c : channels_) {
            if (!c.pending) continue;
            switch (c.target) {
                case Target::Position: position[c.axis] = c.value; moved = true; break;
                case Target::Euler: euler[c.axis] = c.value; turned = true; break;
                case Target::Scale: scale[c.axis] = c.value; scaled = true; break;
                case Target::Field: break;
            }
        }
        if (moved) t.setLocalPosition(position);
        if (turned) {
            t.setLocalEulerAngles(euler);
            // Read back from the transform, since the next frame compares with what
            // localRotation() returns.
            lastRotation_ = t.localRotation();
            lastEuler_ = euler;
            haveLastRotation_ = true;
        }
        if (scaled) t.setLocalScale(scale);
    }

    for (std::size_t ci = 0; ci < components_.size(); ++ci) {
        BoundComponent& bound = components_[ci];
        writer_->items.clear();
        for (int index : bound.channels) {
            const Channel& c = channels_[static_cast<std::size_t>(index)];
            if (c.pending) writer_->items.push_back({c.fieldPath, c.axis, c.value});
        }
        // A component without a pending value is neither walked nor notified.
        if (writer_->items.empty()) continue;
        Component* component = bound.ref.get();
        if (!component || component->isDestroying()) continue;
        writer_->write(*component);
        // Kept as an index, because event messages can run before notifyApplied() and may destroy
        // the component; the Ref is asked again there.
        written_.push_back(static_cast<int>(ci));
    }
}

void AnimationBindings::notifyApplied() {
    for (int index : written_) {
        Component* c = components_[static_cast<std::size_t>(index)].ref.get();
        if (c && !c->isDestroying() && c->implements(Hook::OnAnimationApplied)) {
            c->onAnimationApplied();
        }
    }
    written_.clear();
}

}  // namespace lurk::engine
