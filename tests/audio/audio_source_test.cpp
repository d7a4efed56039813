/*
 * Plays clips on an AudioSource and moves time on by stepping the World, checking after each run
 * of frames what still sounds and where the clip stands. Playback advances only through those
 * steps, by way of the AudioSystem the fixture adds. A source has one main clip, which can loop,
 * pause and report its time, and a number of overlapping one-shots; isPlaying and voiceCount cover
 * both kinds.
 */
#include "engine/audio/audio_source.h"

#include <gtest/gtest.h>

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

// Scene files refer to components by name, so this string must stay as it is for them to load.
TEST(AudioSourceRegistry, IsRegisteredForSceneFiles) {
    ComponentRegistry registry;
    registerAudioComponents(registry);
    ASSERT_NE(registry.find("AudioSource"), nullptr);
}

}  // namespace
}  // namespace lurk::engine
