/*
 * Plays one main clip and a fixed pool of overlapping one-shots, each held as a voice with its own
 * position in clip frames. Starting a sound fills a voice, advance moves the voices on and frees
 * those that have ended, and mixing adds their samples to a buffer without moving them. Volume,
 * pitch and looping are read afresh at each use, so changes reach voices already playing. The
 * paused flag covers all voices together.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine {

// The pool gets its full size here and playOneShot only reuses its slots.
AudioSource::AudioSource() : oneShots_(kMaxOneShots) {}

void AudioSource::fields(FieldVisitor& v) {
    v("clip", clip);
    v("volume", volume);
    v("pitch", pitch);
    v("loop", loop);
    v("playOnAwake", playOnAwake);
}

void AudioSource::onEnable() {
    if (auto* system = world().getSystem<AudioSystem>()) system->add(*this);
    // Applies to every enabling, not just the first; onDisable has cleared the voices, so the clip
    // starts from the beginning.
    if (playOnAwake) play();
}

void AudioSource::onDisable() {
    stop();
    if (system_) system_->remove(*this);
}

std::int64_t AudioSource::currentFrame() const { return world().time().frameCount(); }

// A volume that is not finite means silence, while a pitch that is not finite means normal speed.
// Pitch 5 plays as 3, and a negative pitch as 0, which holds the position still.
float AudioSource::gain() const { return std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f; }

float AudioSource::rate() const { return std::isfinite(pitch) ? std::clamp(pitch, 0.0f, 3.0f) : 1.0f; }

// Returns true when the caller must give up. The warning appears once per source, so a call
// repeated each frame does not flood the log.
bool AudioSource::refusedWhileInactive(const char* operation) {
    if (isActiveAndEnabled()) return false;
    // The system does not advance an inactive source, so its voice would never end.
    if (!warnedInactive_) {
        warnedInactive_ = true;
        Log::warning("AudioSource on \"" + printable(gameObject().name(), 80) + "\" is not active: " +
                     operation + " is ignored while it is disabled");
    }
    return true;
}

void AudioSource::play() {
    if (refusedWhileInactive("play")) return;
    // Restarting also ends a pause. Without a playable clip the main voice is cleared, so the
    // previous sound does not go on; one-shots are left alone.
    paused_ = false;
    if (!clip || clip->frames() == 0) {
        main_ = Voice{};
        return;
    }
    main_ = Voice{clip, 0.0, 1.0f, currentFrame(), true};
}

void AudioSource::stop() {
    main_ = Voice{};
    for (Voice& v : oneShots_) v = Voice{};
    paused_ = false;
}

// Only sets a flag, so positions survive. play and stop clear it but playOneShot does not: a
// one-shot begun during a pause waits at its start.
void AudioSource::pause() { paused_ = true; }

void AudioSource::unPause() { paused_ = false; }

// A paused source reports false here although voiceCount still counts its voices.
bool AudioSource::isPlaying() const {
    if (paused_) return false;
    if (main_.active) return true;
    return std::any_of(oneShots_.begin(), oneShots_.end(), [](const Voice& v) { return v.active; });
}

int AudioSource::voiceCount() const {
    return (main_.active ? 1 : 0) +
           static_cast<int>(std::count_if(oneShots_.begin(), oneShots_.end(),
                                          [](const Voice& v) { return v.active; }));
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) {
        Log::error("AudioSource on \"" + printable(gameObject().name(), 80) +
                   "\": playOneShot was given no clip");
        return;
    }
    if (oneShot->frames() == 0 || refusedWhileInactive("playOneShot")) return;
    // A free slot, or else the voice that started first (the one nearest its end, usually).
    Voice* slot = nullptr;
    for (Voice& v : oneShots_) {
        if (!v.active) {
            slot = &v;
            break;
        }
        // Strictly less, so among equal start frames the first slot is taken: with starts 12, 9, 9
        // the second slot is overwritten and its sound cut off.
        if (!slot || v.startFrame < slot->startFrame) slot = &v;
    }
    const float scale = std::isfinite(volumeScale) ? std::clamp(volumeScale, 0.0f, 1.0f) : 0.0f;
    *slot = Voice{oneShot, 0.0, scale, currentFrame(), true};
}

float AudioSource::time() const {
    if (!main_.active || !main_.clip) return 0.0f;
    return static_cast<float>(main_.position / main_.clip->frequency());
}

void AudioSource::setTime(float seconds) {
    if (!main_.active || !main_.clip) return;
    const double frames = static_cast<double>(main_.clip->frames());
    // A time that is not finite seeks to the start. The clamp stops at the last frame, so seeking
    // never ends the voice: 2 s into a 1 s clip at 44100 Hz gives frame 44099.
    const double at = std::isfinite(seconds) ? seconds * main_.clip->frequency() : 0.0;
    main_.position = std::clamp(at, 0.0, std::max(0.0, frames - 1.0));
}

void AudioSource::advance(double seconds, std::int64_t frame) {
    if (paused_) return;
    const double speed = rate();
    auto move = [&](Voice& v, bool repeats) {
        // A voice started in this frame is not moved yet, so its opening samples are not skipped.
        if (!v.active || v.startFrame >= frame) return;
        const double frames = static_cast<double>(v.clip->frames());
        v.position += seconds * v.clip->frequency() * speed;
        if (v.position < frames) return;
        if (repeats) {
            // Keeps the overshoot so that loops stay in time: position 44500 in a clip of 44100
            // frames becomes 400. The length is above 0 because empty clips never become voices.
            v.position = std::fmod(v.position, frames);
        } else {
            v = Voice{};
        }
    };
    move(main_, loop);
    for (Voice& v : oneShots_) move(v, false);
}

void AudioSource::mix(std::span<float> out, int channels, int outputRate,
                      std::int64_t frame) const {
    forEachAudibleVoice(frame, [&](int voice, float) { mixVoice(voice, out, channels, outputRate); });
}

// A negative index means the main voice, others a pool slot. Samples are added to what `out`
// already holds, so clearing it is up to the caller.
void AudioSource::mixVoice(int voice, std::span<float> out, int channels, int outputRate) const {
    if (channels <= 0 || outputRate <= 0) return;
    const Voice& v = voice < 0 ? main_ : oneShots_[static_cast<std::size_t>(voice)];
    if (!v.active || !v.clip) return;
    const bool repeats = voice < 0 && loop;
    const AudioClip& c = *v.clip;
    const double length = static_cast<double>(c.frames());
    // Clip frames per output frame: a 22050 Hz clip at pitch 1 into 44100 Hz output steps by 0.5.
    // This is the same rate that advance uses.
    const double step = c.frequency() * rate() / outputRate;
    const float g = gain() * v.volumeScale;
    if (g <= 0.0f) return;
    const std::size_t frames = out.size() / static_cast<std::size_t>(channels);
    const auto stride = static_cast<std::size_t>(channels);
    const bool mono = c.channels() == 1;
    for (std::size_t i = 0; i < frames; ++i) {
        double at = v.position + static_cast<double>(i) * step;
        if (at >= length) {
            // A voice that does not repeat leaves the rest of the buffer as it was.
            if (!repeats) break;
            at = std::fmod(at, length);
        }
        float* frameOut = &out[i * stride];
        if (mono) {
            // A mono clip reads the same sample for every channel: interpolate it once.
            const float sample = g * c.sampleAt(at, 0);
            for (std::size_t ch = 0; ch < stride; ++ch) frameOut[ch] += sample;
        } else {
            // Output channels beyond the second repeat the clip's second channel, through the
            // clamp in sampleAt.
            for (int ch = 0; ch < channels; ++ch) frameOut[ch] += g * c.sampleAt(at, ch);
        }
    }
}

}  // namespace lurk::engine
