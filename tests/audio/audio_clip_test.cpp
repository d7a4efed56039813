/*
 * Generates clips, decodes WAV bytes and loads JSON recipes, then checks the samples, rate and
 * length that come out. The tone and chirp tests measure the sound itself, by level and by sign
 * changes, so they do not depend on exact sample values. wav16 builds WAV files in memory: the
 * decoder test hands them straight to fromWav, while the AudioClipContent tests write them beside
 * recipes in a temporary folder and load them by name through an AssetRegistry. A generator or
 * recipe that fails must give a null clip and exactly one logged error.
 */
#include "engine/audio/audio_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/core/log.h"
#include "engine/scene/assets.h"
#include "tests/core/temp_dir.h"

namespace lurk::engine {
namespace {

// The level is the largest absolute sample, so a negative swing counts as much as a positive one.
// A clip without samples gives 0.
float peak(const AudioClip& c) {
    float p = 0.0f;
    for (float s : c.samples()) p = std::max(p, std::fabs(s));
    return p;
}

// Compares each sample in [from, to) with the one before it; starting at from + 1 keeps the first
// pair inside the range. Zero counts as positive, so -0.1, 0, 0.1 is one crossing, not two.
// Interleaved channels would be compared with each other, so the count tells the pitch of mono
// clips only. The caller keeps to within the sample count.
int zeroCrossings(const AudioClip& c, std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if ((c.samples()[i - 1] < 0.0f) != (c.samples()[i] < 0.0f)) ++n;
    }
    return n;
}

TEST(AudioClip, ToneHasItsLengthPitchAndLevel) {
    auto clip = AudioClip::tone("beep", 441.0f, 0.5f, 0.4f);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), "beep");
    EXPECT_EQ(clip->channels(), 1);
    // No rate was passed, so this is the default; 0.5 s of it gives the 22050 frames below.
    EXPECT_EQ(clip->frequency(), 44100);
    EXPECT_EQ(clip->frames(), 22050);
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    EXPECT_NEAR(peak(*clip), 0.4f, 0.01f);
    // 441 Hz: two zero crossings per cycle, 44.1 cycles in the middle tenth of a second.
    EXPECT_NEAR(zeroCrossings(*clip, 4410, 8820), 88, 2);
    // It fades in and out: no click at either end.
    EXPECT_NEAR(clip->samples().front(), 0.0f, 1e-6f);
    EXPECT_LT(std::fabs(clip->samples().back()), 0.01f);
}

TEST(AudioClip, ChirpSweepsFromOnePitchToTheOther) {
    auto clip = AudioClip::chirp("cry", 2000.0f, 500.0f, 1.0f);
    ASSERT_NE(clip, nullptr);
    const auto tenth = static_cast<std::size_t>(clip->frequency() / 10);
    const int early = zeroCrossings(*clip, 0, tenth);
    const int late = zeroCrossings(*clip, clip->samples().size() - tenth, clip->samples().size());
    EXPECT_GT(early, 3 * late);
}

// The last argument is the seed: equal seeds must give identical samples, compared exactly, and
// another seed must give different ones.
TEST(AudioClip, NoiseBurstsAreRepeatableAndDieAway) {
    auto a = AudioClip::noiseBurst("step", 0.2f, 0.5f, 30.0f, 7);
    auto b = AudioClip::noiseBurst("step", 0.2f, 0.5f, 30.0f, 7);
    auto c = AudioClip::noiseBurst("step", 0.2f, 0.5f, 30.0f, 8);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->samples(), b->samples());
    EXPECT_NE(a->samples(), c->samples());
    // Sums squared samples over [from, to). Noise is too irregular to compare sample by sample,
    // but the energy of a whole quarter of the clip shows the decay reliably.
    auto energy = [&](std::size_t from, std::size_t to) {
        double e = 0.0;
        for (std::size_t i = from; i < to; ++i) e += a->samples()[i] * a->samples()[i];
        return e;
    };
    const std::size_t n = a->samples().size();
    EXPECT_GT(energy(0, n / 4), 10.0 * energy(3 * n / 4, n));
}

