#pragma once

// The audio system: the WorldSystem that plays every enabled AudioSource.
//
//   World world;
//   auto& audio = world.addSystem(std::make_unique<AudioSystem>());
//   audio.enableOutput();     // only an app that wants sound; tests never call it
//
// Its clock is game time: each update (the systems phase of World::step, after the animators)
// mixes the frame's scaled deltaTime of sound from every playing voice into a stereo buffer at
// kOutputRate, then moves the voices on by that time. Being game time, playback is the same on
// every run and machine, pauses with the game (time scale 0) and speeds up with it; voices
// started during a frame begin in the next one. Without output (the default) nothing else
// happens: no device is opened and SDL is not even initialised, so tests run headless and
// deterministic. With output, each frame's mix is queued to an SDL2 audio device; when the
// device falls more than a quarter second behind (frames faster than real time), mixes are
// dropped instead of queued, so the delay cannot grow.
//
// Sound is not placed in space: every source plays at its volume on both channels.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/scene/world.h"

namespace lurk::engine {

class AudioSource;
class ComponentRegistry;

// Registers AudioSource with the component registry (scene files name it "AudioSource").
void registerAudioComponents(ComponentRegistry& registry);

class AudioSystem final : public WorldSystem {
public:
    static constexpr int kOutputRate = 48000;  // [Units: frames per second]
    static constexpr int kOutputChannels = 2;

    // Master volume over every source. [Limit: 0 to 1]
    float volume = 1.0f;
    // Voices mixed per frame: the loudest this many of those that sound (ties go to the source
    // added first, then the clip before its one-shots); the others keep playing silently, their
    // positions moving on as if heard. [Limit: >= 0]
    int maxAudibleVoices = kDefaultAudibleVoices;
    static constexpr int kDefaultAudibleVoices = 32;

    AudioSystem();
    ~AudioSystem() override;

    void update(World& world) override;
    // After the animators (order 0), whose events may start sounds.
    int order() const override { return 100; }
    std::string_view profileName() const override { return "audio"; }

    // Opens the default audio device through SDL2. False, with an error log, when there is none.
    bool enableOutput();
    void disableOutput();
    bool outputEnabled() const { return device_ != 0; }

    // Seconds of sound this system has played (its own clock). [Units: s]
    double time() const { return time_; }
    // The frames mixed by the last update, interleaved stereo, in -1 to 1.
    std::span<const float> lastMix() const {
        return {mix_.data(), static_cast<std::size_t>(mixFrames_) * kOutputChannels};
    }
    // Number of sources it plays.
    std::size_t sourceCount() const;

private:
    friend class AudioSource;
    void add(AudioSource& source);
    void remove(AudioSource& source);

    struct Audible {
        const AudioSource* source;
        int voice;   // as AudioSource::forEachAudibleVoice gives it
        float gain;
        std::uint32_t order;  // source index × 16 + voice slot: the tie-break
    };

    std::vector<AudioSource*> sources_;
    std::vector<Audible> audible_;  // scratch of the frame, kept to avoid allocating
    bool holes_ = false;
    bool scanned_ = false;
    std::vector<float> mix_;
    std::int64_t mixFrames_ = 0;
    double fraction_ = 0.0;  // the part of a frame that the last updates left over
    double time_ = 0.0;
    std::uint32_t device_ = 0;
};

}  // namespace lurk::engine
