#include "LocalizationManager.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "Settings.h"
#include "engine/app/Engine.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/platform/Platform.h"
#include "engine/scene/NotificationHub.h"
#include "engine/storage/KeyValueStore.h"

namespace {

constexpr const char* kTag = "localization";

// The instance lives in a slot of the running engine, so it goes with the engine's run.
const char kInstanceSlot = 0;

// A string table is one object of strings; anything nested this deep is not one, and a deep
// enough nesting would cost a parser its stack.
constexpr int kMaxNesting = 32;

// The deepest nesting of arrays and objects in `text`, brackets inside strings not counted.
int nestingDepth(const std::string& text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

LocalizationManager* LocalizationManager::getInstanse() {
  std::shared_ptr<void>& slot = engine::Engine::running().runSlot(&kInstanceSlot);
  if (!slot) slot = std::make_shared<LocalizationManager>(getLocal());
  return static_cast<LocalizationManager*>(slot.get());
}

void LocalizationManager::resetInstance() {
  if (engine::Engine* running = engine::Engine::current()) running->runSlot(&kInstanceSlot).reset();
}

LocalizationManager::LocalizationManager(Local local) { parseFileToFileName(fileNameFor(local)); }

std::string LocalizationManager::fileNameFor(Local local) {
  switch (local) {
    case Local::English: return "json/en.json";
    case Local::Russian: return "json/ru.json";
  }
  return "";
}

void LocalizationManager::parseFileToFileName(std::string fileName) {
  std::optional<std::string> read = engine::FileSystem::instance().readText(fileName, kMaxTableBytes, "string table");
  if (!read) {
    document_.SetNull();  // the reader said why
    return;
  }
  std::string text = std::move(*read);
  // Tables have been shipped with bytes after the object (a trailing NUL, stray characters);
  // the object itself is all that counts.
  size_t brace = text.rfind('}');
  text.resize(brace == std::string::npos ? 0 : brace + 1);
  if (nestingDepth(text) > kMaxNesting) {
    ENGINE_LOGE(kTag, "string table \"%s\" nests deeper than %d levels; it is not a string table", fileName.c_str(),
                kMaxNesting);
    document_.SetNull();
    return;
  }
  // Iterative, so no input can exhaust the stack.
  document_.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (document_.HasParseError()) {
    ENGINE_LOGE(kTag, "string table \"%s\" did not parse (error %d at offset %zu)", fileName.c_str(),
                static_cast<int>(document_.GetParseError()), document_.GetErrorOffset());
    return;
  }
  if (!document_.IsObject()) return;
  // By index: the library's iterators compare ambiguously under C++20.
  for (rapidjson::SizeType i = 0; i < document_.MemberCount();) {
    const auto member = document_.MemberBegin() + i;
    if (member->value.IsString() && member->value.GetStringLength() > kMaxValueBytes) {
      ENGINE_LOGE(kTag, "string table \"%s\": \"%.64s\" is %u bytes long, over %zu; left out", fileName.c_str(),
                  member->name.GetString(), member->value.GetStringLength(), kMaxValueBytes);
      document_.EraseMember(member);
    } else {
      ++i;
    }
  }
}

std::string LocalizationManager::getStringForKey(std::string key) const {
  if (document_.IsObject()) {
    auto member = document_.FindMember(key.c_str());
    if (member != document_.MemberEnd() && member->value.IsString()) {
      return std::string(member->value.GetString(), member->value.GetStringLength());
    }
  }
  ENGINE_LOGE(kTag, "no string for key \"%s\"", key.c_str());
  return "";
}

void LocalizationManager::changeLanguage() {
  switch (getCurrentLocal()) {
    case Local::English: changeLocalTo(Local::Russian); break;
    case Local::Russian: changeLocalTo(Local::English); break;
  }
  // `this` may be gone now: nothing below may touch it.
}

void LocalizationManager::changeLocalTo(Local local) {
  Settings::setCurrentLocal(local);
  resetInstance();
  engine::NotificationHub::instance().post(kChangeLanguageNotification);
}

Local LocalizationManager::getLocal() {
  engine::KeyValueStore& store = engine::KeyValueStore::instance();
  if (store.getBool(Settings::kFirstRunKey, true)) {
    // The language itself stays unstored, so later starts keep following the device until the
    // player picks one in the menu.
    store.setBool(Settings::kFirstRunKey, false);
    return getDefaultLocal();
  }
  return getCurrentLocal();
}

Local LocalizationManager::getCurrentLocal() { return Settings::storedLocalOr(getDefaultLocal()); }

Local LocalizationManager::getDefaultLocal() {
  return engine::Platform::deviceLanguage() == "ru" ? Local::Russian : Local::English;
}
