/*
 * Reads and writes the sound, music and language choices and deals pictures from a deck kept as
 * comma-separated text in the same store. A deal takes the front value and writes back the
 * remainder, so the deck carries on across calls through the store alone. When the stored text
 * yields no usable deck, the deal builds and shuffles a new one first. A picture handed back joins
 * the end of whatever deck is stored then.
 */
#include "Settings.h"

#include <cstdlib>
#include <utility>

#include "GameSlide.h"
#include "Utils.h"
#include "engine/base/Log.h"
#include "engine/platform/Platform.h"
#include "engine/storage/KeyValueStore.h"

using engine::KeyValueStore;

bool Settings::isSoundEnabled() { return KeyValueStore::instance().getBool(kSoundEnabledKey, true); }

void Settings::setSoundEnabled(bool enabled) { KeyValueStore::instance().setBool(kSoundEnabledKey, enabled); }

bool Settings::isMusicEnabled() { return KeyValueStore::instance().getBool(kMusicEnabledKey, true); }

void Settings::setMusicEnabled(bool enabled) { KeyValueStore::instance().setBool(kMusicEnabledKey, enabled); }

void Settings::setCurrentLocal(Local local) {
  KeyValueStore::instance().setInt(kLanguageKey, static_cast<int>(local));
}

Local Settings::getCurrentLocal() { return storedLocalOr(Local::English); }

Local Settings::storedLocalOr(Local whenNoneStored) {
  return static_cast<Local>(KeyValueStore::instance().getInt(kLanguageKey, static_cast<int>(whenNoneStored)));
}

int myrandom(int n) { return static_cast<int>(lrand48() % n); }

void Settings::shuffleArray(std::vector<int>& values) {
  for (size_t i = 1; i < values.size(); ++i) {
    // The bound i + 1 lets j equal i, so a value may keep its place: at i = 1, j is 0 or 1.
    size_t j = static_cast<size_t>(myrandom(static_cast<int>(i + 1)));
    std::swap(values[i], values[j]);
  }
}

std::vector<int> Settings::buildShuffledDeck() {
  std::vector<int> deck;
  for (auto group : {GameSlide::getGroupOneNames(), GameSlide::getGroupTwoNames(), GameSlide::getGroupThreeNames(),
                     GameSlide::getGroupFourNames()}) {
    for (GameSlide::PictureName name : group) deck.push_back(static_cast<int>(name));
  }
  // Seeded from the calendar second, so two decks built in the same second are alike.
  srand48(static_cast<int>(engine::Platform::calendarSeconds()));
  shuffleArray(deck);
  return deck;
}

std::vector<int> Settings::storedDeck() {
  std::vector<int> deck = Utils::getArrayFromString(KeyValueStore::instance().getString(kShuffleArrayKey, ""), ',');
  for (int value : deck) {
    // No loader exists for such a value; dealing it would leave the page without a picture.
    if (value < 0 || value >= GameSlide::kPictureCount) {
      ENGINE_LOGE("Settings", "stored deck holds %d, which names no picture; dealing a new deck", value);
      // One bad value discards the whole deck, but the stored text stays until the next deal
      // overwrites it.
      return {};
    }
  }
  return deck;
}

// Each call uses up a picture: with "3,0,12" stored it returns 3 and leaves "0,12".
int Settings::getCurrentPictureNumber() {
  std::vector<int> deck = storedDeck();
  if (deck.empty()) deck = buildShuffledDeck();

  std::vector<int> rest(deck.begin() + 1, deck.end());
  if (rest.empty()) {
    // The last picture's deal writes the store directly, because saveShuffleArray refuses an empty
    // deck.
    KeyValueStore::instance().setString(kShuffleArrayKey, "");
  } else {
    saveShuffleArray(std::move(rest));
  }
  return deck.front();
}

void Settings::returnToDeck(int value) {
  std::vector<int> deck = storedDeck();
  // Saving here would leave a deck of this one picture, which the next deal would take instead of
  // shuffling afresh.
  if (deck.empty()) return;
  deck.push_back(value);
  saveShuffleArray(std::move(deck));
}

void Settings::saveShuffleArray(std::vector<int> deck) {
  if (!ENGINE_CHECK(!deck.empty(), "saveShuffleArray: the deck must not be empty")) return;
  std::string text = dotgame::to_string(deck.front());
  for (size_t i = 1; i < deck.size(); ++i) {
    text += ',';
    text += dotgame::to_string(deck[i]);
  }
  KeyValueStore::instance().setString(kShuffleArrayKey, text);
}
