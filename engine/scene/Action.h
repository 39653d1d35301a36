#pragma once
// Something a node does over frame time. An action runs on one node at a time; it may be used
// again (in a later run or twice in one sequence), since starting resets it.
// Timing: an action of duration d started in some frame is stepped with that frame's delta
// time and every later one; it ends in the frame where its accumulated time reaches d (so at
// exactly d when the delta divides d). Instant actions (duration 0) finish on their first step.
// Main thread only.
#include "engine/base/RefCounted.h"

namespace engine {

class Node;

class Action : public RefCounted {
 public:
  float duration() const { return duration_; }
  bool isDone() const { return done_; }
  Node* target() const { return target_; }
  // A slow action changes little from one frame to the next (an idle cue such as a dot's
  // pulse): a host that spares the battery may run fewer frames while nothing else moves. Only
  // how often frames come changes, never what a frame shows at a given time. Read from the
  // action given to runAction, not from the parts of a sequence.
  void setSlow(bool slow) { slow_ = slow; }
  bool isSlow() const { return slow_; }

  // Engine use (ActionManager, Sequence). Resets the action and binds it to `target`.
  void start(Node* target);
  // Advances by dt seconds; returns the seconds left over past the end (0 while running).
  virtual double step(double dt);
  // Unbinds the action; it does nothing more.
  virtual void stop();

 protected:
  explicit Action(float duration) : duration_(duration < 0 ? 0 : duration) {}

  // Called by start() once the target is set: capture the starting state here.
  virtual void onStart() {}
  // `progress` in 0..1; 1 exactly on the last step.
  virtual void update(float progress) { (void)progress; }

  Node* target_ = nullptr;
  double elapsed_ = 0;
  float duration_;
  bool done_ = false;
  bool slow_ = false;
};

}  // namespace engine
