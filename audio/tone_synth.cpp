#include "audio/tone_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace szamolas {

namespace {

constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
// Long enough that a sound starting or stopping does not click, short enough
// that even the shortest tones keep their attack.
constexpr double kRampSeconds = 0.0015;

// The correction that rounds off a square wave's step where it falls within
// one sample, so that the edges do not alias into a rough, inharmonic buzz.
// t is the position in the period, dt the period's share of one sample.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

ToneSynth::ToneSynth(int sampleRate) : rate_(sampleRate), timeline_(sampleRate) {
    if (sampleRate < kMinRate || sampleRate > kMaxRate) {
        throw std::invalid_argument("sample rate out of range");
    }
    const auto rampLength = static_cast<std::size_t>(std::lround(kRampSeconds * sampleRate));
    ramp_.resize(std::max<std::size_t>(rampLength, 1));
    for (std::size_t k = 0; k < ramp_.size(); ++k) {
        const double x = (static_cast<double>(k) + 0.5) / static_cast<double>(ramp_.size());
        ramp_[k] = 0.5 - 0.5 * std::cos(std::numbers::pi * x);
    }
    held_.reserve(ramp_.size());
}

void ToneSynth::append(int hz, double seconds, std::vector<std::int16_t>& out) {
    if (!std::isfinite(seconds) || seconds < 0) return;
    appendSamples(hz, timeline_.take(std::min(seconds, kMaxSeconds)), out);
}

void ToneSynth::appendSamples(int hz, std::size_t count, std::vector<std::int16_t>& out) {
    if (!audible(hz)) {
        releaseHeld(out);
        out.insert(out.end(), count, 0);
        return;
    }
    if (count == 0) return;
    if (held_.empty()) {
        // Sound begins after silence: start on a fresh period and fade in.
        phase_ = 0;
        sinceOnset_ = 0;
    }
    const double increment = static_cast<double>(hz) / rate_;
    // The phase runs on from the previous tone, so equal pitches in a row are
    // one unbroken sound and a change of pitch has no step in it.
    for (std::size_t i = 0; i < count; ++i) held_.push_back(nextSample(increment));
    const std::size_t keep = std::min(held_.size(), ramp_.size());
    const auto firstKept = held_.end() - static_cast<std::ptrdiff_t>(keep);
    out.insert(out.end(), held_.begin(), firstKept);
    held_.erase(held_.begin(), firstKept);
}

void ToneSynth::finish(std::vector<std::int16_t>& out) {
    releaseHeld(out);
}

void ToneSynth::reset() {
    timeline_.reset();
    phase_ = 0;
    sinceOnset_ = 0;
    held_.clear();
}

std::int16_t ToneSynth::nextSample(double increment) {
    double value = phase_ < 0.5 ? 1.0 : -1.0;
    value += polyBlep(phase_, increment) - polyBlep(std::fmod(phase_ + 0.5, 1.0), increment);
    if (sinceOnset_ < ramp_.size()) value *= ramp_[sinceOnset_++];
    phase_ += increment;
    if (phase_ >= 1.0) phase_ -= 1.0;
    // |value| <= 1, so the product fits the sample type.
    return static_cast<std::int16_t>(std::lround(value * kAmplitude));
}

void ToneSynth::releaseHeld(std::vector<std::int16_t>& out) {
    // The held end fades out along the ramp read backwards, reaching silence
    // at its last sample; a sound shorter than the ramp only loses its top.
    const std::size_t n = held_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double gain = ramp_[n - 1 - i];
        out.push_back(static_cast<std::int16_t>(std::lround(held_[i] * gain)));
    }
    held_.clear();
}

}  // namespace szamolas
