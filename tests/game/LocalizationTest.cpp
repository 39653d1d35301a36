#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "GameTestEnvironment.h"
#include "LocalizationManager.h"
#include "Settings.h"
#include "engine/base/Log.h"
#include "engine/scene/NotificationHub.h"
#include "engine/storage/KeyValueStore.h"

namespace {

constexpr int kAbsent = -1;

std::string soundFolder() { return LocalizationManager::getInstanse()->getStringForKey("game_resourses_sound_path"); }

int storedLanguage() { return engine::KeyValueStore::instance().getInt(Settings::kLanguageKey, kAbsent); }

}  // namespace

class Localization : public GameTestEnvironment {
 protected:
  void SetUp() override {
    GameTestEnvironment::SetUp();
    copyStringTables();
  }
};

TEST_F(Localization, firstStartFollowsTheDeviceAndStoresNoLanguage) {
  struct Case {
    const char* locale;
    const char* folder;
  };
  for (const Case& c : {Case{"ru_RU.UTF-8", "ru/names/"}, Case{"de_DE.UTF-8", "en/names/"}}) {
    SCOPED_TRACE(c.locale);
    engine::KeyValueStore::instance().setBool(Settings::kFirstRunKey, true);
    restart();
    setDeviceLocale(c.locale);
    EXPECT_EQ(soundFolder(), c.folder);
    EXPECT_FALSE(engine::KeyValueStore::instance().getBool(Settings::kFirstRunKey, true));
    EXPECT_EQ(storedLanguage(), kAbsent);

    // Later starts still follow the device while the player has picked nothing.
    restart();
    EXPECT_EQ(soundFolder(), c.folder);
  }
}

TEST_F(Localization, aStoredLanguageWinsOverTheDevice) {
  setDeviceLocale("ru_RU.UTF-8");
  EXPECT_EQ(LocalizationManager::getCurrentLocal(), Local::Russian);
  EXPECT_EQ(Settings::getCurrentLocal(), Local::English);  // the menu's reading differs until a change

  EXPECT_EQ(soundFolder(), "ru/names/");
  LocalizationManager::getInstanse()->changeLanguage();  // what the menu's language button does
  for (int start = 0; start < 2; ++start) {
    restart();
    EXPECT_EQ(soundFolder(), "en/names/");
  }
  EXPECT_EQ(storedLanguage(), static_cast<int>(Local::English));
}

TEST_F(Localization, twoChangesPostTwiceAndReturnToTheFirstTable) {
  std::vector<std::string> seenByObserver;
  engine::NotificationHub::instance().addObserver(this, LocalizationManager::kChangeLanguageNotification,
                                                 [&](engine::RefCounted*) { seenByObserver.push_back(soundFolder()); });
  EXPECT_EQ(soundFolder(), "en/names/");
  LocalizationManager::getInstanse()->changeLanguage();
  EXPECT_EQ(soundFolder(), "ru/names/");
  LocalizationManager::getInstanse()->changeLanguage();
  EXPECT_EQ(soundFolder(), "en/names/");
  // Observers run after the old table is gone, so they already read the new language.
  EXPECT_EQ(seenByObserver, (std::vector<std::string>{"ru/names/", "en/names/"}));
  engine::NotificationHub::instance().removeAllObservers(this);
}

TEST_F(Localization, aTableEndsAtItsLastClosingBrace) {
  std::string table = "{\"parental_gate_title\": \"Hi\"}\n";
  table += '\0';
  table += "junk ] ,";
  writeAsset("json/en.json", table);
  EXPECT_EQ(LocalizationManager::getInstanse()->getStringForKey("parental_gate_title"), "Hi");
  EXPECT_EQ(engine::logErrorCount(), 0);
}

// Nesting deep enough to exhaust a recursive parser's stack is refused in one line; a little
// nesting, or brackets inside a string, is nothing special.
TEST_F(Localization, aDeeplyNestedTableIsRefusedInOneLine) {
  // As deep as fits in a table's 64 KiB.
  const std::string deep = std::string(30000, '[') + std::string(30000, ']');
  writeAsset("json/en.json", "{\"a\":" + deep + ", \"parental_gate_title\": \"Hi\"}");
  engine::logClearJournal();
  {
    LocalizationManager manager(Local::English);
    const std::string lines = journalLines("localization");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("nests deeper than"), std::string::npos) << lines;
    EXPECT_EQ(manager.getStringForKey("parental_gate_title"), "");
  }
  writeAsset("json/en.json", "{\"a\": [[{\"b\": [1]}]], \"c\": \"" + std::string(100, '[') +
                                 "\\\"\", \"parental_gate_title\": \"Hi\"}");
  LocalizationManager shallow(Local::English);
  EXPECT_EQ(shallow.getStringForKey("parental_gate_title"), "Hi");
  EXPECT_EQ(shallow.getStringForKey("c"), std::string(100, '[') + "\"");
}

