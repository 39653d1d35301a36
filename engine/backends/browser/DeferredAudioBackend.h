#pragma once
// The page's sound, put off twice.
//
// The output opens after the first frame: making the browser's audio output holds the page's
// thread for a tenth of a second or so, which the first frame would otherwise wait for. The host
// calls openOutput() once the first frame is on screen; an effect asked for before then opens it
// at once, and a hidden tab opens it only when shown again.
//
// Music may arrive after the game asked for it: the page fetches the music file in the
// background (it is large, and the child can play without it), so a piece asked for before its
// file is here, or before the output is open, is kept and started from the beginning once both
// are, paused if the game paused it meanwhile. Until then the music counts as playing.
// Everything else goes straight to the output. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"

namespace engine {

class DeferredAudioBackend final : public AudioBackend {
 public:
  // Makes the output; never null (a silent stand-in when the browser gives the page no sound).
  using Opener = std::function<std::unique_ptr<AudioBackend>()>;
  explicit DeferredAudioBackend(Opener open);

  // The output's, or before it is open the one it is made to be.
  const char* name() const override { return output_ ? output_->name() : "sdl-mixer"; }
  bool playMusic(const std::string& path, bool loop) override;
  void stopMusic(bool releaseData) override;
  void pauseMusic() override;
  void resumeMusic() override;
  void setMusicVolume(float volume) override;
  bool isMusicSounding() const override { return waiting_ || (output_ && output_->isMusicSounding()); }
  bool playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
  void stopAllEffects() override;
  void suspend() override;
  void resume() override;

  // Opens the output (once; not while suspended) and starts music kept for it.
  void openOutput();
  // Starts the waiting piece when its file has arrived; the host calls it every frame.
  void startArrived();

 private:
  Opener open_;
  std::unique_ptr<AudioBackend> output_;
  bool openWanted_ = false;  // openOutput() came while suspended
  bool suspended_ = false;
  bool volumeSet_ = false;
  float volume_ = 1;
  bool waiting_ = false;
  std::string name_;  // as the game asked for it
  bool loop_ = false;
  bool paused_ = false;
};

}  // namespace engine
