#pragma once
// The player's persistent switches and the deck of pictures still to be dealt. Static functions
// over the engine's key-value store; nothing is cached, every call goes to the store.
// Looking ahead at the next deal is DealAhead's. Main thread only.
#include <string>
#include <vector>

#include "Local.h"

class Settings {
 public:
  Settings() = delete;

  static constexpr const char* kSoundEnabledKey = "key_sound_is_enabled";
  static constexpr const char* kMusicEnabledKey = "key_music_is_enabled";
  static constexpr const char* kLanguageKey = "key_setting_language";
  static constexpr const char* kFirstRunKey = "is_first_run";
  static constexpr const char* kShuffleArrayKey = "key_shuffle_array";

  // Both switches read true when never written.
  static bool isSoundEnabled();
  static void setSoundEnabled(bool enabled);
  static bool isMusicEnabled();
  static void setMusicEnabled(bool enabled);

  // Written only by the language change of LocalizationManager.
  static void setCurrentLocal(Local local);
  // The stored language, English when none is stored (unlike LocalizationManager's, which
  // falls back to the device's).
  static Local getCurrentLocal();
  // The one rule of both: the stored language, or `whenNoneStored` while the player has never
  // picked one in the menu.
  static Local storedLocalOr(Local whenNoneStored);

  // Deals the next picture (a PictureName value) from the stored deck and stores the rest.
  // An empty deck, or one holding a value that names no picture, is replaced by a fresh
  // shuffle of the four picture groups (134 entries) first.
  static int getCurrentPictureNumber();
  // The stored deck in deck order, the one reading of its text for every caller: empty when
  // none is stored, or when it holds a value that names no picture (the next deal then
  // shuffles a new deck; one log line says so).
  static std::vector<int> storedDeck();
  // Puts a dealt picture back at the end of the stored deck, to be dealt later in this deck (its
  // files could not be read just now). Nothing when the deck is used up: the next one holds it.
  static void returnToDeck(int value);
  // Stores `deck` as "3,0,12"; it must not be empty.
  static void saveShuffleArray(std::vector<int> deck);
  // The four groups in group order, shuffled with a generator seeded from the calendar time.
  static std::vector<int> buildShuffledDeck();
  // Forward Fisher-Yates over the current lrand48 state: exactly size - 1 draws.
  static void shuffleArray(std::vector<int>& values);
};

// The shuffle's random source: lrand48() modulo n, n at least 1.
int myrandom(int n);
