/*
 * Plays its parts in turn through step(), which starts a part when it is reached, passes on the
 * time it left over and stops it once done. The index and the started flag keep the position
 * between calls.
 */
#include "engine/scene/Sequence.h"

#include <new>

#include "engine/base/Ref.h"

namespace engine {

Sequence* Sequence::create(std::initializer_list<Action*> actions) { return create(std::vector<Action*>(actions)); }

Sequence* Sequence::create(const std::vector<Action*>& actions) {
  return autoreleasedIfInitialised(new (std::nothrow) Sequence(actions));
}

Sequence::Sequence(const std::vector<Action*>& actions) : Action(0) {
  double total = 0;
  for (Action* action : actions) {
    if (!action) continue;
    actions_.pushBack(action);
    total += action->duration();
  }
  duration_ = static_cast<float>(total);
}

Sequence::~Sequence() = default;

void Sequence::onStart() {
  current_ = 0;
  currentStarted_ = false;
}

double Sequence::step(double dt) {
  if (done_ || !target_) return 0;
  Ref<Action> keepAlive(this);  // a part's call-back may stop this sequence and drop the last reference
  Node* target = target_;
  double remaining = dt;
  while (current_ < actions_.size()) {
    Action* part = actions_[current_];
    if (!currentStarted_) {
      part->start(target);
      currentStarted_ = true;
    }
    // With parts of 1 s and 2 s, a first step of 1.5 s leaves 0.5 s for the second.
    remaining = part->step(remaining);
    if (!target_) break;  // stopped from inside the part
    if (!part->isDone()) {
      remaining = 0;
      break;
    }
    part->stop();
    ++current_;
    currentStarted_ = false;
  }
  // An empty sequence is done on its first step and returns all of dt.
  if (target_ && current_ >= actions_.size()) done_ = true;
  return done_ ? remaining : 0;
}

void Sequence::stop() {
  // A part not yet started, or already stopped by step(), is left alone.
  if (current_ < actions_.size() && currentStarted_) actions_[current_]->stop();
  Action::stop();
}

}  // namespace engine
