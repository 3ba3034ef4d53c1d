#include "platform/audio/Mixer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vezu {

Mixer::Mixer(int rate)
    : rate_(rate),
      release_coef_(1.0f - std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(rate)))),
      look_ahead_(std::clamp<std::size_t>(
          static_cast<std::size_t>(std::lround(kLookAheadSeconds * static_cast<float>(rate))), 1,
          kMaxLookAhead)) {
    reset_limiter();
}

void Mixer::reset_limiter() {
    limited_ = 0;
    minima_first_ = minima_count_ = 0;
    gain_ = 1.0f;
    sloped_recent_.fill(1.0f);
    sloped_sum_ = static_cast<double>(look_ahead_);
    delay_.fill(0.0f);
    ring_at_ = 0;
}

int Mixer::voice_count() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

bool Mixer::plays(const Sound* sound) const {
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& v) { return v.active && v.sound == sound; });
}

void Mixer::reset() {
    for (Voice& v : voices_)
        v.active = false;
    reset_limiter();
    duck_ = 1.0f;
}

Mixer::Voice* Mixer::find(std::uint32_t id) {
    for (Voice& v : voices_)
        if (v.active && v.id == id) return &v;
    return nullptr;
}

// A free voice, else the oldest one-shot gives its place: a new blow matters more than the tail
// of an old one, and loops (music, ambience) are never cut.
Mixer::Voice* Mixer::free_slot() {
    Voice* oldest = nullptr;
    for (Voice& v : voices_) {
        if (!v.active) return &v;
        if (!v.sound->loop && (oldest == nullptr || v.started < oldest->started)) oldest = &v;
    }
    return oldest;
}

void Mixer::fade(Voice& voice, float seconds) {
    const std::size_t frames = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::max(seconds, kShortestFade) * static_cast<float>(rate_)));
    // A fade under way is never lengthened by a later, slower stop.
    if (voice.fading && voice.fade_left <= frames) return;
    voice.fading = true;
    voice.fade_left = frames;
    voice.fade_step = voice.fade_gain / static_cast<float>(frames);
}

void Mixer::apply(const MixCommand& c) {
    switch (c.op) {
        case MixCommand::Op::play: {
            if (c.sound == nullptr || c.sound->frames() == 0) return;
            Voice* v = free_slot();
            if (v == nullptr) return;
            *v = Voice{};
            v->active = true;
            v->id = c.voice;
            v->started = ++plays_;
            v->sound = c.sound;
            v->volume = c.volume;
            v->attached = c.attached;
            v->position = c.position;
            spatial_gains(*v, v->left, v->right);
            return;
        }
        case MixCommand::Op::stop:
            for (Voice& v : voices_)
                if (v.active && v.sound == c.sound) fade(v, c.fade);
            return;
        case MixCommand::Op::stop_all:
            for (Voice& v : voices_)
                if (v.active) fade(v, c.fade);
            return;
        case MixCommand::Op::drop:
            if (Voice* v = find(c.voice)) fade(*v, c.fade);
            return;
        case MixCommand::Op::position:
            if (Voice* v = find(c.voice)) v->position = c.position;
            return;
        case MixCommand::Op::listener:
            listener_position_ = c.position;
            listener_rotation_ = c.rotation;
            return;
        case MixCommand::Op::bus_volume:
            if (static_cast<std::size_t>(c.bus) < kSoundBuses)
                bus_volume_[static_cast<std::size_t>(c.bus)] =
                    std::isfinite(c.volume) ? std::clamp(c.volume, 0.0f, 1.0f) : 1.0f;
            return;
    }
}

// Music and ambience give way to a cue that ducks them; that cue itself is not ducked.
bool Mixer::ducked(const Voice& voice) {
    return voice.sound->loop && voice.sound->duck >= 1.0f;
}

float Mixer::duck_target() const {
    float level = 1.0f;
    for (const Voice& v : voices_)
        if (v.active) level = std::min(level, v.sound->duck);
    return level;
}

void Mixer::spatial_gains(const Voice& voice, float& left, float& right) const {
    // Equal power: a voice in the middle sounds as loud as one at either side.
    constexpr float kQuarterPi = std::numbers::pi_v<float> / 4.0f;
    // The gains glide across a buffer, so a volume moved in the options never clicks.
    const float bus = bus_volume_[static_cast<std::size_t>(voice.sound->bus) % kSoundBuses];
    if (!voice.attached) {
        left = right = voice.volume * bus * std::cos(kQuarterPi) * (ducked(voice) ? duck_ : 1.0f);
        return;
    }
    const glm::vec3 local = glm::inverse(listener_rotation_) * (voice.position - listener_position_);
    const float distance = glm::length(local);
    const float attenuation = kFullVolumeDistance / std::max(distance, kFullVolumeDistance);
    // +X is the listener's right.
    const float side = distance > 1e-4f ? std::clamp(local.x / distance, -1.0f, 1.0f) : 0.0f;
    const float angle = (side + 1.0f) * kQuarterPi;
    float gain = std::isfinite(attenuation) ? voice.volume * bus * attenuation : 0.0f;
    if (ducked(voice)) gain *= duck_;
    left = gain * std::cos(angle);
    right = gain * std::sin(angle);
}

