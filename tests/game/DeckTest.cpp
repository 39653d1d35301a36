#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "DealAhead.h"
#include "GameSlide.h"
#include "GameTestEnvironment.h"
#include "Settings.h"
#include "Utils.h"
#include "engine/platform/Platform.h"
#include "engine/storage/KeyValueStore.h"

namespace {

std::string storedDeck() { return engine::KeyValueStore::instance().getString(Settings::kShuffleArrayKey); }
void storeDeck(const std::string& text) { engine::KeyValueStore::instance().setString(Settings::kShuffleArrayKey, text); }

}  // namespace

// The headless engine's clock starts at the epoch 0, so decks are seeded with 0.
class Deck : public GameTestEnvironment {};

TEST_F(Deck, aStoredDeckDealsItsFirstEntry) {
  struct Case {
    const char* stored;
    int dealt;
    const char* rest;
  };
  const Case cases[] = {{"111,27,51", 111, "27,51"}, {"17", 17, ""}, {"3,,12", 3, "0,12"}};
  for (const Case& c : cases) {
    storeDeck(c.stored);
    EXPECT_EQ(Settings::getCurrentPictureNumber(), c.dealt) << c.stored;
    EXPECT_EQ(storedDeck(), c.rest) << c.stored;
  }
}

TEST_F(Deck, seedZeroShufflesAsTheGeneratorDictates) {
  srand48(0);
  std::vector<int> small{10, 20, 30, 40, 50};
  Settings::shuffleArray(small);
  EXPECT_EQ(small, (std::vector<int>{20, 50, 40, 30, 10}));

  // No stored deck: a fresh one of 134 is built and dealt from at once.
  EXPECT_EQ(Settings::getCurrentPictureNumber(), static_cast<int>(GameSlide::PictureName::Ufo));
  EXPECT_EQ(storedDeck().rfind("111,27,51,4,8,", 0), 0u) << storedDeck();
  EXPECT_EQ(Utils::getArrayFromString(storedDeck(), ',').size(), 133u);
}

TEST_F(Deck, aFullDeckDealsEveryEntryOnceAndTheNextDeckStartsAgain) {
  std::vector<int> first;
  for (int i = 0; i < 134; ++i) first.push_back(Settings::getCurrentPictureNumber());
  EXPECT_EQ(storedDeck(), "");
  std::vector<int> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(std::count(first.begin(), first.end(), static_cast<int>(GameSlide::PictureName::Whale)), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), static_cast<int>(GameSlide::PictureName::Lake)), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), static_cast<int>(GameSlide::PictureName::CementMixer)), 0);

  // Built within the same second, the next deck is the same deck.
  std::vector<int> second;
  for (int i = 0; i < 134; ++i) second.push_back(Settings::getCurrentPictureNumber());
  EXPECT_EQ(second, first);
}

TEST_F(Deck, aStoredValueThatNamesNoPictureStartsANewDeck) {
  for (const char* damaged : {"200,5", "5,-1"}) {
    storeDeck(damaged);
    EXPECT_EQ(Settings::getCurrentPictureNumber(), static_cast<int>(GameSlide::PictureName::Ufo)) << damaged;
    EXPECT_NE(journalLines("Settings").find("names no picture"), std::string::npos);
  }
}

// Looking ahead at the next deal (to decode it before it is dealt) shuffles a deck that is used
// up or damaged and stores it, and the deal then takes that very deck; a stored deck is left as
// it is.
TEST_F(Deck, preparingTheNextDealStoresTheDeckItDealsFrom) {
  struct Case {
    const char* stored;
    int next;
    size_t left;  // entries stored after the deal
  };
  const int ufo = static_cast<int>(GameSlide::PictureName::Ufo);
  const Case cases[] = {{"", ufo, 133}, {"200,5", ufo, 133}, {"27,51", 27, 1}};
  for (const Case& c : cases) {
    storeDeck(c.stored);
    EXPECT_EQ(DealAhead::prepareNextPictureNumber(), c.next) << c.stored;
    EXPECT_EQ(DealAhead::peekNextPictureNumber(), c.next) << c.stored;
    EXPECT_EQ(Settings::getCurrentPictureNumber(), c.next) << c.stored;
    EXPECT_EQ(Utils::getArrayFromString(storedDeck(), ',').size(), c.left) << c.stored;
  }
}
