#pragma once
// Plays music and effects through SDL2_mixer on the machine's sound device. Effects are loaded
// once per path and kept until the backend goes; 16 effects sound at once, the oldest making
// way for a new one. Pitch is not supported by the mixer and is ignored. Main thread only.
#include <map>
#include <memory>
#include <string>

#include <SDL_mixer.h>

#include "engine/audio/AudioBackend.h"
#include "engine/backends/sdl/MixerDevice.h"

namespace engine {

class SdlMixerAudioBackend final : public AudioBackend {
 public:
  // Null when no sound device can be opened, with the reason in `whyNot` or, without it, in one
  // log line.
  static std::unique_ptr<SdlMixerAudioBackend> create(std::string* whyNot = nullptr);
  ~SdlMixerAudioBackend() override;

  const char* name() const override { return "sdl-mixer"; }
  bool playMusic(const std::string& path, bool loop) override;
  void stopMusic(bool releaseData) override;
  void pauseMusic() override;
  void resumeMusic() override;
  void setMusicVolume(float volume) override;
  bool isMusicSounding() const override;
  bool playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
  void stopAllEffects() override;
  // Closes the device (SDL's audio thread would otherwise mix silence all the while) and opens
  // it again, the music restarted where it was, paused if it was.
  void suspend() override;
  void resume() override;

 private:
  explicit SdlMixerAudioBackend(std::unique_ptr<MixerDevice> device);
  void releaseMusic();
  // Opens the device again after suspend; false when it cannot (logged).
  bool ensureOpen();

  std::unique_ptr<MixerDevice> device_;  // first member: closed after every chunk is freed
  std::map<std::string, Mix_Chunk*> effects_;  // null for a file that failed, so it logs once
  Mix_Music* music_ = nullptr;
  std::string musicPath_;
  bool musicLoops_ = false;
  int musicVolume_ = MIX_MAX_VOLUME;
  // What suspend() put aside: the music's file, whether it was sounding or paused, its place.
  struct Suspended {
    std::string musicPath;
    bool playing = false, paused = false, loops = false;
    double position = 0;
  };
  bool suspended_ = false;
  Suspended suspendedMusic_;
};

}  // namespace engine