TEST(AudioClip, GeneratorsRefuseValuesOutOfRange) {
    // The lambdas capture nothing, so they convert to plain function pointers, and each clip is
    // made inside the loop, while the log is being captured.
    struct Case {
        const char* what;
        std::shared_ptr<AudioClip> (*make)();
    };
    const Case cases[] = {
        {"no length", [] { return AudioClip::tone("t", 440.0f, 0.0f); }},
        {"too long", [] { return AudioClip::tone("t", 440.0f, 61.0f); }},
        {"above half the rate", [] { return AudioClip::tone("t", 30000.0f, 1.0f); }},
        {"too loud", [] { return AudioClip::tone("t", 440.0f, 1.0f, 2.0f); }},
        {"bad rate", [] { return AudioClip::tone("t", 440.0f, 1.0f, 0.5f, 100); }},
        {"negative decay", [] { return AudioClip::noiseBurst("n", 1.0f, 0.5f, -1.0f); }},
        {"chirp to zero", [] { return AudioClip::chirp("c", 440.0f, 0.0f, 1.0f); }},
    };
    for (const Case& c : cases) {
        // A new capture for each case starts the count at zero, so every refusal must log its own
        // single error.
        LogCapture log;
        EXPECT_EQ(c.make(), nullptr) << c.what;
        EXPECT_EQ(log.count(LogLevel::Error), 1u) << c.what;
    }
}

TEST(AudioClip, SampleAtInterpolatesAndIsSilentOutside) {
    // Samples are interleaved: frame 0 is (0, 1) and frame 1 is (0.5, -1). Positions are counted
    // in frames, so 0.5 lies halfway between them: (0 + 0.5) / 2 = 0.25 on channel 0 and (1 - 1) /
    // 2 = 0 on channel 1.
    AudioClip clip("ramp", 2, 8000, {0.0f, 1.0f, 0.5f, -1.0f});
    EXPECT_EQ(clip.frames(), 2);
    EXPECT_FLOAT_EQ(clip.sampleAt(0.5, 0), 0.25f);
    EXPECT_FLOAT_EQ(clip.sampleAt(0.5, 1), 0.0f);
    EXPECT_FLOAT_EQ(clip.sampleAt(5.0, 0), 0.0f);
    EXPECT_FLOAT_EQ(clip.sampleAt(-1.0, 0), 0.0f);

    LogCapture log;
    AudioClip odd("odd", 2, 8000, {0.0f, 1.0f, 0.5f});  // not a whole number of frames
    // A constructor cannot return null as the generators do, so the clip exists but holds no
    // frames.
    EXPECT_EQ(odd.frames(), 0);
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
}

