#include "engine/backends/sdl/MixerDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include "engine/base/Log.h"

namespace engine {

namespace {
// SDL_mixer has one output per process; a second open would silently close the first.
bool deviceOpen = false;

// ALSA's library prints every failed step of its configuration straight to standard error: on
// a machine without a sound card, eight lines or more ahead of SDL's one reason, which says all
// a player needs. They are dropped. ALSA is Linux's: elsewhere (a browser) there is nothing to
// quieten and no library to load.
#ifdef __linux__
extern "C" void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

void quietAlsa() {
#ifdef __linux__
  static bool done = false;
  if (done) return;
  done = true;
  // Kept open: SDL loads this same library when it tries ALSA, and the handler is the library's.
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(ignoreAlsaMessage);
#endif
}

}  // namespace

std::unique_ptr<MixerDevice> MixerDevice::open(const char* driver, int frequency, int channels, std::string* whyNot) {
  const auto fail = [&](const char* what, const char* reason) {
    if (whyNot) {
      *whyNot = std::string(what) + ": " + reason;
    } else {
      ENGINE_LOGE("audio", "%s (driver %s): %s", what, driver ? driver : "default", reason);
    }
  };
  if (!ENGINE_CHECK(!deviceOpen, "an audio device is already open: drop the current audio backend "
                                 "(end the engine that holds it) before making another"))
    return nullptr;
  // The hint only chooses the driver for this initialisation; restore it so a window opened
  // later by the host is not affected.
  quietAlsa();
  const char* previous = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  std::string saved = previous ? previous : "";
  if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
  int initialised = SDL_InitSubSystem(SDL_INIT_AUDIO);
  if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, previous ? saved.c_str() : nullptr, SDL_HINT_OVERRIDE);
  if (initialised != 0) {
    fail("cannot start SDL audio", SDL_GetError());
    return nullptr;
  }
  if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0)
    ENGINE_LOGW("audio", "no MP3 decoder: %s", Mix_GetError());
  if (Mix_OpenAudio(frequency, MIX_DEFAULT_FORMAT, channels, 1024) != 0) {
    fail("cannot open the audio device", Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  deviceOpen = true;
  std::unique_ptr<MixerDevice> device(new MixerDevice());
  const char* current = SDL_GetCurrentAudioDriver();
  device->driver_ = current ? current : "";
  return device;
}

SDL_RWops* MixerDevice::openChunkFile(const std::string& path, const char* kind) {
  // Opened here rather than by Mix_LoadWAV so a missing file says so instead of "NULL src".
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  if (!file) {
    ENGINE_LOGE("audio", "cannot open %s %s: %s", kind, path.c_str(), SDL_GetError());
    return nullptr;
  }
  // The size of the open file, so what is checked is what would be read.
  const Sint64 size = SDL_RWsize(file);
  if (size < 0 || size > kMaxEffectBytes) {
    if (size < 0) {
      ENGINE_LOGE("audio", "cannot open %s %s: its size is unknown", kind, path.c_str());
    } else {
      ENGINE_LOGE("audio", "cannot open %s %s: %lld bytes, over the limit of %lld for an effect", kind, path.c_str(),
                  static_cast<long long>(size), static_cast<long long>(kMaxEffectBytes));
    }
    SDL_RWclose(file);
    return nullptr;
  }
  return file;
}

Mix_Chunk* MixerDevice::loadChunk(const std::string& path, const char* kind) {
  SDL_RWops* file = openChunkFile(path, kind);
  if (!file) return nullptr;
  Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 1);
  if (!chunk) ENGINE_LOGE("audio", "cannot decode %s %s: %s", kind, path.c_str(), Mix_GetError());
  return chunk;
}

MixerDevice::~MixerDevice() {
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  deviceOpen = false;
}

}  // namespace engine
