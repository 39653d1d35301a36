#pragma once
// Music that arrives after the game asked for it: the page fetches the music file in the
// background (it is large, and the child can play without it), so a piece asked for before
// its file is here is kept, and started from the beginning once the file has arrived, paused
// if the game paused it meanwhile. Until then the music counts as playing. Everything else
// goes straight to the output it wraps. Main thread only.
#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"

namespace web {

class DeferredMusicAudioBackend final : public engine::AudioBackend {
 public:
  explicit DeferredMusicAudioBackend(std::unique_ptr<engine::AudioBackend> output);

  const char* name() const override { return output_->name(); }
  bool playMusic(const std::string& path, bool loop) override;
  void stopMusic(bool releaseData) override;
  void pauseMusic() override;
  void resumeMusic() override;
  void setMusicVolume(float volume) override { output_->setMusicVolume(volume); }
  bool isMusicSounding() const override { return waiting_ || output_->isMusicSounding(); }
  bool playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override {
    return output_->playEffect(path, loop, pitch, pan, gain);
  }
  void stopAllEffects() override { output_->stopAllEffects(); }

  // Starts the waiting piece when its file has arrived; the host calls it every frame.
  void startArrived();

 private:
  std::unique_ptr<engine::AudioBackend> output_;
  bool waiting_ = false;
  std::string name_;  // as the game asked for it
  bool loop_ = false;
  bool paused_ = false;
};

}  // namespace web
