/*
 * Reads the stored deck to learn the next deal without taking it, and has the texture cache decode
 * its pictures early. Nothing is kept here: the deck lives in Settings, the decodes in the cache.
 * Peeking leaves the deck untouched, while preparing may replace it.
 */
#include "DealAhead.h"

#include <vector>

#include "GameSlide.h"
#include "Settings.h"
#include "engine/textures/TextureCache.h"

namespace {

const GameSlide::CatalogueEntry* entryOf(int value) {
  return value < 0 ? nullptr : GameSlide::catalogueEntry(static_cast<GameSlide::PictureName>(value));
}

}  // namespace

int DealAhead::peekNextPictureNumber() {
  const std::vector<int> deck = Settings::storedDeck();
  return deck.empty() ? -1 : deck.front();
}

int DealAhead::prepareNextPictureNumber() {
  std::vector<int> deck = Settings::storedDeck();
  if (deck.empty()) {
    deck = Settings::buildShuffledDeck();
    // Stored before its front is returned, so that a later peek reads this same order.
    Settings::saveShuffleArray(deck);
  }
  return deck.front();
}

void DealAhead::prefetchNextPicture() {
  // Without decoding ahead, the deck is left to be built when it is dealt from.
  if (!engine::TextureCache::instance().prefetching()) return;
  if (const GameSlide::CatalogueEntry* entry = entryOf(prepareNextPictureNumber())) {
    engine::TextureCache::instance().prefetch(entry->backgroundPath);
    engine::TextureCache::instance().prefetch(entry->picturePath);
  }
}

std::string DealAhead::nextBackgroundPath() {
  const GameSlide::CatalogueEntry* entry = entryOf(peekNextPictureNumber());
  return entry ? entry->backgroundPath : "";
}

bool DealAhead::nextPictureDecoding() {
  engine::TextureCache& cache = engine::TextureCache::instance();
  if (!cache.prefetching()) return false;
  // Prefetching may shuffle and store a new deck, so it runs before the peek, which would
  // otherwise yield -1.
  prefetchNextPicture();
  const GameSlide::CatalogueEntry* entry = entryOf(peekNextPictureNumber());
  return entry != nullptr && (cache.decodingAhead(entry->backgroundPath) || cache.decodingAhead(entry->picturePath));
}
