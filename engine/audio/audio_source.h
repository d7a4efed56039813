#pragma once

// The AudioSource component: plays its clip, and one-shot clips over it, through the world's
// AudioSystem.
//
//   auto& voice = enemy.addComponent<AudioSource>();
//   voice.playOneShot(scareCry);            // overlaps anything already playing
//   if (!voice.isPlaying()) voice.playOneShot(footstep);
//   voice.stop();                           // the clip and every one-shot
//
// Time is game time: the AudioSystem advances every voice by the frame's scaled deltaTime
// (audio_system.h), so a sound started during a frame has played 0 s at the end of that frame
// and dt at the end of the next. isPlaying() holds while the clip or any one-shot still has
// samples to play; a paused source is not playing. Disabling the component stops it; enabling it
// plays the clip when playOnAwake is set. A disabled source refuses play and playOneShot (one
// warning per source).

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/scene/component.h"

namespace lurk::engine {

class AudioSystem;
class FieldVisitor;

class AudioSource final : public Component {
public:
    // At most this many one-shots play at once on one source; a further one replaces the one
    // that started first.
    static constexpr std::size_t kMaxOneShots = 8;

    // Designer fields.
    std::shared_ptr<AudioClip> clip;  // what play() plays
    float volume = 1.0f;              // [Limit: 0 to 1]
    float pitch = 1.0f;               // playback rate, 1 = as recorded [Limit: 0 to 3]
    bool loop = false;                // the clip repeats until stopped (one-shots never do)
    bool playOnAwake = false;         // plays the clip when the component is enabled

    AudioSource();
    void fields(FieldVisitor& v) override;
    std::string_view typeName() const override { return "AudioSource"; }

    void onEnable() override;
    void onDisable() override;

    // Plays the clip from its start (again, when it was playing). Without a clip: nothing.
    void play();
    // Stops the clip and every one-shot.
    void stop();
    // Holds every voice where it is; unPause (or play) goes on.
    void pause();
    void unPause();
    bool isPaused() const { return paused_; }
    // Whether the clip or a one-shot is playing (not paused).
    bool isPlaying() const;
    // Plays `oneShot` once at volume x volumeScale, over whatever plays. A null clip is refused
    // with an error. [Limit: volumeScale 0 to 1]
    void playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.0f);

    // Playback position of the clip. [Units: s]
    float time() const;
    void setTime(float seconds);
    // Voices that still play: the clip and the one-shots.
    int voiceCount() const;

    // Called by the AudioSystem: moves every voice on by `seconds` of game time, leaving those
    // started in frame `frame` where they are.
    void advance(double seconds, std::int64_t frame);
    // Called by the AudioSystem: adds `frames` frames of this source's sound to `out`
    // (interleaved, `channels` channels at `rate` Hz) from the voices' current positions.
    void mix(std::span<float> out, int channels, int rate, std::int64_t frame) const;

    // The voices that sound in the mix of frame `frame`: index -1 is the clip, 0 to
    // kMaxOneShots - 1 the one-shots; gain is the source's volume times the voice's scale
    // (above 0). Nothing while paused.
    template <class Fn>
    void forEachAudibleVoice(std::int64_t frame, Fn&& fn) const {
        if (paused_ || playing_ == 0) return;
        const float sourceGain = gain();
        for (unsigned bits = playing_; bits != 0; bits &= bits - 1) {
            const int index = std::countr_zero(bits) - 1;
            const Voice& v = voice(index);
            if (v.startFrame >= frame) continue;
            const float g = sourceGain * v.volumeScale;
            if (g > 0.0f) fn(index, g);
        }
    }
    // Adds one audible voice (an index given by forEachAudibleVoice) to `out`, as mix() does.
    void mixVoice(int voice, std::span<float> out, int channels, int rate) const;

private:
    friend class AudioSystem;

    struct Voice {
        std::shared_ptr<AudioClip> clip;
        double position = 0.0;  // [Units: frames of the clip]
        float volumeScale = 1.0f;
        std::int64_t startFrame = 0;  // the world frame in which it started
    };

    // Voice -1 is the clip, 0 to kMaxOneShots - 1 the one-shots; bit index + 1 of playing_.
    const Voice& voice(int index) const {
        return index < 0 ? main_ : oneShots_[static_cast<std::size_t>(index)];
    }
    Voice& voice(int index) { return index < 0 ? main_ : oneShots_[static_cast<std::size_t>(index)]; }
    static unsigned bitOf(int index) { return 1u << static_cast<unsigned>(index + 1); }
    bool plays(int index) const { return (playing_ & bitOf(index)) != 0; }
    void startVoice(int index, Voice v);
    void endVoice(int index);

    std::int64_t currentFrame() const;
    bool refusedWhileInactive(const char* operation);
    float gain() const;
    float rate() const;

    Voice main_;
    std::array<Voice, kMaxOneShots> oneShots_{};  // reused slots, held in the source itself
    // Which voices play: one bit a voice, so that the mixer's walk over thousands of sources
    // touches only those that sound.
    std::uint16_t playing_ = 0;
    static_assert(kMaxOneShots + 1 <= 16, "a bit for every voice");
    bool paused_ = false;
    bool warnedInactive_ = false;
    AudioSystem* system_ = nullptr;
};

}  // namespace lurk::engine
