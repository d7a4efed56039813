#include "engine/audio/audio_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/world.h"

namespace lurk::engine {
namespace {

// Frames of 1/10 s; the clips are generated at 8 kHz so that they are small.
constexpr float kFrame = 0.1f;

std::shared_ptr<AudioClip> clipOf(float seconds) {
    return AudioClip::tone("tone", 440.0f, seconds, 0.5f, 8000);
}

// world comes first because the other two members are created inside it while the fixture is
// built. Each test gets a fresh world with one enabled source.
class AudioSourceTest : public ::testing::Test {
protected:
    World world;
    AudioSystem& audio = world.addSystem(std::make_unique<AudioSystem>());
    AudioSource& source = world.createObject("Enemy").addComponent<AudioSource>();
};

// Looks at 0.3 s and 0.6 s, well to either side of the end at 0.5 s, so rounding in the summed
// frame times cannot change the result.
TEST_F(AudioSourceTest, AOneShotPlaysForItsLength) {
    EXPECT_FALSE(source.isPlaying());
    source.playOneShot(clipOf(0.5f));
    EXPECT_TRUE(source.isPlaying());
    world.run(3, kFrame);  // 0.3 s
    EXPECT_TRUE(source.isPlaying());
    world.run(3, kFrame);  // 0.6 s
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.voiceCount(), 0);
}

TEST_F(AudioSourceTest, OverlappingOneShotsKeepPlayingUntilTheLaterEnds) {
    source.playOneShot(clipOf(0.5f));
    world.run(3, kFrame);
    source.playOneShot(clipOf(0.5f), 0.5f);  // ends at 0.8 s
    EXPECT_EQ(source.voiceCount(), 2);
    world.run(3, kFrame);  // 0.6 s: the first has ended
    EXPECT_EQ(source.voiceCount(), 1);
    EXPECT_TRUE(source.isPlaying());
    world.run(1, kFrame);  // 0.7 s
    EXPECT_TRUE(source.isPlaying());
    world.run(2, kFrame);  // 0.9 s
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, StopEndsTheClipAndEveryOneShot) {
    source.clip = clipOf(2.0f);
    source.play();
    source.playOneShot(clipOf(1.0f));
    source.playOneShot(clipOf(1.0f));
    // Moves the clip to 0.1 s, so that the time of 0 checked after stop() shows a real reset.
    world.step(kFrame);
    // The main clip counts as a voice beside the two one-shots.
    EXPECT_EQ(source.voiceCount(), 3);
    source.stop();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.voiceCount(), 0);
    EXPECT_FLOAT_EQ(source.time(), 0.0f);
}

TEST_F(AudioSourceTest, ASoundStartedDuringAFrameBeginsInTheNext) {
    // Starts the sound from inside update(), in the middle of a step. The fields are filled in
    // after the component is added but before the first step, since update() uses source
    // unchecked.
    struct Caller : Component {
        AudioSource* source = nullptr;
        std::shared_ptr<AudioClip> clip;
        bool played = false;
        void update() override {
            if (!played) source->playOneShot(clip);
            played = true;
        }
    };
    auto& caller = world.createObject().addComponent<Caller>();
    caller.source = &source;
    caller.clip = clipOf(0.5f);
    world.step(kFrame);  // plays it, 0 s of it played
    // Now 0.4 s have been played. Had the starting frame counted as well, the sound would be over
    // here.
    world.run(4, kFrame);
    EXPECT_TRUE(source.isPlaying());
    world.step(kFrame);  // 0.5 s since it started
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, TheClipReportsItsTimeLoopsAndPauses) {
    source.clip = clipOf(0.5f);
    source.loop = true;
    source.play();
    world.run(3, kFrame);
    EXPECT_NEAR(source.time(), 0.3f, 1e-4f);
    world.run(4, kFrame);  // 0.7 s: the second loop
    EXPECT_TRUE(source.isPlaying());
    // 0.7 s less one full pass of 0.5 s.
    EXPECT_NEAR(source.time(), 0.2f, 1e-4f);

    source.pause();
    EXPECT_FALSE(source.isPlaying());
    world.run(5, kFrame);
    EXPECT_NEAR(source.time(), 0.2f, 1e-4f);
    source.unPause();
    world.step(kFrame);
    EXPECT_NEAR(source.time(), 0.3f, 1e-4f);

    // Turning looping off takes effect on the pass already running: two frames take it from 0.3 s
    // to its end at 0.5 s, where it stops and the time returns to 0.
    source.loop = false;
    world.run(2, kFrame);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_FLOAT_EQ(source.time(), 0.0f);
}

