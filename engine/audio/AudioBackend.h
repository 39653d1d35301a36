#pragma once
// What AudioEngine needs of a sound output. One real implementation plays through SDL2_mixer,
// one headless implementation only decodes; AudioEngine keeps the flags, ids and journal.
// Main thread only.
#include <string>

namespace engine {

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // "sdl-mixer", "headless": for the state dump.
  virtual const char* name() const = 0;

  // Starts `path` from its beginning, replacing any music. False, with one log line under
  // "audio" naming the file, when it cannot be loaded or decoded.
  virtual bool playMusic(const std::string& path, bool loop) = 0;
  // releaseData false keeps the loaded music, so playing the same file again is cheap.
  virtual void stopMusic(bool releaseData) = 0;
  virtual void pauseMusic() = 0;
  virtual void resumeMusic() = 0;
  virtual void setMusicVolume(float volume) = 0;  // 0..1, already clamped
  // False once music that was started has ended by itself (a piece played without looping).
  virtual bool isMusicSounding() const = 0;

  // Plays `path` as an effect; pan -1 (left) .. 1 (right), gain 0..1 (both clamped); a backend
  // that cannot change pitch ignores it. False, with one log line for each file that fails,
  // when the file cannot be loaded or decoded.
  virtual bool playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) = 0;
  virtual void stopAllEffects() = 0;

  // While the app is in the background: the output may close so that nothing runs to feed it.
  // The music keeps its file, place, volume and pause for resume(); effects that were sounding
  // are stopped. A call that would sound in between resumes the output first.
  virtual void suspend() {}
  virtual void resume() {}
};

}  // namespace engine
