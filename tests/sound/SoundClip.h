#pragma once
// A sound file decoded by the game's own audio stack (SDL2_mixer), as float samples, with the
// measures the sound checks need. Requires an open mixer (Mix_OpenAudio) for load().
#include <optional>
#include <string>
#include <vector>

namespace soundtest {

class SoundClip {
 public:
  // Decodes `path` into the mixer's output format; nullopt (and one log line) when SDL2_mixer
  // cannot read it or the output format is not 16-bit.
  static std::optional<SoundClip> load(const std::string& path);

  int rate() const { return rate_; }
  int channels() const { return channels_; }
  std::size_t frames() const { return samples_.size() / static_cast<std::size_t>(channels_); }
  double seconds() const { return static_cast<double>(frames()) / rate_; }
  // Interleaved, -1..1.
  const std::vector<float>& samples() const { return samples_; }
  float sample(std::size_t frame, int channel) const;

  // Loudness of the voiced part in dB full scale: the K-weighted mean square over the 50 ms
  // windows (10 ms apart) within 20 dB of the loudest one; the generator levels by the same rule.
  double voicedLoudnessDb() const;
  double peakDb() const;
  // Seconds before the word begins: the first 10 ms frame within 30 dB of the loudest frame,
  // moved back over the unbroken ramp of frames within 45 dB that leads up to it (a soft "f" or
  // "h"), so that a faint breath or click before a silent closure does not count as the start.
  // And seconds after the last frame within 40 dB of the loudest (the release of a final
  // consonant still counts as sound).
  double leadingSilenceSeconds() const;
  double trailingSilenceSeconds() const;

 private:
  SoundClip(std::vector<float> samples, int rate, int channels);
  std::vector<float> mono() const;
  // RMS of each whole 10 ms frame.
  std::vector<double> frameLevels() const;

  std::vector<float> samples_;
  int rate_ = 0;
  int channels_ = 1;
};

}  // namespace soundtest
