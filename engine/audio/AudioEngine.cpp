/*
 * Puts one front before a replaceable sound output, which is made on demand when none has been
 * set. Play, stop, pause and resume calls go to the output first, then into the bounded journal,
 * and those for music also update flags kept here. The flags and the output together answer
 * whether music is playing, and writeState turns the flags and journal into JSON. The volume is
 * kept here too, so that a newly set output can be given it.
 */
#include "engine/audio/AudioEngine.h"

#include <algorithm>

#include "engine/base/BoundedJournal.h"
#include "engine/base/StateWriting.h"
#include "engine/files/FileSystem.h"

namespace engine {
namespace {

// The journal keeps the last 2000 calls and at most a MiB of them: a path is made from a string
// table's value, and every spoken number would otherwise keep a copy of it. No real path is
// near 4 KiB, the most one entry keeps of its file.
constexpr size_t kJournalLimit = 2000;
constexpr size_t kJournalBytes = size_t{1} << 20;
constexpr size_t kMaxFileBytes = 4096;

float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

}  // namespace

struct AudioEngine::Impl {
  std::unique_ptr<AudioBackend> backend;
  BoundedJournal<AudioJournalEntry> journal{kJournalLimit, kJournalBytes};
  std::string musicFile;
  bool musicStarted = false;
  bool musicPaused = false;
  bool musicLoops = false;
  float musicVolume = 1.0f;
  unsigned lastEffectId = 0;
  std::function<double()> timeSource;
  std::function<std::unique_ptr<AudioBackend>()> makeDefault;

  // Relies on makeDefault returning an output, since the result is dereferenced unchecked. Even a
  // query that comes through here can create the output.
  AudioBackend& output() {
    if (!backend) backend = makeDefault();
    return *backend;
  }

  // Returns the new entry so that playMusic and playEffect can fill in the outcome at once; other
  // calls keep the default ok of true. The operation and argument names are stored as bare
  // pointers, so pass string literals.
  AudioJournalEntry& record(const char* operation, const std::string& path = {},
                            std::vector<AudioJournalEntry::Argument> arguments = {}) {
    std::string file = path.empty() ? std::string() : clippedForJournal(FileSystem::instance().assetName(path), kMaxFileBytes);
    // An estimate for the journal's byte limit: a 20-character file name with playEffect's four
    // arguments counts as 20 + 4 * 16 = 84.
    const size_t bytes = file.size() + arguments.size() * 16;
    return journal.push({timeSource ? timeSource() : 0.0, operation, std::move(file), std::move(arguments)}, bytes);
  }
};

AudioEngine::AudioEngine(std::function<std::unique_ptr<AudioBackend>()> makeDefault)
    : impl_(std::make_unique<Impl>()) {
  impl_->makeDefault = std::move(makeDefault);
}
AudioEngine::~AudioEngine() = default;

void AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
  impl_->backend.reset();  // one mixer device at a time
  impl_->backend = std::move(backend);
  // The new output has started nothing, so old flags would report music it isn't playing.
  // musicFile and musicLoops keep their last values.
  impl_->musicStarted = impl_->musicPaused = false;
  // Passes the remembered volume on. After a null `backend` this call also makes the default
  // output straight away.
  impl_->output().setMusicVolume(impl_->musicVolume);
}

void AudioEngine::setTimeSource(std::function<double()> source) { impl_->timeSource = std::move(source); }

AudioBackend& AudioEngine::backend() { return impl_->output(); }

void AudioEngine::playMusic(const std::string& path, bool loop) {
  Impl& d = *impl_;
  bool ok = d.output().playMusic(path, loop);
  d.record("playMusic", path, {{"loop", loop ? 1.0 : 0.0, true}}).ok = ok;
  d.musicStarted = ok;
  d.musicPaused = false;
  // After a failure the file and loop flag still describe the last music that did start, while
  // musicStarted is false.
  if (ok) {
    d.musicFile = path;
    d.musicLoops = loop;
  }
}

void AudioEngine::stopMusic(bool releaseData) {
  Impl& d = *impl_;
  d.output().stopMusic(releaseData);
  d.record("stopMusic", {}, {{"releaseData", releaseData ? 1.0 : 0.0, true}});
  d.musicStarted = d.musicPaused = false;
  // Without a release the name stays, matching the music the output keeps loaded.
  if (releaseData) d.musicFile.clear();
}

void AudioEngine::pauseMusic() {
  Impl& d = *impl_;
  d.output().pauseMusic();
  d.record("pauseMusic");
  // Pausing with nothing started is journalled but leaves the flag alone, so isMusicPaused stays
  // false.
  if (d.musicStarted) d.musicPaused = true;
}

