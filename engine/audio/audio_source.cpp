#include "engine/audio/audio_source.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine {

AudioSource::AudioSource() = default;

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
    paused_ = false;
    if (!clip || clip->frames() == 0) {
        endVoice(-1);
        return;
    }
    startVoice(-1, Voice{clip, 0.0, 1.0f, currentFrame()});
}

void AudioSource::startVoice(int index, Voice v) {
    voice(index) = std::move(v);
    playing_ = static_cast<std::uint16_t>(playing_ | bitOf(index));
}

void AudioSource::endVoice(int index) {
    voice(index) = Voice{};
    playing_ = static_cast<std::uint16_t>(playing_ & ~bitOf(index));
}

void AudioSource::stop() {
    main_ = Voice{};
    for (Voice& v : oneShots_) v = Voice{};
    playing_ = 0;
    paused_ = false;
}

// Only sets a flag, so positions survive. play and stop clear it but playOneShot does not: a
// one-shot begun during a pause waits at its start.
void AudioSource::pause() { paused_ = true; }

void AudioSource::unPause() { paused_ = false; }

bool AudioSource::isPlaying() const {
    return !paused_ && playing_ != 0;
}

int AudioSource::voiceCount() const { return std::popcount(playing_); }

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) {
        Log::error("AudioSource on \"" + printable(gameObject().name(), 80) +
                   "\": playOneShot was given no clip");
        return;
    }
    if (oneShot->frames() == 0 || refusedWhileInactive("playOneShot")) return;
    // A free slot, or else the voice that started first (the one nearest its end, usually).
    int slot = -1;
    for (int i = 0; i < static_cast<int>(kMaxOneShots); ++i) {
        if (!plays(i)) {
            slot = i;
            break;
        }
        if (slot < 0 || voice(i).startFrame < voice(slot).startFrame) slot = i;
    }
    const float scale = std::isfinite(volumeScale) ? std::clamp(volumeScale, 0.0f, 1.0f) : 0.0f;
    startVoice(slot, Voice{oneShot, 0.0, scale, currentFrame()});
}

float AudioSource::time() const {
    if (!plays(-1) || !main_.clip) return 0.0f;
    return static_cast<float>(main_.position / main_.clip->frequency());
}

void AudioSource::setTime(float seconds) {
    if (!plays(-1) || !main_.clip) return;
    const double frames = static_cast<double>(main_.clip->frames());
    const double at = std::isfinite(seconds) ? seconds * main_.clip->frequency() : 0.0;
    main_.position = std::clamp(at, 0.0, std::max(0.0, frames - 1.0));
}

void AudioSource::advance(double seconds, std::int64_t frame) {
    if (paused_ || playing_ == 0) return;
    const double speed = rate();
    for (unsigned bits = playing_; bits != 0; bits &= bits - 1) {
        const int index = std::countr_zero(bits) - 1;
        Voice& v = voice(index);
        if (v.startFrame >= frame) continue;
        const double frames = static_cast<double>(v.clip->frames());
        v.position += seconds * v.clip->frequency() * speed;
        if (v.position < frames) continue;
        if (index < 0 && loop) {
            v.position = std::fmod(v.position, frames);
        } else {
            endVoice(index);
        }
    }
}

void AudioSource::mix(std::span<float> out, int channels, int outputRate,
                      std::int64_t frame) const {
    forEachAudibleVoice(frame, [&](int voice, float) { mixVoice(voice, out, channels, outputRate); });
}

void AudioSource::mixVoice(int voice, std::span<float> out, int channels, int outputRate) const {
    if (channels <= 0 || outputRate <= 0) return;
    if (!plays(voice)) return;
    const Voice& v = this->voice(voice);
    if (!v.clip) return;
    const bool repeats = voice < 0 && loop;
    const AudioClip& c = *v.clip;
    const std::int64_t clipFrames = c.frames();
    if (clipFrames == 0) return;
    const double length = static_cast<double>(clipFrames);
    const double step = c.frequency() * rate() / outputRate;
    const float g = gain() * v.volumeScale;
    if (g <= 0.0f) return;
    const std::size_t frames = out.size() / static_cast<std::size_t>(channels);
    if (frames == 0) return;
    const auto stride = static_cast<std::size_t>(channels);
    const int clipChannels = c.channels();
    const float* samples = c.samples().data();
    float* mix = out.data();

    // The sample of channel `ch` at clip position `at` (0 <= at < length), interpolated
    // linearly towards the next frame, or towards silence after the last: AudioClip::sampleAt
    // without its range checks, which the callers below make once.
    const auto sampleAt = [&](double at, int ch) {
        const auto i0 = static_cast<std::int64_t>(at);
        const float a = samples[i0 * clipChannels + ch];
        const float b = i0 + 1 < clipFrames ? samples[(i0 + 1) * clipChannels + ch] : 0.0f;
        const auto t = static_cast<float>(at - static_cast<double>(i0));
        return a + (b - a) * t;
    };
    const auto mixFrame = [&](std::size_t i, double at) {
        float* frameOut = mix + i * stride;
        if (clipChannels == 1) {
            // A mono clip reads the same sample for every channel: interpolate it once.
            const float sample = g * sampleAt(at, 0);
            for (std::size_t ch = 0; ch < stride; ++ch) frameOut[ch] += sample;
        } else {
            for (int ch = 0; ch < channels; ++ch) {
                frameOut[ch] += g * sampleAt(at, std::min(ch, clipChannels - 1));
            }
        }
    };

    // Each output frame reads the clip at position + i x step (not a running sum, which would
    // drift). Most mixes stay inside the clip, short of its last frame: then no frame needs the
    // end-of-clip tests, and a mono clip into stereo (every voice of the game) has a loop of
    // its own.
    const double lastAt = v.position + static_cast<double>(frames - 1) * step;
    if (v.position >= 0.0 && lastAt + 1.0 < length) {
        if (clipChannels == 1 && stride == 2) {
            for (std::size_t i = 0; i < frames; ++i) {
                const double at = v.position + static_cast<double>(i) * step;
                const auto i0 = static_cast<std::int64_t>(at);
                const float a = samples[i0];
                const float b = samples[i0 + 1];
                const float sample = g * (a + (b - a) * static_cast<float>(at - static_cast<double>(i0)));
                mix[2 * i] += sample;
                mix[2 * i + 1] += sample;
            }
        } else {
            for (std::size_t i = 0; i < frames; ++i) mixFrame(i, v.position + static_cast<double>(i) * step);
        }
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        double at = v.position + static_cast<double>(i) * step;
        if (at >= length) {
            if (!repeats) break;
            at = std::fmod(at, length);
        }
        if (!(at >= 0.0)) continue;  // silence, as AudioClip::sampleAt gives there
        mixFrame(i, at);
    }
}

}  // namespace lurk::engine
