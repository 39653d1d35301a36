#pragma once
// Opens no sound card: each file is loaded once on SDL's dummy audio driver the way a device
// would load it (an effect decoded in full, music opened as a stream, as the real backend
// streams it), so a missing or broken sound fails with one log line naming it exactly as it
// would on a device, and then is forgotten; only the outcome per path is kept. Main thread only.
#include <map>
#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"
#include "engine/backends/sdl/MixerDevice.h"

namespace engine {

class HeadlessAudioBackend final : public AudioBackend {
 public:
  HeadlessAudioBackend();
  ~HeadlessAudioBackend() override;

  const char* name() const override { return "headless"; }
  bool playMusic(const std::string& path, bool loop) override;
  void stopMusic(bool) override {}
  void pauseMusic() override {}
  void resumeMusic() override {}
  void setMusicVolume(float) override {}
  // Headless music never ends by itself.
  bool isMusicSounding() const override { return true; }
  bool playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
  void stopAllEffects() override {}
  // The dummy driver's thread consumes silence as a device would: closed in the background.
  void suspend() override;
  void resume() override;

 private:
  bool decodes(const std::string& path, const char* kind);

  std::unique_ptr<MixerDevice> device_;  // null when even the dummy driver is unavailable
  bool suspended_ = false;
  std::map<std::string, bool> decoded_;
};

}  // namespace engine
