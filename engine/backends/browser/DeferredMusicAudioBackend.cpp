#include "engine/backends/browser/DeferredMusicAudioBackend.h"

#include "engine/files/FileSystem.h"

extern "C" int web_asset_on_its_way(const char* name);

namespace web {

DeferredMusicAudioBackend::DeferredMusicAudioBackend(std::unique_ptr<engine::AudioBackend> output)
    : output_(std::move(output)) {}

bool DeferredMusicAudioBackend::playMusic(const std::string& path, bool loop) {
  waiting_ = false;
  if (web_asset_on_its_way(path.c_str())) {
    output_->stopMusic(false);
    waiting_ = true;
    name_ = path;
    loop_ = loop;
    paused_ = false;
    return true;
  }
  // Here already: by the name the game's search paths find, or a full path.
  const std::string found = engine::FileSystem::instance().fullPath(path);
  return output_->playMusic(found.empty() ? path : found, loop);
}

void DeferredMusicAudioBackend::stopMusic(bool releaseData) {
  waiting_ = false;
  output_->stopMusic(releaseData);
}

void DeferredMusicAudioBackend::pauseMusic() {
  if (waiting_) paused_ = true;
  output_->pauseMusic();
}

void DeferredMusicAudioBackend::resumeMusic() {
  if (waiting_) paused_ = false;
  output_->resumeMusic();
}

void DeferredMusicAudioBackend::startArrived() {
  if (!waiting_ || web_asset_on_its_way(name_.c_str())) return;
  waiting_ = false;
  // The game asked with the name its search paths find, or with a full path.
  const std::string path = engine::FileSystem::instance().fullPath(name_);
  if (!output_->playMusic(path.empty() ? name_ : path, loop_)) return;
  if (paused_) output_->pauseMusic();
}

}  // namespace web
