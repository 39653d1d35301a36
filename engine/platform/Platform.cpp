#include "engine/platform/Platform.h"

#include <cctype>
#include <cstdlib>

namespace engine {
namespace {

// The first of LC_ALL, LC_MESSAGES, LANG that is set and not empty, as the C library
// resolves message catalogues.
std::string environmentLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

}  // namespace

std::string Platform::deviceLanguage() {
  const std::string& set = PlatformState::instance().locale;
  std::string locale = set.empty() ? environmentLocale() : set;
  // "ru_RU.UTF-8@euro" -> "ru"; a region may also follow a hyphen ("pt-BR").
  std::string language;
  for (char c : locale) {
    if (c == '_' || c == '-' || c == '.' || c == '@') break;
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (language.empty() || language == "c" || language == "posix") return "en";
  return language;
}

void Platform::setLocale(const std::string& locale) { PlatformState::instance().locale = locale; }

int64_t Platform::calendarSeconds() { return PlatformState::instance().clock->calendarSeconds(); }

int64_t Platform::wallClockMicros() { return PlatformState::instance().clock->wallClockMicros(); }

}  // namespace engine
