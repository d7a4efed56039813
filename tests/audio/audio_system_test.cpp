#include "engine/audio/audio_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/scene/world.h"

namespace lurk::engine {
namespace {

float peak(std::span<const float> samples) {
    float p = 0.0f;
    for (float s : samples) p = std::max(p, std::fabs(s));
    return p;
}

TEST(AudioSystem, MixesTheFramesTimeOfSoundWithoutOutput) {
    World world;
    auto& audio = world.addSystem(std::make_unique<AudioSystem>());
    EXPECT_FALSE(audio.outputEnabled());
    auto& source = world.createObject().addComponent<AudioSource>();
    source.clip = AudioClip::tone("hum", 220.0f, 2.0f, 0.5f);
    source.volume = 0.5f;
    source.play();

    // Frames of 1/60 s: 800 frames each at 48 kHz; the fractions add up, nothing drifts.
    std::size_t total = 0;
    for (int i = 0; i < 60; ++i) {
        world.step(1.0f / 60.0f);
        total += audio.lastMix().size() / AudioSystem::kOutputChannels;
    }
    EXPECT_NEAR(static_cast<double>(total), 48000.0, 1.0);
    EXPECT_NEAR(audio.time(), 1.0, 1e-4);
    // The tone at half volume, on both channels alike.
    const auto mix = audio.lastMix();
    EXPECT_NEAR(peak(mix), 0.25f, 0.01f);
    for (std::size_t i = 0; i + 1 < mix.size(); i += 2) ASSERT_FLOAT_EQ(mix[i], mix[i + 1]);

    audio.volume = 0.0f;
    world.step(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(peak(audio.lastMix()), 0.0f);
}

TEST(AudioSystem, APausedGameHoldsItsSounds) {
    World world;
    auto& audio = world.addSystem(std::make_unique<AudioSystem>());
    auto& source = world.createObject().addComponent<AudioSource>();
    source.playOneShot(AudioClip::tone("beep", 440.0f, 0.5f));
    world.step(0.25f);
    world.time().setTimeScale(0.0f);
    world.run(10, 0.25f);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_TRUE(audio.lastMix().empty());
    world.time().setTimeScale(1.0f);
    world.step(0.25f);
    EXPECT_FALSE(source.isPlaying());
}

TEST(AudioSystem, FindsSourcesEnabledBeforeItJoined) {
    World world;
    auto& source = world.createObject().addComponent<AudioSource>();
    source.playOneShot(AudioClip::tone("beep", 440.0f, 0.2f));
    auto& audio = world.addSystem(std::make_unique<AudioSystem>());
    world.step(0.25f);
    EXPECT_EQ(audio.sourceCount(), 1u);
    EXPECT_FALSE(source.isPlaying());
    source.gameObject().destroy();
    world.step(0.25f);
    world.step(0.25f);
    EXPECT_EQ(audio.sourceCount(), 0u);
}

}  // namespace
}  // namespace lurk::engine
