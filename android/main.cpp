// The library's entry points: the Android entry, which the app's activity (or the desktop
// host) calls once after loading the library, before the engine launches the application;
// the picture listing the desktop host offers with --list-pictures; and the assets needed
// next, for a host that fetches them ahead.
#include "Entry.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "GameApplication.h"
#include "GameSlide.h"
#include "LocalizationManager.h"
#include "Settings.h"
#include "engine/base/Log.h"

extern "C" __attribute__((visibility("default"))) void dotgame_android_app_init(JNIEnv* env) {
  static_cast<void>(env);  // the game needs nothing from Java
  ENGINE_LOGD("main", "%s", __func__);
  // Registers itself as the process's application; the engine never deletes it.
  new GameApplication();
}

// Prints the catalogue as one JSON array on standard output, one object per PictureName value
// in value order: value, name, soundName, background, picture and dots ({x, y, number} in grid
// cells, number order). Needs no engine. Returns 0.
extern "C" __attribute__((visibility("default"))) int dotgame_list_pictures(void) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  for (int value = 0; value < GameSlide::kPictureCount; ++value) {
    const GameSlide::CatalogueEntry* entry = GameSlide::catalogueEntry(static_cast<GameSlide::PictureName>(value));
    writer.StartObject();
    writer.Key("value");
    writer.Int(value);
    writer.Key("name");
    writer.String(entry->word);
    writer.Key("soundName");
    writer.String(entry->soundName);
    writer.Key("background");
    writer.String(entry->backgroundPath);
    writer.Key("picture");
    writer.String(entry->picturePath);
    writer.Key("dots");
    writer.StartArray();
    int number = 1;
    for (const GameSlide::AbstractPoint& dot : entry->dots) {
      writer.StartObject();
      // Tenths of a cell, written as such rather than as the nearest float.
      writer.Key("x");
      writer.Double(std::round(dot.x * 10.0) / 10.0);
      writer.Key("y");
      writer.Double(std::round(dot.y * 10.0) / 10.0);
      writer.Key("number");
      writer.Int(number++);
      writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
  }
  writer.EndArray();
  std::fputs(buffer.GetString(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return 0;
}

// The assets the game will open soon, one a line, relative to the asset root; a line ending
// in '/' stands for the whole folder: the spoken numbers of the current language, then the
// backgrounds, pictures and spoken names of the next two deals of the stored deck. A host
// whose assets arrive over a network fetches them ahead of need. The text stays valid until
// the next call; the engine must be running.
extern "C" __attribute__((visibility("default"))) const char* dotgame_upcoming_assets(void) {
  static std::string text;
  const LocalizationManager* strings = LocalizationManager::getInstanse();
  text = "sounds/" + strings->getStringForKey("game_resourses_sound_number_path") + "\n";
  const std::string names = strings->getStringForKey("game_resourses_sound_path");
  const std::vector<int> deck = Settings::storedDeck();
  for (size_t i = 0; i < deck.size() && i < 2; ++i) {
    const GameSlide::CatalogueEntry* entry = GameSlide::catalogueEntry(static_cast<GameSlide::PictureName>(deck[i]));
    if (entry == nullptr) continue;
    text += std::string("medium/") + entry->backgroundPath + "\nmedium/" + entry->picturePath + "\n";
    if (*entry->soundName) text += "sounds/" + names + entry->soundName + ".mp3\n";
  }
  return text.c_str();
}