TEST_F(AudioSourceTest, PitchChangesHowFastTheClipRuns) {
    source.clip = clipOf(1.0f);
    source.pitch = 2.0f;
    source.play();
    world.run(3, kFrame);
    // time() is the position in the clip, not the time elapsed: 0.3 s at double pitch is 0.6 s.
    // After 0.5 s the whole second has run.
    EXPECT_NEAR(source.time(), 0.6f, 1e-4f);
    world.run(2, kFrame);
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, PlayOnAwakeAndDisabling) {
    auto& other = world.createObject("Radio").addComponent<AudioSource>();
    // Disabled first, so that clip and playOnAwake are set by the time enabling the source starts
    // it.
    other.setEnabled(false);
    other.clip = clipOf(1.0f);
    other.playOnAwake = true;
    other.setEnabled(true);
    EXPECT_TRUE(other.isPlaying());
    other.setEnabled(false);  // a disabled source is silent
    EXPECT_FALSE(other.isPlaying());

    // and refuses to play, with one warning: nothing would ever advance it.
    LogCapture log;
    other.playOneShot(clipOf(0.1f));
    other.play();
    EXPECT_FALSE(other.isPlaying());
    EXPECT_EQ(log.count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "\"Radio\" is not active"));
}

TEST_F(AudioSourceTest, MisuseIsHarmless) {
    LogCapture log;
    source.playOneShot(nullptr);
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    source.play();  // no clip
    EXPECT_FALSE(source.isPlaying());
    // More one-shots than voices: the oldest makes room.
    for (std::size_t i = 0; i < AudioSource::kMaxOneShots + 3; ++i) {
        source.playOneShot(clipOf(1.0f));
        world.step(kFrame);
    }
    // Each one-shot lasts ten frames and one starts per frame, so at most nine can still sound
    // after the last step. The check therefore needs kMaxOneShots to be nine or less; with a
    // larger limit or shorter clips, voices would end by themselves and the count would fall
    // short.
    EXPECT_EQ(source.voiceCount(), static_cast<int>(AudioSource::kMaxOneShots));
}

// The mix of one voice, sample for sample, against the clip's own interpolation (what each
// output frame must hold): mono and stereo clips, pitches that land between frames, a looping
// clip that wraps inside the mix and a one-shot that ends inside it.
TEST_F(AudioSourceTest, AVoiceMixesTheClipsInterpolatedSamples) {
    struct Case {
        const char* name;
        int channels;
        float pitch;
        bool loop;
        float startSeconds;  // where the clip is when the mix starts
    };
    const Case cases[] = {
        {"mono, pitch 1, inside the clip", 1, 1.0f, false, 0.0f},
        {"mono, pitch 0.37, between frames", 1, 0.37f, false, 0.1f},
        {"mono, looping across its end", 1, 1.7f, true, 0.95f},
        {"mono, ending inside the mix", 1, 1.0f, false, 0.97f},
        {"stereo, pitch 1.3", 2, 1.3f, false, 0.2f},
        {"stereo, looping across its end", 2, 2.9f, true, 0.9f},
    };
    constexpr int kRate = 8000;
    constexpr int kOut = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(static_cast<std::size_t>(kRate * c.channels));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = std::sin(0.013f * static_cast<float>(i)) * (i % 3 == 0 ? 0.9f : 0.4f);
        }
        auto clip = std::make_shared<AudioClip>("wave", c.channels, kRate, samples);
        source.clip = clip;
        source.pitch = c.pitch;
        source.loop = c.loop;
        source.volume = 0.8f;
        source.play();
        source.setTime(c.startSeconds);
        const double start = static_cast<double>(c.startSeconds * static_cast<float>(kRate));

        std::vector<float> mixed(2000 * kOut, 0.0f);
        source.mixVoice(-1, mixed, kOut, 48000);

        // The clip's frames per output frame, in single precision as the source works it out.
        const double step = static_cast<double>(static_cast<float>(kRate) * c.pitch / 48000.0f);
        const double length = static_cast<double>(clip->frames());
        for (std::size_t i = 0; i < mixed.size() / kOut; ++i) {
            double at = start + static_cast<double>(i) * step;
            const bool past = at >= length;
            if (past && c.loop) at = std::fmod(at, length);
            for (int ch = 0; ch < kOut; ++ch) {
                const float expected = past && !c.loop ? 0.0f : 0.8f * clip->sampleAt(at, ch);
                ASSERT_EQ(mixed[i * kOut + static_cast<std::size_t>(ch)], expected)
                    << "frame " << i << " channel " << ch;
            }
        }
    }
}

// Scene files refer to components by name, so this string must stay as it is for them to load.
TEST(AudioSourceRegistry, IsRegisteredForSceneFiles) {
    ComponentRegistry registry;
    registerAudioComponents(registry);
    ASSERT_NE(registry.find("AudioSource"), nullptr);
}

}  // namespace
}  // namespace lurk::engine
