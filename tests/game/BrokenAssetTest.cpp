// One picture file of the game that cannot be decoded at a time: the game says in one line which
// file failed and what the child goes without, and builds everything else.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GameLayer.h"
#include "GameScreen.h"
#include "GameSlide.h"
#include "GameTestEnvironment.h"
#include "MenuLayer.h"
#include "Settings.h"
#include "engine/base/Log.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Sprite.h"
#include "engine/storage/KeyValueStore.h"

namespace {

constexpr int kFirstDealt = 134;  // the whale; the balalaika (6) comes next

const GameSlide::CatalogueEntry& firstDealt() {
  return *GameSlide::catalogueEntry(static_cast<GameSlide::PictureName>(kFirstDealt));
}

// The lines the game's own classes wrote (the decoder's line on why the file failed is the engine's).
std::vector<engine::LogRecord> gameLines() {
  std::vector<engine::LogRecord> lines;
  for (const engine::LogRecord& record : engine::logJournal()) {
    if (record.tag == "MenuLayer" || record.tag == "GameLayer" || record.tag == "GameScreen") lines.push_back(record);
  }
  return lines;
}

class BrokenAsset : public GameTestEnvironment {
 protected:
  void SetUp() override {
    GameTestEnvironment::SetUp();
    addDotAssets();
    copyStringTables();
    addPictureAssets();
    for (const char* name : {"menuItems/menu_dropdown_active.png", "menuItems/menu_dropup_active.png",
                             "menuItems/sound_on.png", "menuItems/sound_off.png", "menuItems/music_on.png",
                             "menuItems/music_off.png", "menuItems/eng.png", "menuItems/ru.png",
                             "buttons/right_active.png", "buttons/right_locked.png"})
      writePicture(std::string("medium/") + name, 40, 40);
  }

  // Breaks `file` (an asset under medium/), then builds the play layer on the deck 134, 6.
  GameLayer* buildWithBroken(const std::string& file) {
    writeAsset("medium/" + file, "not a picture");
    startEngine(683, 384);
    engine::KeyValueStore::instance().setString(Settings::kShuffleArrayKey, "134,6");
    engine::logClearJournal();
    GameLayer* layer = GameLayer::create();
    if (layer != nullptr) stage_->addChild(layer);
    runFor(1.0 / 60);
    return layer;
  }
};

TEST_F(BrokenAsset, eachNamesTheFileAndWhatIsMissedAndTheRestIsBuilt) {
  struct Case {
    std::string file;
    std::string says;  // after the file's name
    // What is left out; everything not named here is checked to be there.
    bool noSound = false, noMusic = false, noLanguage = false;
    int dealt = kFirstDealt;
  };
  const Case cases[] = {
      {"menuItems/sound_on.png",
       " cannot be shown: the menu has no button for it, so the sounds cannot be switched on or off", true},
      {"menuItems/music_on.png",
       " cannot be shown: the menu has no button for it, so the music cannot be switched on or off", false, true},
      {"menuItems/eng.png",
       " cannot be shown: the menu has no button for it, so the language cannot be changed", false, false, true},
      {"menuItems/menu_dropdown_active.png",
       " cannot be shown: the menu's handle shows menuItems/menu_dropup_active.png whether the menu is open or closed"},
      {"menuItems/menu_dropup_active.png",
       " cannot be shown: the menu's handle shows menuItems/menu_dropdown_active.png whether the menu is open or "
       "closed"},
      {"buttons/right_active.png",
       " cannot be shown: the arrow shows buttons/right_locked.png instead"},
      {"buttons/right_locked.png",
       " cannot be shown: the arrow does not change while it is pressed"},
      {firstDealt().picturePath,
       " cannot be shown; it goes back into the deck and the next picture is dealt instead", false, false, false, 6},
      {firstDealt().backgroundPath,
       " cannot be shown; it goes back into the deck and the next picture is dealt instead", false, false, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(assets_ / "medium" / c.file, std::ios::binary);
    const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    GameLayer* layer = buildWithBroken(c.file);
    ASSERT_NE(layer, nullptr);

    const std::vector<engine::LogRecord> lines = gameLines();
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0].message + " / " + lines.back().message);
    EXPECT_EQ(lines[0].priority, engine::LogPriority::Warn) << "the rest still works";
    EXPECT_NE(lines[0].message.find(c.file + c.says), std::string::npos) << lines[0].message;
    if (c.dealt != kFirstDealt) {
      EXPECT_EQ(lines[0].message.find("picture 134 (" + std::string(firstDealt().word) + "): "), 0u) << lines[0].message;
    }

    // The page, the arrow and the menu with the buttons whose pictures could be shown.
    EXPECT_EQ(layer->getFirstScreen()->getPictureValue(), c.dealt);
    EXPECT_FALSE(layer->getFirstScreen()->getPoints().empty());
    EXPECT_NE(layer->childByTag(GameLayer::kArrowMenuTag), nullptr);
    MenuLayer* menu = layer->getMenuLayer();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getSoundItem() == nullptr, c.noSound);
    EXPECT_EQ(menu->getMusicItem() == nullptr, c.noMusic);
    EXPECT_EQ(menu->getLanguageItem() == nullptr, c.noLanguage);
    menu->openMenu(false);
    EXPECT_TRUE(menu->isMenuOpen());
    EXPECT_TRUE(menu->getDropUpHandle()->isVisible());
    if (c.dealt != kFirstDealt) {
      EXPECT_EQ(engine::KeyValueStore::instance().getString(Settings::kShuffleArrayKey), "134")
          << "the picture that failed is kept for later";
    }
    closeGame();
    writeAsset("medium/" + c.file, good);
  }
}

