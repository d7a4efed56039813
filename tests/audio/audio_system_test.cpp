#include "engine/audio/audio_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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

// A crowd: twelve sources at different volumes, a tone and a one-shot each. With room for four
// voices the mix is exactly that of the four loudest alone; the others play on unheard, so they
// end when they would have ended.
TEST(AudioSystem, MixesOnlyTheLoudestVoicesAndMovesTheOthersOn) {
    auto tone = AudioClip::tone("hum", 220.0f, 2.0f, 0.5f);
    auto blip = AudioClip::chirp("blip", 900.0f, 300.0f, 0.05f);
    struct Crowd {
        World world;
        AudioSystem* audio = nullptr;
        std::vector<AudioSource*> sources;
    };
    // Volumes 0.05 ... 0.6; the blips at a tenth of their source, so they are never among the
    // loudest four.
    auto crowd = [&](auto keep, bool blips = true) {
        auto c = std::make_unique<Crowd>();
        c->audio = &c->world.addSystem(std::make_unique<AudioSystem>());
        for (int i = 0; i < 12; ++i) {
            auto& s = c->world.createObject().addComponent<AudioSource>();
            s.volume = 0.05f * static_cast<float>((i * 5) % 12 + 1);
            if (!keep(s.volume)) {
                s.setEnabled(false);
                continue;
            }
            s.clip = tone;
            s.loop = true;
            s.play();
            if (blips) s.playOneShot(blip, 0.1f);
            c->sources.push_back(&s);
        }
        return c;
    };
    auto limited = crowd([](float) { return true; });
    limited->audio->maxAudibleVoices = 4;
    // The tones at 0.45, 0.5, 0.55 and 0.6 alone.
    auto loudest = crowd([](float v) { return v > 0.05f * 8.5f; }, false);
    ASSERT_EQ(loudest->sources.size(), 4u);
    for (int frame = 0; frame < 3; ++frame) {
        limited->world.step(1.0f / 60.0f);
        loudest->world.step(1.0f / 60.0f);
        const auto a = limited->audio->lastMix();
        const auto b = loudest->audio->lastMix();
        ASSERT_EQ(a.size(), b.size());
        if (frame > 0) {
            EXPECT_GT(peak(a), 0.5f);
        }
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << frame << " sample " << i;
    }
    // The 50 ms blips were never heard, but they are over all the same.
    limited->world.step(0.05f);
    for (AudioSource* s : limited->sources) EXPECT_EQ(s->voiceCount(), 1);

    // Room for all: the mix is every voice's.
    auto all = crowd([](float) { return true; });
    auto unlimited = crowd([](float) { return true; });
    all->audio->maxAudibleVoices = 24;
    unlimited->audio->maxAudibleVoices = 1000;
    all->world.run(2, 1.0f / 60.0f);
    unlimited->world.run(2, 1.0f / 60.0f);
    const auto x = all->audio->lastMix();
    const auto y = unlimited->audio->lastMix();
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], y[i]);
    all->audio->maxAudibleVoices = 23;  // one blip fewer: a different mix
    all->world.step(1.0f / 60.0f);
    unlimited->world.step(1.0f / 60.0f);
    EXPECT_FALSE(std::equal(all->audio->lastMix().begin(), all->audio->lastMix().end(),
                            unlimited->audio->lastMix().begin()));
}

}  // namespace
}  // namespace lurk::engine
