#pragma once
// Background music and sound effects (MP3 files). Paths are full paths as the file utilities
// resolve them. A real backend plays through SDL2_mixer; the headless one opens no device but
// still decodes every file, so a missing or broken sound shows up, and journals every call.
// Main thread only.
#include <string>

namespace engine {

class AudioEngine {
 public:
  static AudioEngine& instance();

  void playMusic(const std::string& path, bool loop);
  // releaseData false keeps the decoded music for a later play.
  void stopMusic(bool releaseData = false);
  void pauseMusic();
  void resumeMusic();
  void setMusicVolume(float volume);  // 0..1, clamped
  float musicVolume() const;
  bool isMusicPlaying() const;

  // Returns the effect's id (never 0 when it plays; 0 when the file cannot be played).
  unsigned playEffect(const std::string& path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                      float gain = 1.0f);
  void stopAllEffects();
};

}  // namespace engine
