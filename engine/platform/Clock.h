#pragma once
// The clocks a run reads: calendar time, the wall clock and a steady clock for frame time.
// The engine advances its clock once per frame with the frame's time. Main thread only.
#include <cstdint>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Calendar time in whole seconds (what time() gives).
  virtual int64_t calendarSeconds() const = 0;
  // The wall clock in microseconds (what gettimeofday() gives).
  virtual int64_t wallClockMicros() const = 0;
  // Seconds on a clock that never jumps; only differences mean anything.
  virtual double steadySeconds() const = 0;
  // Called by the engine at the start of each frame with the frame's time in seconds (>= 0).
  virtual void advance(double seconds) = 0;
};

// The machine's clocks; advance() does nothing.
class SystemClock : public Clock {
 public:
  int64_t calendarSeconds() const override;
  int64_t wallClockMicros() const override;
  double steadySeconds() const override;
  void advance(double) override {}
};

// Clocks that start at a given calendar second and move only with frame time, so a scripted
// run means the same on every machine. The time is derived from the number of frames of each
// length, not summed step by step: after 180 frames of 1/60 s it reads exactly 3 s.
class FrameClock : public Clock {
 public:
  explicit FrameClock(int64_t epochSeconds);
  int64_t calendarSeconds() const override;
  int64_t wallClockMicros() const override;
  double steadySeconds() const override { return elapsed(); }
  void advance(double seconds) override;
  // Frame time since the epoch, in seconds.
  double elapsed() const;

 private:
  int64_t epochSeconds_;
  double before_ = 0;    // time of the frames before the current run of equal steps
  double step_ = 0;      // the length of the current run's steps
  long stepCount_ = 0;   // frames in the current run
};

}  // namespace engine