void AudioEngine::resumeMusic() {
  Impl& d = *impl_;
  d.output().resumeMusic();
  d.record("resumeMusic");
  d.musicPaused = false;
}

void AudioEngine::setMusicVolume(float volume) {
  Impl& d = *impl_;
  // Clamped before it is stored, so the output, the journal and musicVolume() agree: 1.5 becomes 1
  // in all three.
  d.musicVolume = clamp01(volume);
  d.output().setMusicVolume(d.musicVolume);
  d.record("setMusicVolume", {}, {{"volume", d.musicVolume, false}});
}

float AudioEngine::musicVolume() const { return impl_->musicVolume; }

bool AudioEngine::isMusicPlaying() const {
  // The order matters: musicStarted is true only once an output exists, so asking before any music
  // never creates one. The output is still asked last, because a piece that ends by itself doesn't
  // clear musicStarted.
  return impl_->musicStarted && !impl_->musicPaused && impl_->output().isMusicSounding();
}

bool AudioEngine::isMusicPaused() const { return impl_->musicPaused; }
const std::string& AudioEngine::musicFile() const { return impl_->musicFile; }

unsigned AudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) {
  Impl& d = *impl_;
  // The journal records the clamped pan and gain, not the caller's: a pan of 2 appears as 1. Pitch
  // is passed on and recorded unchanged.
  pan = std::clamp(pan, -1.0f, 1.0f);
  gain = clamp01(gain);
  bool ok = d.output().playEffect(path, loop, pitch, pan, gain);
  unsigned id = 0;
  if (ok) {
    // Unsigned wrap-around would give 0, which means "did not play".
    if (++d.lastEffectId == 0) ++d.lastEffectId;
    // Failed effects use up no id, so the ids of those that played run on without gaps until the
    // counter wraps.
    id = d.lastEffectId;
  }
  AudioJournalEntry& entry = d.record(
      "playEffect", path,
      {{"loop", loop ? 1.0 : 0.0, true}, {"pitch", pitch, false}, {"pan", pan, false}, {"gain", gain, false}});
  entry.ok = ok;
  entry.effectId = id;
  return id;
}

void AudioEngine::stopAllEffects() {
  impl_->output().stopAllEffects();
  impl_->record("stopAllEffects");
}

// The music flags stay as they are across suspend and resume, so the state still shows what the
// game asked for.
void AudioEngine::suspendOutput() { impl_->output().suspend(); }
void AudioEngine::resumeOutput() { impl_->output().resume(); }

std::vector<AudioJournalEntry> AudioEngine::journal() const {
  const auto& entries = impl_->journal.entries();
  return {entries.begin(), entries.end()};
}

void AudioEngine::writeState(JsonWriter& writer) const {
  const Impl& d = *impl_;
  writer.StartObject();
  writer.Key("backend");
  // Reads the pointer directly rather than through output(), so that writing the state doesn't
  // create an output.
  writer.String(d.backend ? d.backend->name() : "headless");  // the one made on first use
  writer.Key("music");
  writer.StartObject();
  writer.Key("file");
  writer.String(d.musicFile.empty() ? "" : FileSystem::instance().assetName(d.musicFile).c_str());
  writer.Key("playing");
  writer.Bool(isMusicPlaying());
  writer.Key("paused");
  writer.Bool(d.musicPaused);
  writer.Key("loop");
  writer.Bool(d.musicLoops);
  writer.Key("volume");
  writeStateNumber(writer, d.musicVolume);
  writer.EndObject();
  writer.Key("journal");
  writer.StartArray();
  for (const AudioJournalEntry& entry : d.journal.entries()) {
    writer.StartObject();
    writer.Key("time");
    writeStateNumber(writer, entry.time);
    writer.Key("operation");
    writer.String(entry.operation);
    if (!entry.file.empty()) {
      writer.Key("file");
      writer.String(entry.file.c_str());
    }
    for (const auto& argument : entry.arguments) {
      writer.Key(argument.name);
      // Flags are stored as 1.0 or 0.0 beside the numeric arguments; isFlag turns them back into
      // true or false.
      if (argument.isFlag) {
        writer.Bool(argument.value != 0);
      } else {
        writeStateNumber(writer, argument.value);
      }
    }
    writer.Key("ok");
    writer.Bool(entry.ok);
    // The id is written only for an effect that played; 0 stands for other calls and for failures.
    if (entry.effectId) {
      writer.Key("id");
      writer.Uint(entry.effectId);
    }
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
}

}  // namespace engine
