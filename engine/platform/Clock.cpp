#include "engine/platform/Clock.h"

#include <sys/time.h>

#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/base/Log.h"

namespace engine {

int64_t SystemClock::calendarSeconds() const { return static_cast<int64_t>(std::time(nullptr)); }

int64_t SystemClock::wallClockMicros() const {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

double SystemClock::steadySeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

FrameClock::FrameClock(int64_t epochSeconds) : epochSeconds_(epochSeconds) {}

void FrameClock::advance(double seconds) {
  if (!ENGINE_CHECK(seconds >= 0 && std::isfinite(seconds), "advance(%g): time only runs forward", seconds)) return;
  if (seconds == 0) return;
  if (seconds != step_) {
    before_ = elapsed();
    step_ = seconds;
    stepCount_ = 0;
  }
  ++stepCount_;
}

double FrameClock::elapsed() const {
  if (stepCount_ == 0) return before_;
  // Divided by the rate rather than multiplied by the step: 1/60 is not exact in binary, but
  // 1 / (1/60) rounds back to 60, so whole seconds of frames come out whole.
  return before_ + static_cast<double>(stepCount_) / (1.0 / step_);
}

int64_t FrameClock::calendarSeconds() const {
  return epochSeconds_ + static_cast<int64_t>(std::floor(elapsed()));
}

int64_t FrameClock::wallClockMicros() const { return epochSeconds_ * 1000000 + std::llround(elapsed() * 1e6); }

}  // namespace engine
