/*
 * Decodes a sound file through the open mixer into interleaved floats and measures its loudness,
 * its peak and the silence at either end. load() is the way in, since the constructor is private,
 * and the measures then only read the samples. Loudness and silence work on a mono mix cut into
 * short windows, and judge each window against the clip's own loudest one, so they do not depend
 * on how loud the clip is overall. Decibel results use -200 where there is nothing to measure.
 */
#include "tests/sound/SoundClip.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace soundtest {
namespace {

// Coefficients of one second-order filter section, already divided by a0, which is why a0 has no
// field.
struct Biquad {
  double b0, b1, b2, a1, a2;
};

// Filters in place, starting from zero history as if silence came before the clip. The input must
// be saved in x1 before v is overwritten, because later outputs need the unfiltered values.
void filter(std::vector<double>& x, const Biquad& f) {
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (double& v : x) {
    const double y = f.b0 * v + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    v = y;
  }
}

// The broadcast loudness weighting, designed for any rate with the bilinear transform (the
// constants are those of the 48 kHz reference filters).
void kWeight(std::vector<double>& x, int rate) {
  // The first stage is a high shelf: gain 1 at the lowest frequencies, rising to vh, about 1.58 or
  // 4 dB, at the highest.
  const double pi = std::numbers::pi;
  double k = std::tan(pi * 1681.974450955533 / rate);
  const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  double q = 0.7071752369554196;
  double a0 = 1 + k / q + k * k;
  filter(x, {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0});
  // The second stage is a high-pass. Its numerator 1, -2, 1 sums to zero, so a constant offset
  // adds nothing to the loudness once the filter has settled.
  k = std::tan(pi * 38.13547087602444 / rate);
  q = 0.5003270373238773;
  a0 = 1 + k / q + k * k;
  filter(x, {1 / a0, -2 / a0, 1 / a0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0});
}

}  // namespace

SoundClip::SoundClip(std::vector<float> samples, int rate, int channels)
    : samples_(std::move(samples)), rate_(rate), channels_(channels) {}

std::optional<SoundClip> SoundClip::load(const std::string& path) {
  int rate = 0;
  int channels = 0;
  Uint16 format = 0;
  // Mix_LoadWAV converts to the mixer's output format, so rate and channels must come from this
  // query and not from the file.
  if (Mix_QuerySpec(&rate, &format, &channels) == 0 || format != AUDIO_S16SYS) {
    std::fprintf(stderr, "[sound] mixer not open as 16-bit output, cannot decode %s\n", path.c_str());
    return std::nullopt;
  }
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  if (chunk == nullptr) {
    std::fprintf(stderr, "[sound] cannot decode %s: %s\n", path.c_str(), Mix_GetError());
    return std::nullopt;
  }
  // alen counts bytes and each value takes two, so a stereo frame is four bytes. The vector holds
  // the values of all channels.
  std::vector<float> samples(chunk->alen / sizeof(std::int16_t));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::int16_t value = 0;
    std::memcpy(&value, chunk->abuf + i * sizeof(value), sizeof(value));
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
    samples[i] = static_cast<float>(value) / 32768.0f;
  }
  Mix_FreeChunk(chunk);
  return SoundClip(std::move(samples), rate, channels);
}

// There is no bounds check: frame must be below frames() and channel below channels().
float SoundClip::sample(std::size_t frame, int channel) const {
  return samples_[frame * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(channel)];
}

std::vector<float> SoundClip::mono() const {
  std::vector<float> out(frames());
  for (std::size_t f = 0; f < out.size(); ++f) {
    float sum = 0;
    for (int c = 0; c < channels_; ++c) sum += sample(f, c);
    out[f] = sum / static_cast<float>(channels_);
  }
  return out;
}

double SoundClip::voicedLoudnessDb() const {
  const std::vector<float> m = mono();
  std::vector<double> x(m.begin(), m.end());
  kWeight(x, rate_);
  // 50 ms windows every 10 ms: overlapping, so a short word's measure does not hang on where
  // the window grid falls.
  const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(0.05 * rate_));
  const std::size_t hop = std::max<std::size_t>(1, static_cast<std::size_t>(0.01 * rate_));
  // running[i] is the energy of the first i samples, so each overlapping window costs one
  // subtraction instead of a fresh sum.
  std::vector<double> running(x.size() + 1, 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) running[i + 1] = running[i] + x[i] * x[i];
  std::vector<double> energies;
  // At 44100 Hz a window is 2205 samples and the hop 441, so one second gives 96 windows. A clip
  // shorter than one window gives none.
  for (std::size_t i = 0; i + n <= x.size(); i += hop) energies.push_back((running[i + n] - running[i]) / static_cast<double>(n));
  if (energies.empty()) return -200.0;
  const double loudest = *std::max_element(energies.begin(), energies.end());
  if (loudest <= 0) return -200.0;
  const double gate = loudest * std::pow(10.0, -2.0);  // 20 dB under the loudest window
  double sum = 0;
  int count = 0;
  for (double e : energies) {
    // The loudest window passes its own gate, so count is at least 1. Pauses fall below the gate
    // and do not pull the average down.
    if (e >= gate) {
      sum += e;
      ++count;
    }
  }
  return 10.0 * std::log10(sum / count);
}

// Samples after the last whole frame are dropped. The silence measures divide frame counts by 100,
// which is exact when the rate is a multiple of 100.
std::vector<double> SoundClip::frameLevels() const {
  const std::vector<float> m = mono();
  const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(rate_ / 100));
  std::vector<double> rms;
  for (std::size_t i = 0; i + n <= m.size(); i += n) {
    double sum = 0;
    for (std::size_t j = i; j < i + n; ++j) sum += static_cast<double>(m[j]) * m[j];
    rms.push_back(std::sqrt(sum / static_cast<double>(n)));
  }
  return rms;
}

double SoundClip::leadingSilenceSeconds() const {
  const std::vector<double> rms = frameLevels();
  if (rms.empty()) return 0.0;
  const double top = *std::max_element(rms.begin(), rms.end());
  const double onset = top * std::pow(10.0, -30.0 / 20.0);
  const double ramp = top * std::pow(10.0, -45.0 / 20.0);
  // With levels 0.001, 0.01, 0.02, 0.5, 1.0 the onset threshold is about 0.032 and the ramp about
  // 0.0056: the search stops at frame 3, then steps back to frame 1, giving 0.01 s.
  std::size_t first = 0;
  while (first < rms.size() && rms[first] < onset) ++first;
  while (first > 0 && rms[first - 1] >= ramp) --first;
  return static_cast<double>(first) / 100.0;
}

double SoundClip::trailingSilenceSeconds() const {
  const std::vector<double> rms = frameLevels();
  if (rms.empty()) return 0.0;
  const double gate = *std::max_element(rms.begin(), rms.end()) * std::pow(10.0, -40.0 / 20.0);
  // Searching from the end, the distance to the first hit is the number of quiet frames after it:
  // seven give 0.07 s. The loudest frame always qualifies, so the search cannot run off the end.
  const auto last = std::find_if(rms.rbegin(), rms.rend(), [&](double r) { return r >= gate; });
  return static_cast<double>(last - rms.rbegin()) / 100.0;
}

double SoundClip::peakDb() const {
  // Takes every channel's own samples rather than the mono mix, where opposite channels would
  // cancel and hide a peak.
  float top = 0;
  for (float s : samples_) top = std::max(top, std::fabs(s));
  return top > 0 ? 20.0 * std::log10(top) : -200.0;
}

}  // namespace soundtest
