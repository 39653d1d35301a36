#pragma once
// An open SDL2_mixer output: SDL's audio subsystem on a chosen driver, MP3 decoding and the
// mixer. Both audio backends decode through it; the headless one opens it on SDL's "dummy"
// driver, which consumes the mix without touching a sound card. Main thread only.
#include <memory>
#include <string>

#include <SDL_mixer.h>

namespace engine {

class MixerDevice {
 public:
  // `driver` null: SDL's choice for this machine. Null result when the device cannot be opened,
  // with the reason in `whyNot` or, without it, in one log line under "audio". At most one
  // device exists at a time (SDL_mixer has one output); opening a second is refused.
  static std::unique_ptr<MixerDevice> open(const char* driver, int frequency, int channels,
                                           std::string* whyNot = nullptr);
  ~MixerDevice();
  MixerDevice(const MixerDevice&) = delete;
  MixerDevice& operator=(const MixerDevice&) = delete;

  const std::string& driver() const { return driver_; }

  // Reads and decodes the whole file into the device's format. Null, with one log line under
  // "audio" naming the file and the `kind` of sound, when it is missing or cannot be decoded.
  // The caller frees the chunk with Mix_FreeChunk before the device closes.
  static Mix_Chunk* loadChunk(const std::string& path, const char* kind);

 private:
  MixerDevice() = default;
  std::string driver_;
};

}  // namespace engine