void Mixer::mix_voice(Voice& v, float* out, std::size_t frames) {
    float target_left = 0.0f, target_right = 0.0f;
    spatial_gains(v, target_left, target_right);
    // Gains glide across the buffer, so a moving voice does not crackle.
    const float step_left = (target_left - v.left) / static_cast<float>(frames);
    const float step_right = (target_right - v.right) / static_cast<float>(frames);
    float left = v.left, right = v.right;
    const Sound& s = *v.sound;
    const std::size_t length = s.frames();
    const float* data = s.samples.data();
    const bool stereo = s.channels == 2;
    for (std::size_t i = 0; i < frames; ++i) {
        left += step_left;
        right += step_right;
        float a, b;
        if (stereo) {
            a = data[2 * v.at];
            b = data[2 * v.at + 1];
            // A recording placed in the world is heard from one point.
            if (v.attached) a = b = 0.5f * (a + b);
        } else {
            a = b = data[v.at];
        }
        const float g = v.fade_gain;
        out[2 * i] += a * left * g;
        out[2 * i + 1] += b * right * g;
        if (++v.at == length) {
            if (!s.loop) {
                v.active = false;
                return;
            }
            v.at = 0;
        }
        if (v.fading) {
            v.fade_gain -= v.fade_step;
            if (--v.fade_left == 0 || v.fade_gain <= 0.0f) {
                v.active = false;
                return;
            }
        }
    }
    v.left = target_left;
    v.right = target_right;
}

void Mixer::mix(float* out, std::size_t frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    if (frames == 0) return;
    duck_ += (duck_target() - duck_) * kDuckGlide;
    for (Voice& v : voices_)
        if (v.active) mix_voice(v, out, frames);
    limit(out, frames);
}

void Mixer::limit(float* out, std::size_t frames) {
    // Indices wrap by a mask: a division per frame cost more than the rest of the limiter.
    constexpr std::size_t kWrap = kMinimaSlots - 1;
    const std::size_t span = look_ahead_;
    const double per_frame = 1.0 / static_cast<double>(span);
    // The state in locals: the output could alias the members, which would keep every one of them
    // in memory across the loop.
    std::size_t first = minima_first_, count = minima_count_, at = ring_at_;
    std::uint64_t now = limited_;
    double sum = sloped_sum_;
    float gain = gain_;
    for (std::size_t i = 0; i < 2 * frames; i += 2, ++now) {
        float l = out[i] * kMasterGain, r = out[i + 1] * kMasterGain;
        if (!std::isfinite(l)) l = 0.0f;
        if (!std::isfinite(r)) r = 0.0f;
        const float peak = std::max(std::abs(l), std::abs(r));
        const float wanted = peak > kCeiling ? kCeiling / peak : 1.0f;

        // The smallest gain wanted by this frame and the `span` before it.
        while (count > 0 && minima_gain_[(first + count - 1) & kWrap] >= wanted)
            --count;
        const std::size_t last = (first + count) & kWrap;
        minima_gain_[last] = wanted;
        minima_at_[last] = now;
        ++count;
        if (minima_at_[first] + span < now) {
            first = (first + 1) & kWrap;
            --count;
        }
        // Averaged over the look-ahead, the gain slopes down into a peak instead of jumping; every
        // minimum averaged is at most what the frame leaving the delay line wants.
        const float minimum = minima_gain_[first];
        sum += static_cast<double>(minimum) - static_cast<double>(sloped_recent_[at]);
        sloped_recent_[at] = minimum;
        // Recovers slowly once the peaks have passed.
        gain = std::min(static_cast<float>(sum * per_frame), gain + (1.0f - gain) * release_coef_);
        const float delayed_l = delay_[2 * at], delayed_r = delay_[2 * at + 1];
        delay_[2 * at] = l;
        delay_[2 * at + 1] = r;
        at = at + 1 == span ? 0 : at + 1;
        out[i] = delayed_l * gain;
        out[i + 1] = delayed_r * gain;
    }
    minima_first_ = first;
    minima_count_ = count;
    ring_at_ = at;
    limited_ = now;
    sloped_sum_ = sum;
    gain_ = gain;
}

}  // namespace vezu