// Both pictures of a part that has two: the part goes, with one line; the rest is built.
TEST_F(BrokenAsset, withoutEitherPictureOfTheArrowOrTheHandleThatPartIsLeftOut) {
  struct Case {
    const char* first;
    const char* second;
    bool arrow, menu;
    const char* says;
  };
  const Case cases[] = {
      {"buttons/right_active.png", "buttons/right_locked.png", false, true,
       "buttons/right_active.png and buttons/right_locked.png cannot be shown: there is no arrow, so no picture "
       "after the first can be dealt"},
      {"menuItems/menu_dropdown_active.png", "menuItems/menu_dropup_active.png", true, false,
       "menuItems/menu_dropdown_active.png and menuItems/menu_dropup_active.png cannot be shown: without its handle "
       "there is no menu (sound, music, language)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    writeAsset(std::string("medium/") + c.second, "not a picture");
    GameLayer* layer = buildWithBroken(c.first);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->childByTag(GameLayer::kArrowMenuTag) != nullptr, c.arrow);
    EXPECT_EQ(layer->getMenuLayer() != nullptr, c.menu);
    EXPECT_EQ(layer->getFirstScreen()->getPictureValue(), kFirstDealt);
    std::vector<engine::LogRecord> lines = gameLines();
    ASSERT_EQ(lines.size(), 1u) << lines.back().message;
    EXPECT_EQ(lines[0].priority, engine::LogPriority::Error);
    EXPECT_EQ(lines[0].message, c.says);
    closeGame();
    writePicture(std::string("medium/") + c.first, 40, 40);
    writePicture(std::string("medium/") + c.second, 40, 40);
  }
}

// A press whose new picture cannot be shown still changes the setting, and says the button
// now shows it wrong.
TEST_F(BrokenAsset, aPressWhosePictureCannotBeShownStillChangesTheSetting) {
  GameLayer* layer = buildWithBroken("menuItems/sound_off.png");
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(gameLines().empty()) << "the sound is on: its off picture is not needed yet";
  layer->getMenuLayer()->getSoundItem()->activate();
  EXPECT_FALSE(Settings::isSoundEnabled());
  std::vector<engine::LogRecord> lines = gameLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message,
            "menuItems/sound_off.png cannot be shown: the sound button still shows the setting as it was before the "
            "press");
}

// Without the dot's disc no picture can be traced: the deal tries a few, each named, and leaves
// the page empty with the arrow and the menu still there.
TEST_F(BrokenAsset, withoutTheDotsDiscThePageStaysEmptyAndSaysWhy) {
  GameLayer* layer = buildWithBroken("dot_blue.png");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->getFirstScreen()->getPictureValue(), -1);
  EXPECT_NE(layer->childByTag(GameLayer::kArrowMenuTag), nullptr);
  EXPECT_NE(layer->getMenuLayer(), nullptr);
  const std::vector<engine::LogRecord> lines = gameLines();
  ASSERT_EQ(lines.size(), 4u);
  const std::string why = ": its dots cannot be made (dot_blue.png or the number font fonts/roboto_white_36/font.fnt "
                          "cannot be shown); it goes back into the deck";
  EXPECT_EQ(lines[0].message, "picture 134 (Whale)" + why + " and the next picture is dealt instead");
  EXPECT_EQ(lines[1].message, "picture 6 (Balalaika)" + why + " and the next picture is dealt instead");
  EXPECT_EQ(lines[3].priority, engine::LogPriority::Error);
  EXPECT_NE(lines[3].message.find(why + ", and after 4 pictures in a row that cannot be shown the page stays empty "
                                        "until the arrow deals again"),
            std::string::npos)
      << lines[3].message;
}

}  // namespace
