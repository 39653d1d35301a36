/*
 * Stands between the game and an output made later by open_, remembering what is needed to catch
 * up: the volume, one waiting piece and whether it is paused. playMusic either passes a piece on
 * or keeps it; openOutput and startArrived both try to start the kept one, so whichever condition
 * is met last sets it going.
 */
#include "engine/backends/browser/DeferredAudioBackend.h"

#include "engine/files/FileSystem.h"

extern "C" int web_asset_on_its_way(const char* name);

namespace engine {

DeferredAudioBackend::DeferredAudioBackend(Opener open) : open_(std::move(open)) {}

void DeferredAudioBackend::openOutput() {
  if (output_) return;
  if (suspended_) {
    openWanted_ = true;
    return;
  }
  output_ = open_();
  // Set before startArrived, so a kept piece begins at the volume the game chose.
  if (volumeSet_) output_->setMusicVolume(volume_);
  startArrived();
}

bool DeferredAudioBackend::playMusic(const std::string& path, bool loop) {
  waiting_ = false;
  if (!output_ || web_asset_on_its_way(path.c_str())) {
    // The earlier piece must not play on while its successor is awaited.
    if (output_) output_->stopMusic(false);
    waiting_ = true;
    name_ = path;
    loop_ = loop;
    paused_ = false;
    return true;
  }
  // Here already: by the name the game's search paths find, or a full path.
  const std::string found = FileSystem::instance().fullPath(path);
  return output_->playMusic(found.empty() ? path : found, loop);
}

void DeferredAudioBackend::stopMusic(bool releaseData) {
  waiting_ = false;
  if (output_) output_->stopMusic(releaseData);
}

void DeferredAudioBackend::pauseMusic() {
  if (waiting_) paused_ = true;
  if (output_) output_->pauseMusic();
}

void DeferredAudioBackend::resumeMusic() {
  if (waiting_) paused_ = false;
  if (output_) output_->resumeMusic();
}

void DeferredAudioBackend::setMusicVolume(float volume) {
  volumeSet_ = true;
  volume_ = volume;
  if (output_) output_->setMusicVolume(volume);
}

bool DeferredAudioBackend::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) {
  // An effect is heard now or never: the output opens for it.
  if (!output_) {
    // Cleared first: otherwise openOutput would only note the wish, and the call below would go
    // through a null output_.
    suspended_ = false;
    openOutput();
  }
  return output_->playEffect(path, loop, pitch, pan, gain);
}

void DeferredAudioBackend::stopAllEffects() {
  if (output_) output_->stopAllEffects();
}

void DeferredAudioBackend::suspend() {
  if (output_) {
    output_->suspend();
  } else {
    suspended_ = true;
  }
}

void DeferredAudioBackend::resume() {
  if (output_) {
    output_->resume();
    return;
  }
  suspended_ = false;
  if (openWanted_) {
    openWanted_ = false;
    openOutput();
  }
}

void DeferredAudioBackend::startArrived() {
  if (!waiting_ || !output_ || web_asset_on_its_way(name_.c_str())) return;
  // Cleared before the attempt, so a piece that fails to play is not tried again every frame.
  waiting_ = false;
  // The game asked with the name its search paths find, or with a full path.
  const std::string path = FileSystem::instance().fullPath(name_);
  if (!output_->playMusic(path.empty() ? name_ : path, loop_)) return;
  if (paused_) output_->pauseMusic();
}

}  // namespace engine
