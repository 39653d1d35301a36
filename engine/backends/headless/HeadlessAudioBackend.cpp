#include "engine/backends/headless/HeadlessAudioBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <string_view>

#include "engine/base/Log.h"

namespace engine {

namespace {
// Mono at a low rate: only whether a file decodes matters, and each decoded sound is freed at once.
std::unique_ptr<MixerDevice> openDummy() { return MixerDevice::open("dummy", 22050, 1); }
}  // namespace

HeadlessAudioBackend::HeadlessAudioBackend() : device_(openDummy()) {}

HeadlessAudioBackend::~HeadlessAudioBackend() = default;

void HeadlessAudioBackend::suspend() {
  if (suspended_) return;
  device_.reset();
  suspended_ = true;
}

void HeadlessAudioBackend::resume() {
  if (!suspended_) return;
  device_ = openDummy();
  suspended_ = false;
}

bool HeadlessAudioBackend::decodes(const std::string& path, const char* kind) {
  auto [it, added] = decoded_.try_emplace(path, false);
  if (!added) return it->second;
  resume();  // a sound asked for in the background is checked as it would be in front
  if (device_ && std::string_view(kind) == "music") {
    // Music is streamed while it plays, so opening it is what a device does at the start; a
    // full decode of a minute of music would hold up the launch for nothing.
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    it->second = music != nullptr;
    if (music) Mix_FreeMusic(music);
    else ENGINE_LOGE("audio", "cannot load music %s: %s", path.c_str(), Mix_GetError());
  } else if (device_) {
    Mix_Chunk* chunk = MixerDevice::loadChunk(path, kind);
    it->second = chunk != nullptr;
    Mix_FreeChunk(chunk);
  } else {
    // Without a decoder, at least a missing file (and an oversized effect) is caught.
    const bool music = std::string_view(kind) == "music";
    SDL_RWops* file = music ? SDL_RWFromFile(path.c_str(), "rb") : MixerDevice::openChunkFile(path, kind);
    it->second = file != nullptr;
    if (file) SDL_RWclose(file);
    if (!file && music) ENGINE_LOGE("audio", "cannot open %s %s: %s", kind, path.c_str(), SDL_GetError());
  }
  return it->second;
}

bool HeadlessAudioBackend::playMusic(const std::string& path, bool) { return decodes(path, "music"); }

bool HeadlessAudioBackend::playEffect(const std::string& path, bool, float, float, float) {
  return decodes(path, "effect");
}

}  // namespace engine
