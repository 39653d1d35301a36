#pragma once
// An open SDL2_mixer output: SDL's audio subsystem on a chosen driver, MP3 decoding and the
// mixer. Both audio backends decode through it; the headless one opens it on SDL's "dummy"
// driver, which consumes the mix without touching a sound card. Main thread only.
#include <cstdint>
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

  // The most an effect's file may hold, checked before it is read: an effect is decoded whole
  // into memory, at about ten times its size. The game's longest, a spoken name, is 14 KiB.
  // Music is streamed as it plays, so its size costs no memory and it has no such limit.
  static constexpr int64_t kMaxEffectBytes = int64_t{256} << 10;

  // Reads and decodes the whole file into the device's format. Null, with one log line under
  // "audio" naming the file and the `kind` of sound, when it is missing, over kMaxEffectBytes
  // (refused unread) or cannot be decoded. The caller frees the chunk with Mix_FreeChunk before
  // the device closes.
  static Mix_Chunk* loadChunk(const std::string& path, const char* kind);
  // The file opened for reading and checked against kMaxEffectBytes; null, with the same one
  // line, otherwise. The caller closes it (loadChunk hands it to the decoder, which does).
  static SDL_RWops* openChunkFile(const std::string& path, const char* kind);

 private:
  MixerDevice() = default;
  std::string driver_;
};

}  // namespace engine
