/*
 * Turns tone, noise and sweep recipes, WAV bytes and JSON clip descriptions into float sample
 * buffers, and reads those buffers back with interpolation. Each route ends in the AudioClip
 * constructor, which checks the format once more and counts the frames. The JSON reader hands its
 * values either to the same private generators the public functions use or to the WAV decoder. A
 * refusal travels as a null clip plus a reason: the public generators log the reason, the readers
 * return it through `error`, and the asset loader throws it. The synthesis depends on nothing but
 * its arguments, so equal arguments repeat the same clip.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/scene/assets.h"

namespace lurk::engine {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// These limits are shared by the generators, the WAV decoder and the constructor, so a rate that
// passes an earlier check is not refused later.
constexpr int kMinFrequency = 8000;
constexpr int kMaxFrequency = 192000;
// Bounds the memory of a generated clip: 60 s at 192000 Hz is 11,520,000 floats, about 46 MB. WAV
// files are not held to it.
constexpr float kMaxSeconds = 60.0f;
// Generated clips fade in and out over this long, so that they start and end without a click.
constexpr double kFadeSeconds = 0.005;

std::string quote(std::string_view s) { return "'" + printable(s, 80) + "'"; }

// Why the generator's common values are refused, or nullptr.
const char* badCommon(float seconds, float amplitude, int sampleRate) {
    // Written as a negated comparison so that NaN is refused too, since NaN > 0 is false. Infinity
    // falls to the second test.
    if (!(seconds > 0.0f) || seconds > kMaxSeconds) return "seconds must be above 0 and at most 60";
    if (!(amplitude >= 0.0f) || amplitude > 1.0f) return "amplitude must be from 0 to 1";
    if (sampleRate < kMinFrequency || sampleRate > kMaxFrequency) {
        return "sampleRate must be from 8000 to 192000";
    }
    return nullptr;
}

// Half the sample rate is the highest pitch samples can represent; a sine above it would sound as
// a different, lower one. At 44100 Hz the pitch must stay below 22050. NaN fails the first
// comparison.
bool goodPitch(float f, int sampleRate) {
    return f > 0.0f && std::isfinite(f) && f < static_cast<float>(sampleRate) * 0.5f;
}

// Linear fade in and out, over kFadeSeconds or a quarter of the clip when it is shorter.
float envelope(std::size_t i, std::size_t n, int sampleRate) {
    // The fade length in frames: 220.5 at 44100 Hz, but 25 for a clip of 100 frames, so the two
    // ramps never meet. The floor of 1 keeps very short clips from dividing by a fraction of a
    // frame.
    const double fade =
        std::max(1.0, std::min(kFadeSeconds * sampleRate, static_cast<double>(n) / 4.0));
    const double in = static_cast<double>(i) / fade;
    // The index must be below n because this subtraction is unsigned. The first frame has `in` = 0
    // and the last has `out` = 0, so both are silent, and a clip of one frame is silence.
    const double out = static_cast<double>(n - 1 - i) / fade;
    return static_cast<float>(std::min({1.0, in, out}));
}

// Rounds to the nearest frame and gives at least one, so a tiny positive duration still makes a
// clip that is not empty: 0.00001 s at 8000 Hz rounds to 0 and becomes 1.
std::size_t frameCount(float seconds, int sampleRate) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(seconds * sampleRate)));
}

// --- WAV ----------------------------------------------------------------------------------

struct ByteReader {
    // Assembles little-endian integers byte by byte, which works at unaligned positions and on
    // hosts of either byte order. Nothing is bounds-checked here: the caller must know that 4 or 2
    // bytes exist from `at`.
    std::string_view bytes;
    std::uint32_t u32(std::size_t at) const {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        // The top byte is widened to unsigned before the shift, because 128 or more shifted by 24
        // does not fit a signed int. The bytes 44 AC 00 00 (hex) give 44100.
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    std::uint16_t u16(std::size_t at) const {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
};

// Converts one stored sample to the -1 to 1 range. The caller must have checked `bits` and must
// supply bits / 8 readable bytes; any width other than 8, 16 or 24 is read as 32-bit integers.
float pcmSample(const unsigned char* p, int bits, bool isFloat) {
    if (isFloat) {
        float f = 0.0f;
        // Copied rather than read through a cast pointer, since the sample may be unaligned.
        // Infinities and NaN become silence so that they cannot spread through a mix.
        std::memcpy(&f, p, 4);
        return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
        // gives about 0.992.
        case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
        case 16: return static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8))) / 32768.0f;
        case 24: {
            std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
            // Extends the sign of the 24-bit value by hand: FF FF FF reads as 16777215, and
            // subtracting 16777216 leaves -1.
            if (v & 0x800000) v -= 0x1000000;
            return static_cast<float>(v) / 8388608.0f;
        }
        default: {
            const std::uint32_t u = p[0] | (p[1] << 8) | (p[2] << 16) |
                                    (static_cast<std::uint32_t>(p[3]) << 24);
            // Divides in double because a float cannot hold every 32-bit integer; precision is
            // then lost only once, in the final conversion.
            return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u)) /
                                      2147483648.0);
        }
    }
}

}  // namespace

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> samples)
    : name_(std::move(name)), channels_(channels), frequency_(frequency), samples_(std::move(samples)) {
    const char* problem = nullptr;
    // The order of the tests matters: the remainder is taken only after the channel count is known
    // to be 1 or 2, so it never divides by zero.
    if (channels_ != 1 && channels_ != 2) problem = "channels must be 1 or 2";
    else if (frequency_ < kMinFrequency || frequency_ > kMaxFrequency) {
        problem = "frequency must be from 8000 to 192000 Hz";
    } else if (samples_.size() % static_cast<std::size_t>(channels_) != 0) {
        problem = "the sample count is not a whole number of frames";
    }
    if (problem) {
        // Reads the member, because the parameter has already been moved from.
        Log::error("AudioClip " + quote(name_) + ": " + problem + "; the clip is made empty");
        // All three are reset together so the empty clip is still consistent: its length is 0 /
        // 44100 = 0 rather than a division by a bad frequency. This must come before the frame
        // count below.
        channels_ = 1;
        frequency_ = kDefaultFrequency;
        samples_.clear();
    }
    frames_ = static_cast<std::int64_t>(samples_.size()) / channels_;
}

float AudioClip::sampleAt(double frame, int channel) const {
    // The negated test also turns a NaN position into silence.
    if (!(frame >= 0.0) || frames_ == 0) return 0.0f;
    const auto i0 = static_cast<std::int64_t>(frame);
    if (i0 >= frames_) return 0.0f;
    // A channel the clip lacks is read from the nearest one it has: channel 5 of a stereo clip
    // reads channel 1.
    const int c = channels_ == 1 ? 0 : std::clamp(channel, 0, channels_ - 1);
    const float a = samples_[static_cast<std::size_t>(i0 * channels_ + c)];
    // Past the last frame the neighbour counts as silence, so a position half a frame beyond it
    // returns half the last sample instead of reading outside the buffer.
    const float b = i0 + 1 < frames_ ? samples_[static_cast<std::size_t>((i0 + 1) * channels_ + c)]
                                     : 0.0f;
    const auto t = static_cast<float>(frame - static_cast<double>(i0));
    // Position 10.25 between samples 0.2 and 0.6 gives 0.2 + 0.4 * 0.25 = 0.3.
    return a + (b - a) * t;
}

namespace {

// The generators behind the public functions: nullptr with `why` set when a value is refused.
std::shared_ptr<AudioClip> makeTone(std::string name, float frequency, float seconds,
                                    float amplitude, int sampleRate, const char*& why) {
    // The assignment is also the test: `why` receives the reason, or nullptr when the values pass,
    // so it stays null on success.
    if ((why = badCommon(seconds, amplitude, sampleRate))) return nullptr;
    if (!goodPitch(frequency, sampleRate)) {
        why = "frequency must be above 0 and below half the sample rate";
        return nullptr;
    }
    const std::size_t n = frameCount(seconds, sampleRate);
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Computed from the index instead of summed step by step, so rounding errors do not pile
        // up over a long clip. At 440 Hz and 44100 Hz, frame 25 is 0.249 of a cycle in, near the
        // first peak.
        const double phase = kTwoPi * frequency * static_cast<double>(i) / sampleRate;
        s[i] = amplitude * static_cast<float>(std::sin(phase)) * envelope(i, n, sampleRate);
    }
    return std::make_shared<AudioClip>(std::move(name), 1, sampleRate, std::move(s));
}

std::shared_ptr<AudioClip> makeNoise(std::string name, float seconds, float amplitude,
                                     float decay, std::uint32_t seed, int sampleRate,
                                     const char*& why) {
    if ((why = badCommon(seconds, amplitude, sampleRate))) return nullptr;
    // Refuses negative values, NaN and infinity. A decay of 0 is allowed and leaves the noise
    // level even apart from the fades.
    if (!(decay >= 0.0f) || !std::isfinite(decay)) {
        why = "decay must be 0 or more";
        return nullptr;
    }
    const std::size_t n = frameCount(seconds, sampleRate);
    std::vector<float> s(n);
    // xorshift32: the same burst on every run and platform.
    std::uint32_t x = seed == 0 ? 1u : seed;
    for (std::size_t i = 0; i < n; ++i) {
        // Zero would map to zero for ever, which is why seed 0 is replaced by 1; both seeds
        // therefore give the same clip. Changing the shifts or their order changes the sound of
        // existing seeds.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Maps the 32-bit state onto -1 to 1: 2147483648 becomes 0. The division is done in double
        // to keep the low bits.
        const float white = static_cast<float>(static_cast<double>(x) / 2147483648.0 - 1.0);
        const double t = static_cast<double>(i) / sampleRate;
        // With a decay of 30 the level is down to e^-3, about 5 percent, after 0.1 s.
        s[i] = amplitude * white * static_cast<float>(std::exp(-decay * t)) *
               envelope(i, n, sampleRate);
    }
    return std::make_shared<AudioClip>(std::move(name), 1, sampleRate, std::move(s));
}

std::shared_ptr<AudioClip> makeChirp(std::string name, float fromFrequency, float toFrequency,
                                     float seconds, float amplitude, int sampleRate,
                                     const char*& why) {
    if ((why = badCommon(seconds, amplitude, sampleRate))) return nullptr;
    // Both pitches must be positive for another reason as well: the sweep divides by the first and
    // takes the logarithm of their ratio.
    if (!goodPitch(fromFrequency, sampleRate) || !goodPitch(toFrequency, sampleRate)) {
        why = "frequencies must be above 0 and below half the sample rate";
        return nullptr;
    }
    const std::size_t n = frameCount(seconds, sampleRate);
    std::vector<float> s(n);
    const double f0 = fromFrequency;
    // The pitch moves by equal ratios in equal times: from 1200 to 300 Hz the ratio is 0.25, so
    // halfway through it is 1200 * 0.25^0.5 = 600 Hz, not the average of 750.
    const double ratio = static_cast<double>(toFrequency) / f0;
    const double duration = seconds;
    // Near 0 when the two pitches are equal. The sweep formula divides by it, so the loop then
    // uses the phase of a steady tone.
    const double logRatio = std::log(ratio);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The phase of an exponential sweep: the integral of f0 * ratio^(t / duration).
        const double phase = std::fabs(logRatio) < 1e-9
                                 ? kTwoPi * f0 * t
                                 : kTwoPi * f0 * duration / logRatio *
                                       (std::pow(ratio, t / duration) - 1.0);
        s[i] = amplitude * static_cast<float>(std::sin(phase)) * envelope(i, n, sampleRate);
    }
    return std::make_shared<AudioClip>(std::move(name), 1, sampleRate, std::move(s));
}

// Passes the clip through unchanged and logs only when it is null. It is kept apart from the
// generators so that the JSON reader can return the reason without a log entry from here.
std::shared_ptr<AudioClip> logged(std::shared_ptr<AudioClip> clip, std::string_view generator,
                                  std::string_view name, const char* why) {
    if (!clip) {
        Log::error("AudioClip::" + std::string(generator) + " " + quote(name) + ": " +
                   (why ? why : "the values are out of range"));
    }
    return clip;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::tone(std::string name, float frequency, float seconds,
                                           float amplitude, int sampleRate) {
    const char* why = nullptr;
    // The name is copied, not moved, because the log message below still needs it. The two other
    // public generators do the same.
    auto clip = makeTone(name, frequency, seconds, amplitude, sampleRate, why);
    return logged(std::move(clip), "tone", name, why);
}

std::shared_ptr<AudioClip> AudioClip::noiseBurst(std::string name, float seconds, float amplitude,
                                                 float decay, std::uint32_t seed, int sampleRate) {
    const char* why = nullptr;
    auto clip = makeNoise(name, seconds, amplitude, decay, seed, sampleRate, why);
    return logged(std::move(clip), "noiseBurst", name, why);
}

std::shared_ptr<AudioClip> AudioClip::chirp(std::string name, float fromFrequency,
                                            float toFrequency, float seconds, float amplitude,
                                            int sampleRate) {
    const char* why = nullptr;
    auto clip = makeChirp(name, fromFrequency, toFrequency, seconds, amplitude, sampleRate, why);
    return logged(std::move(clip), "chirp", name, why);
}

std::shared_ptr<AudioClip> AudioClip::fromWav(std::string name, std::string_view bytes,
                                              std::string* error) {
    // The caller may pass no `error`; the null result alone then tells of the failure.
    auto fail = [&](const char* why) -> std::shared_ptr<AudioClip> {
        if (error) *error = why;
        return nullptr;
    };
    const ByteReader r{bytes};
    // The size check comes first so that both tags lie inside the data. The size stored in the
    // header is not consulted; the chunk walk is bounded by the real byte count.
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        return fail("not a RIFF/WAVE file");
    }
    int channels = 0, rate = 0, bits = 0;
    bool isFloat = false, haveFormat = false;
    std::string_view data;
    bool haveData = false;
    // The condition guarantees the 8 bytes of a chunk header before they are read; fewer bytes
    // left at the end are ignored. Chunks other than format and data are stepped over.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint32_t size = r.u32(at + 4);
        const std::size_t body = at + 8;
        // Compared with the remaining bytes rather than as body + size, which could wrap where
        // size_t is 32 bits. The loop condition ensures that `body` is not past the end.
        if (size > bytes.size() - body) return fail("a chunk runs past the end of the file");
        if (id == "fmt ") {
            // The fields read below end at byte 16, the two-byte sample size at offset 14 being
            // the last.
            if (size < 16) return fail("the format chunk is too short");
            std::uint16_t format = r.u16(body);
            channels = r.u16(body + 2);
            rate = static_cast<int>(r.u32(body + 4));
            bits = r.u16(body + 14);
            // An extensible header keeps the actual format code at offset 24, hence the 26 bytes.
            // A shorter one keeps 0xFFFE and is refused by the test that follows.
            if (format == 0xFFFE && size >= 26) format = r.u16(body + 24);  // extensible
            if (format == 3) isFloat = true;
            else if (format != 1) return fail("only PCM and 32-bit float WAV files are read");
            haveFormat = true;
        } else if (id == "data") {
            // Only a view is kept. Decoding waits until the walk is over, so the data chunk may
            // come before the format chunk.
            data = bytes.substr(body, size);
            haveData = true;
        }
        // A chunk of 5 bytes takes 8 + 5 + 1 = 14. The padding may carry `at` one past the end,
        // which the loop condition handles.
        at = body + size + (size & 1u);  // chunks are padded to even sizes
    }
    if (!haveFormat || !haveData) return fail("the file lacks its format or data chunk");
    if (channels != 1 && channels != 2) return fail("only mono and stereo WAV files are read");
    // A stored rate above the int range has become negative by now and is refused here as well.
    if (rate < kMinFrequency || rate > kMaxFrequency) return fail("the sample rate is out of range");
    // Besides choosing the decoder, this makes the stride below a whole number of bytes from 1 to
    // 4, never 0.
    if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        return fail("the sample size is not one this reads (8, 16, 24, 32 bits, or 32-bit float)");
    }
    const std::size_t stride = static_cast<std::size_t>(bits / 8);
    // Rounds down, dropping an unfinished last frame: 10 bytes of 16-bit stereo give 2 frames of 4
    // bytes. The sample count is thus whole frames, as the constructor demands. An empty data
    // chunk gives an empty clip, not a failure.
    const std::size_t frames = data.size() / (stride * static_cast<std::size_t>(channels));
    std::vector<float> s(frames * static_cast<std::size_t>(channels));
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = pcmSample(p + i * stride, bits, isFloat);
    return std::make_shared<AudioClip>(std::move(name), channels, rate, std::move(s));
}

std::shared_ptr<AudioClip> AudioClip::fromJson(std::string name, std::string_view text,
                                               const AssetRegistry* assets, std::string* error) {
    using Json = nlohmann::json;
    auto fail = [&](const std::string& why) -> std::shared_ptr<AudioClip> {
        if (error) *error = why;
        return nullptr;
    };
    Json j;
    try {
        j = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        return fail(std::string("invalid JSON: ") + e.what());
    }
    if (!j.is_object()) return fail("a clip file must hold an object");
    // A missing key gives the fallback; a value of the wrong type also clears `ok`. Nothing here
    // sets `ok` back to true, so several reads can share one check afterwards.
    auto number = [&](const char* key, double fallback, bool& ok) -> double {
        if (!j.contains(key)) return fallback;
        if (!j[key].is_number()) {
            ok = false;
            return fallback;
        }
        return j[key].get<double>();
    };
    // A WAV reference is handled completely in this branch. Generator keys beside it are refused
    // instead of being silently ignored.
    if (j.contains("wav")) {
        for (const auto& item : j.items()) {
            if (item.key() != "wav" && item.key() != "comment") {
                return fail("has the unknown key " + quote(item.key()) + " beside 'wav'");
            }
        }
        if (!j["wav"].is_string()) return fail("'wav' must name a WAV file in the clips folder");
        const std::string wav = j["wav"].get<std::string>();
        const Content content = assets ? assets->content() : Content();
        const auto file = content.resolve("clips", wav, ".wav");
        if (!file) return fail("the WAV file " + quote("clips/" + wav + ".wav") + " is missing");
        const auto bytes = Content::readText(*file);
        if (!bytes) return fail("the WAV file " + quote("clips/" + wav + ".wav") + " cannot be read");
        std::string why;
        // The name can be moved here, since the messages below use the WAV name and not the
        // clip's.
        auto clip = fromWav(std::move(name), *bytes, &why);
        if (!clip) return fail("the WAV file " + quote("clips/" + wav + ".wav") + ": " + why);
        return clip;
    }
    // One list serves all generators: a misspelt key is refused, but a known key the chosen
    // generator does not use, such as "decay" for a tone, is accepted without effect.
    static constexpr std::string_view kKeys[] = {"generator", "frequency", "from", "to",
                                                 "seconds", "amplitude", "decay", "seed",
                                                 "sampleRate", "comment"};
    for (const auto& item : j.items()) {
        if (std::find(std::begin(kKeys), std::end(kKeys), item.key()) == std::end(kKeys)) {
            return fail("has the unknown key " + quote(item.key()));
        }
    }
    if (!j.contains("generator") || !j["generator"].is_string()) {
        return fail("needs 'generator' (tone, noise or chirp) or 'wav'");
    }
    const std::string generator = j["generator"].get<std::string>();
    bool ok = true;
    // The fallback of 0 is below the allowed range, so a recipe without "seconds" is refused by
    // the generator: the key is in effect required.
    const auto seconds = static_cast<float>(number("seconds", 0.0, ok));
    const auto amplitude = static_cast<float>(number("amplitude", 0.5, ok));
    // Clamped before the cast so that an absurd value is refused, not undefined.
    const auto rate =
        static_cast<int>(std::clamp(number("sampleRate", kDefaultFrequency, ok), 0.0, 1.0e7));
    // Covers the values common to all generators; those read in the branches below are checked
    // after them.
    if (!ok) return fail("its values must be numbers");
    std::shared_ptr<AudioClip> clip;
    const char* why = nullptr;
    if (generator == "tone") {
        clip = makeTone(name, static_cast<float>(number("frequency", 440.0, ok)), seconds,
                        amplitude, rate, why);
    } else if (generator == "noise") {
        // Clamped to the 32-bit range before the cast below. A negative seed becomes 0, which the
        // generator treats as 1, and a fraction is cut off.
        const double seed = number("seed", 1.0, ok);
        clip = makeNoise(name, seconds, amplitude, static_cast<float>(number("decay", 30.0, ok)),
                         static_cast<std::uint32_t>(std::clamp(seed, 0.0, 4294967295.0)), rate,
                         why);
    } else if (generator == "chirp") {
        clip = makeChirp(name, static_cast<float>(number("from", 880.0, ok)),
                         static_cast<float>(number("to", 220.0, ok)), seconds, amplitude, rate,
                         why);
    } else {
        return fail("has the unknown generator " + quote(generator) + " (tone, noise or chirp)");
    }
    // A value of the wrong type was replaced by its fallback, so a clip may exist by now; it is
    // discarded here. Testing this before the null clip makes the message name the type problem
    // first.
    if (!ok) return fail("its values must be numbers");
    if (!clip) return fail(why ? why : "its values are out of range");
    return clip;
}

// The loader keeps a reference to the registry for resolving WAV names, so the registry must still
// exist whenever the loader runs. Failures leave it as exceptions, not as null clips.
void registerAudioAssets(AssetRegistry& assets) {
    assets.addLoader<AudioClip>(
        "audioClip", "clips", ".json", [&assets](const AssetSource& source) {
            const auto text = Content::readText(source.file);
            if (!text) throw std::runtime_error("the file cannot be read");
            std::string why;
            auto clip = AudioClip::fromJson(std::string(source.name), *text, &assets, &why);
            // The registry reports this with the file name.
            if (!clip) throw std::runtime_error(why);
            return clip;
        });
}

}  // namespace lurk::engine
