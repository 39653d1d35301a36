#include "Settings.h"

#include "engine/storage/KeyValueStore.h"

using engine::KeyValueStore;

bool Settings::isSoundEnabled() { return KeyValueStore::instance().getBool(kSoundEnabledKey, true); }

void Settings::setSoundEnabled(bool enabled) { KeyValueStore::instance().setBool(kSoundEnabledKey, enabled); }

bool Settings::isMusicEnabled() { return KeyValueStore::instance().getBool(kMusicEnabledKey, true); }

void Settings::setMusicEnabled(bool enabled) { KeyValueStore::instance().setBool(kMusicEnabledKey, enabled); }

void Settings::setCurrentLocal(Local local) {
  KeyValueStore::instance().setInt(kLanguageKey, static_cast<int>(local));
}

Local Settings::getCurrentLocal() {
  return static_cast<Local>(KeyValueStore::instance().getInt(kLanguageKey, static_cast<int>(Local::English)));
}
