#pragma once

// Audio clips: immutable sample data shared by pointer between the sources that play them.
//
//   auto beep  = AudioClip::tone("beep", 880.0f, 0.25f);
//   auto step  = AudioClip::noiseBurst("step", 0.12f);
//   auto cry   = AudioClip::chirp("cry", 1200.0f, 300.0f, 0.8f);
//   auto voice = AssetRegistry::global().load<AudioClip>("enemy_voice");   // content/clips
//
// Samples are 32-bit floats in -1 to 1, interleaved by channel. Generated clips are mono, fade
// in and out over a few milliseconds (no clicks), and are the same on every run.
//
// Content clips are JSON files content/clips/NAME.json (docs/audio.md): either a generator
// recipe {"generator": "tone", "frequency": 440, "seconds": 0.5} or a WAV file next to it
// {"wav": "step_01"} (content/clips/step_01.wav: PCM 8/16/24/32-bit or float 32-bit).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lurk::engine {

class AssetRegistry;

class AudioClip {
public:
    static constexpr int kDefaultFrequency = 44100;

    // [Limit: channels 1 or 2; frequency 8000 to 192000 Hz; samples a whole number of frames]
    // A clip that breaks a limit is logged as an error and made empty.
    AudioClip(std::string name, int channels, int frequency, std::vector<float> samples);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    // [Units: samples per second per channel]
    int frequency() const { return frequency_; }
    // Samples per channel.
    std::int64_t frames() const { return frames_; }
    // [Units: s]
    float length() const { return static_cast<float>(lengthSeconds()); }
    double lengthSeconds() const {
        return static_cast<double>(frames_) / static_cast<double>(frequency_);
    }
    const std::vector<float>& samples() const { return samples_; }
    // The sample of `channel` at frame position `frame`, interpolated linearly between frames;
    // 0 outside the clip. Mono clips answer every channel.
    float sampleAt(double frame, int channel) const;

    // Generators. Each returns nullptr with an error log when a value breaks its limit.
    // A sine tone. [Units: Hz, s] [Limit: 0 < frequency < sampleRate / 2; 0 < seconds <= 60;
    // 0 <= amplitude <= 1]
    static std::shared_ptr<AudioClip> tone(std::string name, float frequency, float seconds,
                                           float amplitude = 0.5f,
                                           int sampleRate = kDefaultFrequency);
    // White noise that dies away exponentially: a footstep, a hit. `decay` is the envelope's
    // rate. [Units: s, 1/s] [Limit: 0 < seconds <= 60; decay >= 0]
    static std::shared_ptr<AudioClip> noiseBurst(std::string name, float seconds,
                                                 float amplitude = 0.5f, float decay = 30.0f,
                                                 std::uint32_t seed = 1,
                                                 int sampleRate = kDefaultFrequency);
    // A sine sweep from one pitch to another, exponential in frequency: a cry, a swoosh.
    // [Units: Hz, s] [Limit: as tone, for both frequencies]
    static std::shared_ptr<AudioClip> chirp(std::string name, float fromFrequency,
                                            float toFrequency, float seconds,
                                            float amplitude = 0.5f,
                                            int sampleRate = kDefaultFrequency);

    // Decodes a RIFF/WAVE file. nullptr with `error` set when it is not one this reads.
    static std::shared_ptr<AudioClip> fromWav(std::string name, std::string_view bytes,
                                              std::string* error);
    // Reads a generator recipe or WAV reference (the content/clips JSON format). WAV references
    // are resolved through `assets`' content folder. nullptr with `error` set on a fault.
    static std::shared_ptr<AudioClip> fromJson(std::string name, std::string_view text,
                                               const AssetRegistry* assets, std::string* error);

private:
    std::string name_;
    int channels_ = 1;
    int frequency_ = kDefaultFrequency;
    std::int64_t frames_ = 0;
    std::vector<float> samples_;
};

// Registers the clip loader (kind "audioClip", files content/clips/NAME.json) with `assets`.
// Audio sources do not load clips themselves: the scene loader and game code do.
void registerAudioAssets(AssetRegistry& assets);

}  // namespace lurk::engine
