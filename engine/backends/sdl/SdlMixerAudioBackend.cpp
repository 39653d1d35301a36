#include "engine/backends/sdl/SdlMixerAudioBackend.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr int kEffectChannels = 16;

std::unique_ptr<MixerDevice> openDevice(std::string* whyNot) {
  std::unique_ptr<MixerDevice> device = MixerDevice::open(nullptr, 44100, 2, whyNot);
  if (device) Mix_AllocateChannels(kEffectChannels);
  return device;
}

}  // namespace

std::unique_ptr<SdlMixerAudioBackend> SdlMixerAudioBackend::create(std::string* whyNot) {
  std::unique_ptr<MixerDevice> device = openDevice(whyNot);
  if (!device) return nullptr;
  return std::unique_ptr<SdlMixerAudioBackend>(new SdlMixerAudioBackend(std::move(device)));
}

SdlMixerAudioBackend::SdlMixerAudioBackend(std::unique_ptr<MixerDevice> device) : device_(std::move(device)) {}

SdlMixerAudioBackend::~SdlMixerAudioBackend() {
  if (suspended_) return;  // the device is closed, and every chunk and the music went with it
  Mix_HaltChannel(-1);
  for (auto& [path, chunk] : effects_) Mix_FreeChunk(chunk);
  releaseMusic();
}

void SdlMixerAudioBackend::releaseMusic() {
  if (!music_) return;
  Mix_HaltMusic();
  Mix_FreeMusic(music_);
  music_ = nullptr;
  musicPath_.clear();
}

void SdlMixerAudioBackend::suspend() {
  if (suspended_) return;
  Suspended aside;
  if (music_) {
    aside.musicPath = musicPath_;
    aside.playing = Mix_PlayingMusic() != 0;
    aside.paused = Mix_PausedMusic() != 0;
    aside.loops = musicLoops_;
    aside.position = std::max(0.0, Mix_GetMusicPosition(music_));  // -1 where the format cannot tell
  }
  Mix_HaltChannel(-1);
  // Chunks are in the device's format and go with it; a file that failed stays remembered.
  for (auto it = effects_.begin(); it != effects_.end();) {
    if (it->second) {
      Mix_FreeChunk(it->second);
      it = effects_.erase(it);
    } else {
      ++it;
    }
  }
  releaseMusic();
  device_.reset();
  suspendedMusic_ = std::move(aside);
  suspended_ = true;
}

void SdlMixerAudioBackend::resume() { ensureOpen(); }

bool SdlMixerAudioBackend::ensureOpen() {
  if (!suspended_) return true;
  std::string whyNot;
  device_ = openDevice(&whyNot);
  if (!device_) {
    ENGINE_LOGW("audio", "the sound device does not open again (%s); silent for now", whyNot.c_str());
    return false;
  }
  suspended_ = false;
  Mix_VolumeMusic(musicVolume_);
  const Suspended aside = std::exchange(suspendedMusic_, {});
  if (aside.musicPath.empty()) return true;
  music_ = Mix_LoadMUS(aside.musicPath.c_str());
  if (!music_) {
    ENGINE_LOGE("audio", "cannot load music %s: %s", aside.musicPath.c_str(), Mix_GetError());
    return true;
  }
  musicPath_ = aside.musicPath;
  musicLoops_ = aside.loops;
  if (!aside.playing) return true;
  // Silent until it is paused again, if it was: not a moment of the piece from where it was.
  if (aside.paused) Mix_VolumeMusic(0);
  if (Mix_FadeInMusicPos(music_, aside.loops ? -1 : 1, 0, aside.position) != 0) {
    ENGINE_LOGE("audio", "cannot play music %s: %s", musicPath_.c_str(), Mix_GetError());
  } else if (aside.paused) {
    Mix_PauseMusic();
    Mix_SetMusicPosition(aside.position);
  }
  Mix_VolumeMusic(musicVolume_);
  return true;
}

bool SdlMixerAudioBackend::playMusic(const std::string& path, bool loop) {
  if (!ensureOpen()) return false;
  if (!music_ || path != musicPath_) {
    releaseMusic();
    music_ = Mix_LoadMUS(path.c_str());
    if (!music_) {
      ENGINE_LOGE("audio", "cannot load music %s: %s", path.c_str(), Mix_GetError());
      return false;
    }
    musicPath_ = path;
  }
  musicLoops_ = loop;
  // -1 repeats forever; 1 plays the piece once.
  if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) {
    ENGINE_LOGE("audio", "cannot play music %s: %s", path.c_str(), Mix_GetError());
    return false;
  }
  return true;
}

void SdlMixerAudioBackend::stopMusic(bool releaseData) {
  if (suspended_) {
    suspendedMusic_.playing = suspendedMusic_.paused = false;
    if (releaseData) suspendedMusic_.musicPath.clear();
    return;
  }
  Mix_HaltMusic();
  if (releaseData) releaseMusic();
}

void SdlMixerAudioBackend::pauseMusic() {
  if (suspended_) {
    suspendedMusic_.paused = suspendedMusic_.playing;
    return;
  }
  Mix_PauseMusic();
}

void SdlMixerAudioBackend::resumeMusic() {
  if (suspended_) {
    // Sounding again means the device must be open.
    if (suspendedMusic_.paused) ensureOpen();
    if (suspended_) return;
  }
  Mix_ResumeMusic();
}

void SdlMixerAudioBackend::setMusicVolume(float volume) {
  musicVolume_ = static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
  if (!suspended_) Mix_VolumeMusic(musicVolume_);
}

bool SdlMixerAudioBackend::isMusicSounding() const {
  if (suspended_) return suspendedMusic_.playing;
  return music_ && Mix_PlayingMusic() != 0;
}

bool SdlMixerAudioBackend::playEffect(const std::string& path, bool loop, float, float pan, float gain) {
  if (!ensureOpen()) return false;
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
  auto right = static_cast<Uint8>(std::lround(255 * (pan < 0 ? 1 + pan : 1)));
  Mix_SetPanning(channel, left, right);
  if (Mix_PlayChannel(channel, it->second, loop ? -1 : 0) < 0) {
    ENGINE_LOGE("audio", "cannot play effect %s: %s", path.c_str(), Mix_GetError());
    return false;
  }
  return true;
}

void SdlMixerAudioBackend::stopAllEffects() {
  if (!suspended_) Mix_HaltChannel(-1);
}

}  // namespace engine
