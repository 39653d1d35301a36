#include "Utils.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "Settings.h"
#include "engine/app/Engine.h"
#include "engine/audio/AudioEngine.h"
#include "engine/files/FileSystem.h"

using engine::AudioEngine;
using engine::FileSystem;

namespace {

// The full path of a sound; a name that matches no asset is passed on as it is, so the audio
// engine's error line names the missing file instead of an empty path.
std::string soundPath(const std::string& fileName) {
  std::string path = FileSystem::instance().fullPath(fileName);
  return path.empty() ? fileName : path;
}

}  // namespace

void Utils::playBackgroundMusic(std::string fileName) {
  if (!Settings::isMusicEnabled()) return;
  AudioEngine::instance().playMusic(soundPath(fileName), true);
}

unsigned Utils::playSound(std::string fileName) {
  if (!Settings::isSoundEnabled()) return 0;
  // One effect at a time: a new number or name cuts off the one still speaking. Not one begun
  // in this same frame, though: a touch on dot 1 speaks "one" and marks the dot with a click at
  // once, and cutting the number off there would mean the child never hears it.
  // The frame of the last effect is the run's, so a new run starts without one.
  static const char kLastEffectFrame = 0;
  engine::Engine& running = engine::Engine::running();
  std::shared_ptr<void>& slot = running.runSlot(&kLastEffectFrame);
  if (!slot) slot = std::make_shared<long>(-1);
  long& lastFrame = *static_cast<long*>(slot.get());
  AudioEngine& audio = AudioEngine::instance();
  if (running.frameCount() != lastFrame) audio.stopAllEffects();
  lastFrame = running.frameCount();
  return audio.playEffect(soundPath(fileName), false, 1.0f, 0.0f, 1.0f);
}

void Utils::stopAllSounds() {
  AudioEngine& audio = AudioEngine::instance();
  audio.stopAllEffects();
  audio.stopMusic(false);
}

namespace {

// atoi's reading of a field, but without its undefined result outside the range of int.
int fieldToInt(const std::string& field) {
  long value = std::strtol(field.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

std::vector<int> Utils::getArrayFromString(std::string text, char delimiter) {
  std::vector<int> values;
  std::istringstream stream(text);
  std::string field;
  while (std::getline(stream, field, delimiter)) values.push_back(fieldToInt(field));
  return values;
}
