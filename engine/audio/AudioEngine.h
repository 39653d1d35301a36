#pragma once
// Background music and sound effects (MP3 files). Paths are full paths as the file utilities
// resolve them. A real backend plays through SDL2_mixer; the headless one opens no device but
// still decodes every file, so a missing or broken sound shows up, and journals every call.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/base/Hooks.h"

namespace engine {

// One call as the journal keeps it.
struct AudioJournalEntry {
  struct Argument {
    const char* name;
    double value;
    bool isFlag;  // written as true/false
  };
  double time;            // the engine's frame time when called; 0 without a running engine
  const char* operation;  // "playMusic", "stopMusic", ..., the function's name
  std::string file;       // as the asset name relative to the asset root; empty for calls without one
  std::vector<Argument> arguments;
  bool ok = true;         // false when the file could not be played
  unsigned effectId = 0;  // playEffect only
};

class AudioEngine {
 public:
  static AudioEngine& instance();  // the running engine's

  // Takes the output to use from now on; any music stops. Until one is set the first call
  // makes the default output (a HeadlessAudioBackend in the engine). Both backends hold the
  // process's one mixer device, so make the new backend only after the old one is gone.
  void setBackend(std::unique_ptr<AudioBackend> backend);
  // Where the journal's times come from (the engine's frame time); 0 without one.
  void setTimeSource(std::function<double()> source);
  AudioBackend& backend();

  void playMusic(const std::string& path, bool loop);
  // releaseData false keeps the decoded music for a later play.
  void stopMusic(bool releaseData = false);
  void pauseMusic();
  void resumeMusic();
  void setMusicVolume(float volume);  // 0..1, clamped
  float musicVolume() const;
  // Started, not stopped, not paused and not yet ended by itself.
  bool isMusicPlaying() const;
  bool isMusicPaused() const;
  // The music last started successfully (full path); empty after a stop that releases it.
  const std::string& musicFile() const;

  // Returns the effect's id (never 0 when it plays; 0 when the file cannot be played).
  unsigned playEffect(const std::string& path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                      float gain = 1.0f);
  void stopAllEffects();
  // The app went to the background and came back: see AudioBackend::suspend. Not journalled:
  // nothing the game asked for.
  void suspendOutput();
  void resumeOutput();

  // Every call since start or reset, at most the last 2000 and the last MiB of them; a file
  // name is kept up to 4 KiB.
  std::vector<AudioJournalEntry> journal() const;
  // The "audio" state section: backend, music {file, playing, paused, volume, loop} and journal.
  void writeState(JsonWriter& writer) const;

  // `makeDefault` makes the output used until one is set (the engine's: the headless one).
  explicit AudioEngine(std::function<std::unique_ptr<AudioBackend>()> makeDefault);
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
