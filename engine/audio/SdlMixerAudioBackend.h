#pragma once
// Plays music and effects through SDL2_mixer on the machine's sound device. Effects are loaded
// once per path and kept until the backend goes; 16 effects sound at once, the oldest making
// way for a new one. Pitch is not supported by the mixer and is ignored. Main thread only.
#include <map>
#include <memory>
#include <string>

#include <SDL_mixer.h>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/MixerDevice.h"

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

 private:
  explicit SdlMixerAudioBackend(std::unique_ptr<MixerDevice> device);
  void releaseMusic();

  std::unique_ptr<MixerDevice> device_;  // first member: closed after every chunk is freed
  std::map<std::string, Mix_Chunk*> effects_;  // null for a file that failed, so it logs once
  Mix_Music* music_ = nullptr;
  std::string musicPath_;
};

}  // namespace engine
