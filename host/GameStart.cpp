/*
 * Gives the engine's services their directories and language, then runs the game's entry function
 * and launches the application it made.
 */
#include "host/GameStart.h"

#include "engine/app/Application.h"
#include "engine/app/Engine.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/platform/Platform.h"
#include "engine/storage/KeyValueStore.h"

namespace host {
namespace {
constexpr const char* kTag = "host";
}

engine::AppIdentity identity() { return {"dotgame", DOTGAME_VERSION}; }

void prepare(const Places& places) {
  engine::FileSystem& files = engine::FileSystem::instance();
  files.setAssetRoot(places.assetRoot);
  files.setWritableDir(places.writableDir);
  engine::Platform::setLocale(places.locale);
  // Called only to open the store now; it comes after the writable directory is set.
  engine::KeyValueStore::instance();
}

bool launch(engine::Engine& engine, EntryFunction entry, const std::string& from) {
  // The entry's success is judged only by whether an application exists afterwards.
  entry(nullptr);
  if (!engine::Application::instance()) {
    ENGINE_LOGE(kTag, "the entry function of %s made no application", from.c_str());
    return false;
  }
  if (!engine.launch()) {
    ENGINE_LOGE(kTag, "the game failed to launch");
    return false;
  }
  return true;
}

}  // namespace host