// A value over the limit is left out of the table with one line naming it, so no path or line
// is made from it; one at the limit, and the table's other values, are kept.
TEST_F(Localization, aValueOverItsLimitIsLeftOutInOneLine) {
  const std::string over(LocalizationManager::kMaxValueBytes + 1, 'n');
  const std::string atLimit(LocalizationManager::kMaxValueBytes, 't');
  writeAsset("json/en.json", "{\"game_resourses_sound_number_path\": \"" + over + "\", \"parental_gate_title\": \"" +
                                 atLimit + "\", \"game_resourses_sound_path\": \"en/names/\"}");
  engine::logClearJournal();
  LocalizationManager manager(Local::English);
  const std::string lines = journalLines("localization");
  EXPECT_EQ(lines, "string table \"json/en.json\": \"game_resourses_sound_number_path\" is " +
                       std::to_string(over.size()) + " bytes long, over " +
                       std::to_string(LocalizationManager::kMaxValueBytes) + "; left out\n");
  EXPECT_EQ(manager.getStringForKey("parental_gate_title"), atLimit);
  EXPECT_EQ(manager.getStringForKey("game_resourses_sound_path"), "en/names/");
  EXPECT_EQ(manager.getStringForKey("game_resourses_sound_number_path"), "");
}

TEST_F(Localization, aFailedLookupIsEmptyAndNamesTheKey) {
  struct Case {
    const char* table;
    const char* key;
  };
  const Case cases[] = {
      {"{\"a\": \"x\"}", "missing_key"},
      {"{\"a\": 5}", "a"},
      {"{\"a\": \"x\",}", "a"},  // does not parse
      {"no brace at all", "a"},
      {"[\"a\"]", "a"},  // not an object
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    writeAsset("json/en.json", c.table);
    LocalizationManager manager(Local::English);
    engine::logClearJournal();
    EXPECT_EQ(manager.getStringForKey(c.key), "");
    EXPECT_EQ(journalLines("localization"), std::string("no string for key \"") + c.key + "\"\n");
  }
  // A value that names no language loads nothing and does not crash.
  LocalizationManager none(static_cast<Local>(2));
  EXPECT_EQ(none.getStringForKey("a"), "");
}

TEST_F(Localization, bothTablesHoldEveryKeyAsAString) {
  const char* keys[] = {"game_resourses_sound_path", "game_resourses_sound_number_path", "parental_gate_title",
                        "parental_gate_question_push", "parental_gate_question_and", "parental_gate_question_locker",
                        "parental_gate_locker_one", "parental_gate_locker_two", "parental_gate_locker_three",
                        "parental_gate_locker_four", "parental_gate_locker_five"};
  for (Local local : {Local::English, Local::Russian}) {
    LocalizationManager manager(local);
    engine::logClearJournal();
    for (const char* key : keys) EXPECT_FALSE(manager.getStringForKey(key).empty()) << key;
    // The more-games addresses ship empty (no request, no button) until a publisher sets them;
    // the keys are there, so looking them up says nothing.
    for (const char* key : {"APPS_SHELF_ICON_URL_ANDROID", "APPS_SHELF_SITE_URL_ANDROID"})
      EXPECT_EQ(manager.getStringForKey(key), "") << key;
    EXPECT_EQ(journalLines("localization"), "");
    // The gate's question is its pieces joined with nothing between them.
    std::string question = manager.getStringForKey("parental_gate_question_push") +
                           manager.getStringForKey("parental_gate_locker_two") +
                           manager.getStringForKey("parental_gate_question_and") +
                           manager.getStringForKey("parental_gate_locker_five") +
                           manager.getStringForKey("parental_gate_question_locker");
    EXPECT_EQ(question.find("  "), std::string::npos) << question;
  }
  EXPECT_EQ(engine::logErrorCount(), 0);
}
