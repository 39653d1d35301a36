#include "host/FramePacer.h"

#include <algorithm>

#include "engine/app/Engine.h"

namespace host {

FramePacer::FramePacer(Mode mode, double now) : mode_(mode), lastFrame_(now) {}

FramePacer::Steps FramePacer::begin(double now, double interval) {
  if (mode_ == Mode::Stepped) return {0, interval};
  Steps steps;
  double elapsed = now - lastFrame_;
  lastFrame_ = now;
  if (sleptFor_ > 0) {
    // Up to one frame short of what the engine waited for (a late wake-up skips nothing); the
    // frame itself then runs as any other, so an action that it starts (the call the sleep was
    // for, a touch's answer) is not carried that far at once.
    const double slept = std::min(elapsed, sleptFor_) - interval;
    sleptFor_ = 0;
    if (slept > 0) {
      steps.slept = slept;
      elapsed -= slept;
    }
  }
  steps.frame = std::clamp(elapsed, 0.0, kLongestFrame);
  return steps;
}

FramePacer::Next FramePacer::next(const engine::Engine& engine, double deadline) {
  if (mode_ == Mode::Stepped) return {};
  const double idle = std::min(engine.secondsUntilFrameNeeded(), std::max(0.0, deadline));
  if (idle < kShortestSleep) return {Next::Kind::Frame, idle == 0 && engine.movesOnlySlowly(), idle};
  sleptFor_ = idle;
  return {idle == kNever ? Next::Kind::Wait : Next::Kind::Sleep, false, idle};
}

void FramePacer::restart(double now) {
  lastFrame_ = now;
  sleptFor_ = 0;
}

}  // namespace host
