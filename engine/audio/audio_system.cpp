/*
 * Turns the playing voices of the registered sources into one stereo buffer per update and, while
 * a device is open, queues that buffer to SDL. Sources enter and leave through add and remove,
 * which keep each source's system_ pointer in step with sources_. An update first tidies that
 * list, then picks the audible voices, mixes them at their current positions and only afterwards
 * advances every source. The scaling by the master volume comes last, so lastMix and the device
 * get the same samples.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/scene/component_registry.h"

namespace lurk::engine {

namespace {
// Room for one long frame (the game clock caps a frame at a third of a second), so that frames
// do not allocate.
constexpr std::size_t kReservedFrames = AudioSystem::kOutputRate / 2;
// The most sound queued to the device before mixes are dropped. [Units: s]
constexpr double kMaxQueuedSeconds = 0.25;
}  // namespace

void registerAudioComponents(ComponentRegistry& registry) {
    registry.add<AudioSource>("AudioSource");
}

AudioSystem::AudioSystem() {
    mix_.resize(kReservedFrames * kOutputChannels);
    audible_.reserve(256);
}

AudioSystem::~AudioSystem() { disableOutput(); }

// A source belongs to one system at a time: adding it again does nothing, and adding it elsewhere
// first takes it out of its old system.
void AudioSystem::add(AudioSource& source) {
    if (source.system_ == this) return;
    if (source.system_) source.system_->remove(source);
    source.system_ = this;
    sources_.push_back(&source);
}

void AudioSystem::remove(AudioSource& source) {
    if (source.system_ != this) return;
    source.system_ = nullptr;
    auto it = std::find(sources_.begin(), sources_.end(), &source);
    if (it != sources_.end()) {
        *it = nullptr;
        // The slot is nulled rather than erased, so the other sources keep their indices until the
        // next update compacts the list.
        holes_ = true;
    }
}

std::size_t AudioSystem::sourceCount() const {
    return static_cast<std::size_t>(
        std::count_if(sources_.begin(), sources_.end(), [](auto* s) { return s != nullptr; }));
}

void AudioSystem::update(World& world) {
    if (!scanned_) {
        // Sources enabled before this system joined the world did not find it.
        scanned_ = true;
        for (AudioSource* s : world.findObjectsOfType<AudioSource>()) {
            if (s->isActiveAndEnabled()) add(*s);
        }
    }
    if (holes_) {
        std::erase(sources_, nullptr);
        holes_ = false;
    }

    // A negative or NaN delta becomes 0, so neither the clock nor a voice runs backwards.
    const double dt = std::max(0.0f, world.time().deltaTime());
    const std::int64_t frame = world.time().frameCount();
    // Carries the fractional frame over so that rounding never accumulates: 0.0001 s is 4.8
    // frames, which mixes 4 and keeps 0.8; the next such update reaches 5.6, mixes 5 and keeps
    // 0.6.
    const double exact = fraction_ + dt * kOutputRate;
    mixFrames_ = static_cast<std::int64_t>(std::floor(exact));
    fraction_ = exact - static_cast<double>(mixFrames_);
    const std::size_t count = static_cast<std::size_t>(mixFrames_) * kOutputChannels;
    if (mix_.size() < count) mix_.resize(count);
    std::span<float> out(mix_.data(), count);
    std::fill(out.begin(), out.end(), 0.0f);

    // Only the loudest voices are mixed: a crowd of sources costs the few that can be heard.
    audible_.clear();
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const AudioSource* s = sources_[i];
        if (!s) continue;
        s->forEachAudibleVoice(frame, [&](int voice, float gain) {
            // The clip's -1 becomes slot 0 and the one-shots take 1 to 8, below the stride of 16,
            // so orders never collide: one-shot 2 of source 3 gets 51.
            const auto slot = static_cast<std::size_t>(voice + 1);
            audible_.push_back({s, voice, gain, static_cast<std::uint32_t>(i * 16 + slot)});
        });
    }
    const std::size_t limit = static_cast<std::size_t>(std::max(0, maxAudibleVoices));
    if (audible_.size() > limit) {
        const auto louder = [](const Audible& a, const Audible& b) {
            return a.gain != b.gain ? a.gain > b.gain : a.order < b.order;
        };
        // Only splits the list, leaving the loudest `limit` voices in front in no particular
        // order, which is cheaper than a full sort.
        std::nth_element(audible_.begin(), audible_.begin() + static_cast<std::ptrdiff_t>(limit),
                         audible_.end(), louder);
        audible_.resize(limit);
        // Mixed in source order, as without the limit, so that the sums round the same way.
        std::sort(audible_.begin(), audible_.end(),
                  [](const Audible& a, const Audible& b) { return a.order < b.order; });
    }
    for (const Audible& a : audible_) a.source->mixVoice(a.voice, out, kOutputChannels, kOutputRate);
    // Voices cut by the limit advance too. Passing the frame lets a source leave alone the voices
    // that started in it.
    for (AudioSource* s : sources_) {
        if (s) s->advance(dt, frame);
    }
    // The finite test comes first because clamp would let a NaN through into every sample.
    const float master = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    for (float& v : out) v = std::clamp(v * master, -1.0f, 1.0f);
    time_ += dt;

    if (device_ != 0 && count > 0) {
        // One second is 4 x 2 x 48000 = 384000 bytes, so mixes are dropped from 96000 queued bytes
        // on.
        const double queued = static_cast<double>(SDL_GetQueuedAudioSize(device_)) /
                              (sizeof(float) * kOutputChannels * kOutputRate);
        if (queued < kMaxQueuedSeconds) {
            // SDL copies the samples, so the next update may overwrite mix_.
            SDL_QueueAudio(device_, out.data(), static_cast<Uint32>(count * sizeof(float)));
        }
    }
}

bool AudioSystem::enableOutput() {
    if (device_ != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::error(std::string("AudioSystem: cannot start SDL audio: ") + SDL_GetError());
        return false;
    }
    // The callback stays null, which puts the device in the queueing mode that SDL_QueueAudio
    // needs.
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = kOutputChannels;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device needs.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        Log::error(std::string("AudioSystem: cannot open an audio device: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused.
    SDL_PauseAudioDevice(device_, 0);
    Log::info(std::string("AudioSystem: sound output on \"") + SDL_GetCurrentAudioDriver() + "\"");
    return true;
}

void AudioSystem::disableOutput() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace lurk::engine
