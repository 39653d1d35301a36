#pragma once
// What the game asks of the device beyond the engine: its language and the clocks.
// Headless runs (and tests) set them: the clocks then start at a given epoch and advance with
// frame time only, so a scripted session means the same on every machine. Main thread only.
#include <cstdint>
#include <string>

namespace engine {

class Platform {
 public:
  // The device's current language as a lower-case ISO 639-1 code ("en", "ru", "de").
  // From the locale set with setLocale, else LC_ALL, LC_MESSAGES, LANG; "en" when none is set.
  static std::string deviceLanguage();
  static void setLocale(const std::string& locale);  // "ru_RU.UTF-8", "de"; empty: environment

  // Calendar time in whole seconds (what time() gives) and the wall clock in microseconds
  // (what gettimeofday() gives).
  static int64_t calendarSeconds();
  static int64_t wallClockMicros();
  // Fixes the clocks to start at `epochSeconds` and advance only through advanceClock().
  static void useFrameClock(int64_t epochSeconds);
  static void useSystemClock();
  static void advanceClock(double seconds);
};

}  // namespace engine
