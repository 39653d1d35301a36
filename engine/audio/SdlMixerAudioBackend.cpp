/*
 * Drives SDL2_mixer with one piece of music and a fixed set of effect channels. The music stays
 * loaded until another path is played or it is released, while effect chunks collect in a map by
 * path. The open device must outlast both, so the destructor body frees them before the members
 * go.
 */
#include "engine/audio/SdlMixerAudioBackend.h"

#include <cmath>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr int kEffectChannels = 16;

}  // namespace

std::unique_ptr<SdlMixerAudioBackend> SdlMixerAudioBackend::create(std::string* whyNot) {
  std::unique_ptr<MixerDevice> device = MixerDevice::open(nullptr, 44100, 2, whyNot);
  if (!device) return nullptr;
  Mix_AllocateChannels(kEffectChannels);
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<SdlMixerAudioBackend>(new SdlMixerAudioBackend(std::move(device)));
}

SdlMixerAudioBackend::SdlMixerAudioBackend(std::unique_ptr<MixerDevice> device) : device_(std::move(device)) {}

SdlMixerAudioBackend::~SdlMixerAudioBackend() {
  // Channel -1 means all of them: nothing may still be playing a chunk when it is freed. Null
  // entries for failed files are harmless to Mix_FreeChunk.
  Mix_HaltChannel(-1);
  for (auto& [path, chunk] : effects_) Mix_FreeChunk(chunk);
  releaseMusic();
}

void SdlMixerAudioBackend::releaseMusic() {
  if (!music_) return;
  Mix_HaltMusic();
  Mix_FreeMusic(music_);
  music_ = nullptr;
  // Cleared together with the pointer, so a failed load leaves no music and the next playMusic
  // tries the file again.
  musicPath_.clear();
}

bool SdlMixerAudioBackend::playMusic(const std::string& path, bool loop) {
  if (!music_ || path != musicPath_) {
    releaseMusic();
    music_ = Mix_LoadMUS(path.c_str());
    if (!music_) {
      ENGINE_LOGE("audio", "cannot load music %s: %s", path.c_str(), Mix_GetError());
      return false;
    }
    musicPath_ = path;
  }
  // -1 repeats forever; 1 plays the piece once.
  if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) {
    ENGINE_LOGE("audio", "cannot play music %s: %s", path.c_str(), Mix_GetError());
    return false;
  }
  return true;
}

void SdlMixerAudioBackend::stopMusic(bool releaseData) {
  Mix_HaltMusic();
  if (releaseData) releaseMusic();
}

void SdlMixerAudioBackend::pauseMusic() { Mix_PauseMusic(); }
void SdlMixerAudioBackend::resumeMusic() { Mix_ResumeMusic(); }

void SdlMixerAudioBackend::setMusicVolume(float volume) {
  // Scales to the mixer's whole steps, 0 to 128: a volume of 0.5 gives 64.
  Mix_VolumeMusic(static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
}

// Mix_PlayingMusic also counts paused music as playing, so callers must track the pause
// themselves.
bool SdlMixerAudioBackend::isMusicSounding() const { return music_ && Mix_PlayingMusic() != 0; }

bool SdlMixerAudioBackend::playEffect(const std::string& path, bool loop, float, float pan, float gain) {
  // One lookup both finds a known path and reserves an entry for a new one. A failed load leaves
  // null there, so later calls return false without reading the file again.
  auto [it, added] = effects_.try_emplace(path, nullptr);
  if (added) {
    it->second = MixerDevice::loadChunk(path, "effect");
  }
  if (!it->second) return false;
  // Volume and panning belong to the channel, so they are set on a free channel before the
  // effect starts there; when none is free, the effect playing longest gives way.
  int channel = Mix_GroupAvailable(-1);
  if (channel < 0) {
    channel = Mix_GroupOldest(-1);
    if (channel < 0) channel = 0;
    Mix_HaltChannel(channel);
  }
  Mix_Volume(channel, static_cast<int>(std::lround(gain * MIX_MAX_VOLUME)));
  // Equal loudness in the middle, the far side fading out towards either edge.
  auto left = static_cast<Uint8>(std::lround(255 * (pan > 0 ? 1 - pan : 1)));
  // A pan of 0.5 gives left 128 and right 255; a pan of -1 gives left 255 and right 0.
  auto right = static_cast<Uint8>(std::lround(255 * (pan < 0 ? 1 + pan : 1)));
  Mix_SetPanning(channel, left, right);
  // For channels the count is of extra repeats, so 0 plays once, unlike the music call above.
  if (Mix_PlayChannel(channel, it->second, loop ? -1 : 0) < 0) {
    ENGINE_LOGE("audio", "cannot play effect %s: %s", path.c_str(), Mix_GetError());
    return false;
  }
  return true;
}

void SdlMixerAudioBackend::stopAllEffects() { Mix_HaltChannel(-1); }

}  // namespace engine