// Builds a complete 16-bit PCM WAV file as bytes. The samples are interleaved, so their number
// should be a multiple of channels.
std::string wav16(int channels, int rate, const std::vector<std::int16_t>& samples) {
    // Shifting out the low byte first gives the little-endian order WAV requires, whatever the
    // byte order of the host.
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    std::string data;
    for (std::int16_t s : samples) data += u16(static_cast<std::uint16_t>(s));
    // The 16 bytes of the format chunk: format 1 for PCM, channels, frame rate, bytes per second,
    // bytes per frame and bits per sample. Stereo at 22050 Hz gives 88200 bytes per second and 4
    // bytes per frame.
    std::string fmt = u16(1) + u16(static_cast<std::uint16_t>(channels)) +
                      u32(static_cast<std::uint32_t>(rate)) +
                      u32(static_cast<std::uint32_t>(rate * channels * 2)) +
                      u16(static_cast<std::uint16_t>(channels * 2)) + u16(16);
    // The LIST chunk makes the reader skip a chunk it has no use for. Its size is odd, so a
    // padding byte follows that the size of 3 leaves out; a reader that forgets it would look for
    // "data" one byte too early. The padding is built by count because a "\0" literal would append
    // nothing.
    std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "LIST" + u32(3) + "abc" +
                       std::string(1, '\0') + "data" + u32(static_cast<std::uint32_t>(data.size())) + data;
    return "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST(AudioClip, ReadsPcmWavFiles) {
    std::string error;
    auto clip = AudioClip::fromWav("w", wav16(2, 22050, {0, 16384, -32768, 32767}), &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 22050);
    EXPECT_EQ(clip->frames(), 2);
    // Samples are divided by 32768, so -32768 maps to exactly -1 while 32767 stays just below 1.
    EXPECT_EQ(clip->samples(), (std::vector<float>{0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}));

    for (std::string_view bad : {std::string_view("RIFF"), std::string_view("not a wav file")}) {
        EXPECT_EQ(AudioClip::fromWav("w", bad, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    std::string truncated = wav16(1, 22050, {1, 2, 3});
    // Removes two of the three samples, but the data chunk still announces 6 bytes when 2 are
    // left.
    truncated.resize(truncated.size() - 4);
    EXPECT_EQ(AudioClip::fromWav("w", truncated, &error), nullptr);
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
}

// Gives each test an empty content folder of its own. dir must be declared before assets, whose
// initializer uses its path.
class AudioClipContent : public ::testing::Test {
protected:
    testing::TempDir dir;
    AssetRegistry assets{Content(dir.path())};
    void SetUp() override {
        std::filesystem::create_directories(dir / "clips");
        registerAudioAssets(assets);
    }
    void write(const std::string& file, std::string_view bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a test loads the file.
        std::ofstream(dir / "clips" / file, std::ios::binary) << bytes;
    }
};

TEST_F(AudioClipContent, RecipesAndWavFilesLoadOnceAndShared) {
    write("cry.json", R"({"generator": "chirp", "from": 900, "to": 300, "seconds": 0.6})");
    write("step.json", R"({"generator": "noise", "seconds": 0.1, "decay": 40, "seed": 3})");
    write("hum.json", R"({"generator": "tone", "frequency": 110, "seconds": 2, "amplitude": 0.2})");
    // This recipe generates nothing; it names a WAV file in the same folder, without the
    // extension.
    write("voice.json", R"({"wav": "voice_01"})");
    write("voice_01.wav", wav16(1, 16000, std::vector<std::int16_t>(16000, 100)));

    auto cry = assets.load<AudioClip>("cry");
    ASSERT_NE(cry, nullptr);
    EXPECT_EQ(cry->name(), "cry");
    EXPECT_FLOAT_EQ(cry->length(), 0.6f);
    // Compares pointers: the second load must return the same clip, not an equal copy.
    EXPECT_EQ(assets.load<AudioClip>("cry"), cry);
    EXPECT_FLOAT_EQ(assets.load<AudioClip>("step")->length(), 0.1f);
    EXPECT_FLOAT_EQ(assets.load<AudioClip>("hum")->length(), 2.0f);
    auto voice = assets.load<AudioClip>("voice");
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->frequency(), 16000);
    EXPECT_FLOAT_EQ(voice->length(), 1.0f);
}

TEST_F(AudioClipContent, BadRecipesAreReportedWithTheFile) {
    struct Case {
        const char* name;
        const char* text;
        const char* fragment;
    };
    const Case cases[] = {
        {"typo", R"({"generator": "tone", "secnds": 1})", "unknown key 'secnds'"},
        {"generator", R"({"generator": "organ", "seconds": 1})", "'organ'"},
        {"range", R"({"generator": "tone", "frequency": 40000, "seconds": 1})", "half the sample rate"},
        {"syntax", R"({"generator": )", "invalid JSON"},
        {"nowav", R"({"wav": "absent"})", "clips/absent.wav"},
    };
    // Each case has its own asset name, so a clip loaded for an earlier case cannot answer for it.
    // The single error must name the recipe file as well as the cause.
    for (const Case& c : cases) {
        write(std::string(c.name) + ".json", c.text);
        LogCapture log;
        EXPECT_EQ(assets.load<AudioClip>(c.name), nullptr) << c.name;
        EXPECT_EQ(log.count(LogLevel::Error), 1u) << c.name;
        EXPECT_TRUE(log.contains(LogLevel::Error, "clips/" + std::string(c.name) + ".json")) << c.name;
        EXPECT_TRUE(log.contains(LogLevel::Error, c.fragment)) << c.name;
    }
}

}  // namespace
}  // namespace lurk::engine
