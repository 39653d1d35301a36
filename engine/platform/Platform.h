#pragma once
// What the game asks of the device beyond the engine: its language and the clocks, both
// belonging to the running engine, whose backends bring the clock (Backends::clock). Headless
// runs (and tests) use a FrameClock: the clocks then start at a given epoch and advance with
// frame time only, so a scripted session means the same on every machine. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/Clock.h"

namespace engine {

class Platform {
 public:
  // The device's current language as a lower-case ISO 639-1 code ("en", "ru", "de").
  // From the locale set with setLocale, else LC_ALL, LC_MESSAGES, LANG; "en" when none is set.
  static std::string deviceLanguage();
  static void setLocale(const std::string& locale);  // "ru_RU.UTF-8", "de"; empty: environment

  // Calendar time in whole seconds (what time() gives) and the wall clock in microseconds
  // (what gettimeofday() gives), from the running engine's clock.
  static int64_t calendarSeconds();
  static int64_t wallClockMicros();
};

// The device's state for one run; the engine owns it.
struct PlatformState {
  static PlatformState& instance();  // the running engine's
  std::string locale;                // set by setLocale; empty: from the environment
  std::unique_ptr<Clock> clock = std::make_unique<SystemClock>();
};

}  // namespace engine
