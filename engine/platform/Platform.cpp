#include "engine/platform/Platform.h"

#include <sys/time.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "engine/base/Log.h"

namespace engine {
namespace {

struct PlatformState {
  std::string locale;  // set by setLocale; empty: from the environment
  bool frameClock = false;
  int64_t epochSeconds = 0;
  double elapsed = 0;  // frame time in seconds since useFrameClock; summed unrounded so 1/60 s steps do not drift
};

PlatformState& state() {
  static PlatformState s;
  return s;
}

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
  std::string locale = state().locale.empty() ? environmentLocale() : state().locale;
  // "ru_RU.UTF-8@euro" -> "ru"; a region may also follow a hyphen ("pt-BR").
  std::string language;
  for (char c : locale) {
    if (c == '_' || c == '-' || c == '.' || c == '@') break;
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (language.empty() || language == "c" || language == "posix") return "en";
  return language;
}

void Platform::setLocale(const std::string& locale) { state().locale = locale; }

int64_t Platform::calendarSeconds() {
  const PlatformState& s = state();
  if (!s.frameClock) return static_cast<int64_t>(std::time(nullptr));
  return s.epochSeconds + static_cast<int64_t>(std::floor(s.elapsed));
}

int64_t Platform::wallClockMicros() {
  const PlatformState& s = state();
  if (!s.frameClock) {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
  }
  return s.epochSeconds * 1000000 + std::llround(s.elapsed * 1e6);
}

void Platform::useFrameClock(int64_t epochSeconds) {
  PlatformState& s = state();
  s.frameClock = true;
  s.epochSeconds = epochSeconds;
  s.elapsed = 0;
}

void Platform::useSystemClock() { state().frameClock = false; }

void Platform::advanceClock(double seconds) {
  if (!ENGINE_CHECK(seconds >= 0 && std::isfinite(seconds), "advanceClock(%g): time only runs forward", seconds))
    return;
  PlatformState& s = state();
  if (s.frameClock) s.elapsed += seconds;
}

}  // namespace engine
