#pragma once
// The game's start on any host, in the order the app's activity gives it on a device: the
// services the game reads first (its files, the language, the store), then the library's entry,
// which creates the application, then the engine's launch of it. The host makes the engine
// (from its platform's backends) before, and runs frames after. Main thread only.
#include <string>

#include "Entry.h"
#include "engine/backends/Backends.h"

namespace engine {
class Engine;
}

namespace host {

// The game's name and version: its window title, default data directory and HTTP user agent.
engine::AppIdentity identity();

using EntryFunction = decltype(&dotgame_android_app_init);

struct Places {
  std::string assetRoot;
  std::string writableDir;
  std::string locale;  // "ru_RU.UTF-8", "de"; empty: from the environment
};
// Points the engine's files at the assets and the data and sets the language; then opens the
// store, so a damaged file is set aside before the game reads its first switch. A service that
// cannot start (no sound card, an unusable data directory) says so itself, and the game plays on
// without it.
void prepare(const Places& places);

// Calls `entry`, then launches the application it made. False, with one log line naming
// `from` (where the entry came from), when it made none or the launch failed.
bool launch(engine::Engine& engine, EntryFunction entry, const std::string& from);

}  // namespace host
