#pragma once

// Components and helpers shared by the animation tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animator_controller.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"

namespace lurk::engine::testing {

enum class BlendMode { Additive = 0, Blend = 1, Premultiplied = 2 };

struct Dust {
    float size = 0.01f;
    void fields(FieldVisitor& v) { v("size", size); }
};

// Stands in for a component that mirrors animated fields into something else after the
// animator wrote them: it records what it sees in its animation-applied hook.
class LightBridge : public Component {
public:
    float brightness = 1.0f;
    int raymarchQuality = 8;
    bool enableShadows = false;
    BlendMode blendMode = BlendMode::Additive;
    Color mediumAlbedo = Color::white();
    Vector3 windDirection{0.03f, 0.02f, 0.0f};
    Dust dust;
    std::string label = "light";

    std::vector<float> brightnessInHook;

    void fields(FieldVisitor& v) override {
        v("brightness", brightness);
        v("raymarchQuality", raymarchQuality);
        v("enableShadows", enableShadows);
        v("blendMode", blendMode);
        v("mediumAlbedo", mediumAlbedo);
        v("windDirection", windDirection);
        v("dust", dust);
        v("label", label);
    }
    std::string_view typeName() const override { return "LightBridge"; }
    void onAnimationApplied() override { brightnessInHook.push_back(brightness); }
};

// Another animatable component with the hook, which the clips in the tests leave alone.
class Bystander : public Component {
public:
    float level = 0.0f;
    int hookCalls = 0;
    void fields(FieldVisitor& v) override { v("level", level); }
    std::string_view typeName() const override { return "Bystander"; }
    void onAnimationApplied() override { ++hookCalls; }
};

// Records the messages that reach its scene object, in order.
class MessageLog : public Component {
public:
    std::vector<std::string> received;
    void listen(std::initializer_list<std::string_view> names) {
        for (std::string_view n : names) {
            onMessage(n, [this, name = std::string(n)] { received.push_back(name); });
        }
    }
    int count(std::string_view name) const {
        int n = 0;
        for (const auto& r : received) n += r == name ? 1 : 0;
        return n;
    }
};

inline std::shared_ptr<const AnimatorController> controllerFromJson(std::string_view text,
                                                                    std::string_view name = "test") {
    std::string error;
    auto c = AnimatorController::fromJson(text, name, nullptr, &error);
    EXPECT_NE(c, nullptr) << error;
    return c;
}

}  // namespace lurk::engine::testing
