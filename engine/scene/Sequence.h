#pragma once
// Runs actions one after another on the same node; time left over when one ends goes to the
// next, so a sequence lasts exactly the sum of its parts. Retains its parts.
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "engine/base/RefVector.h"
#include "engine/scene/Action.h"

namespace engine {

class Sequence : public Action {
 public:
  // Null entries are skipped. Autoreleased.
  static Sequence* create(std::initializer_list<Action*> actions);
  static Sequence* create(const std::vector<Action*>& actions);

  double step(double dt) override;
  void stop() override;

 protected:
  explicit Sequence(const std::vector<Action*>& actions);
  ~Sequence() override;
  void onStart() override;

 private:
  RefVector<Action> actions_;
  size_t current_ = 0;
  bool currentStarted_ = false;
};

}  // namespace engine
