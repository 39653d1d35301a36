#pragma once
// A finger tracing the octopus on a PerfGame: down on dot 1, then along each line to the next
// dot in six frames, one frame per step. Main thread only; the game must outlive it.
#include "engine/math/Vec2.h"

class PerfGame;

class OctopusTracer {
 public:
  static constexpr int kOctopus = 89;
  static constexpr int kFramesPerSegment = 6;

  explicit OctopusTracer(PerfGame& game);
  // Whether the game shows the octopus.
  bool ok() const;
  // One touch event and one frame; true once the last dot has been reached.
  bool step();
  // Lifts the finger and deals the octopus again, ready for the next tracing.
  void dealAgain();

 private:
  PerfGame& game_;
  bool down_ = false;
  size_t segment_ = 0;
  int step_ = 0;
  engine::Vec2 from_{}, to_{};
};
