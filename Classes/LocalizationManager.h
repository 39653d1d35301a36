#pragma once
// The interface language and its string table. One instance at a time, belonging to the running
// engine: getInstanse creates it for the language in force, changeLocalTo destroys it, and the
// next getInstanse builds the one for the new language. Main thread only; a pointer from getInstanse is valid until the next
// language change.
#include <cstddef>
#include <string>

#include <rapidjson/document.h>

#include "Local.h"

class LocalizationManager {
 public:
  // Posted, with no object, after every language change.
  static constexpr const char* kChangeLanguageNotification = "change_language_notification_post";
  // A table is a few dozen short strings (560 bytes in English); a file or a value far past
  // these is not one, and a value is copied into every path and log line made from it. The value
  // limit is above the shelf's 4 KiB for an address, so an over-long address is still the
  // shelf's to refuse with its own reason.
  static constexpr size_t kMaxTableBytes = size_t{64} << 10;
  static constexpr size_t kMaxValueBytes = size_t{16} << 10;

  // The instance, created first for getLocal() when there is none.
  static LocalizationManager* getInstanse();
  // Destroys the instance, if any, without storing or announcing anything.
  static void resetInstance();

  // Loads the table of `local` ("json/en.json", "json/ru.json"; any other value loads nothing).
  explicit LocalizationManager(Local local);
  ~LocalizationManager() = default;
  LocalizationManager(const LocalizationManager&) = delete;
  LocalizationManager& operator=(const LocalizationManager&) = delete;

  // A copy of the key's string value; empty with one log line naming the key when the key is
  // missing, its value is not a string, or the table did not load.
  std::string getStringForKey(std::string key) const;

  // English becomes Russian and Russian English, through changeLocalTo. Destroys this instance:
  // the caller must not use its pointer afterwards.
  void changeLanguage();
  // Stores `local`, destroys the instance and posts kChangeLanguageNotification; observers
  // that look a string up already get the new language.
  static void changeLocalTo(Local local);

  // Reads the file through the asset search paths, drops everything after its last '}' and
  // parses the rest into the table. A missing file, one over kMaxTableBytes (refused unread) or
  // a parse error leaves the table empty; a string value over kMaxValueBytes is left out, with
  // one log line naming its key.
  void parseFileToFileName(std::string fileName);

  // The language for a new instance: the device's on the first start (which clears
  // "is_first_run"), otherwise getCurrentLocal().
  static Local getLocal();
  // The stored language, or the device's when none is stored.
  static Local getCurrentLocal();
  // The device's language: Russian for "ru", English for every other.
  static Local getDefaultLocal();

  // The table file of a language; empty for a value that names none.
  static std::string fileNameFor(Local local);

 private:
  rapidjson::Document document_;
};
