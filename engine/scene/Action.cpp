#include "engine/scene/Action.h"

#include <algorithm>

namespace engine {
namespace {

// Frame deltas are sums of binary fractions of a second; a tolerance lets a 0.2 s action end
// on its twelfth 1/60 s step instead of a thirteenth one that would overshoot by a frame.
constexpr double kEpsilon = 1e-6;

}  // namespace

void Action::start(Node* target) {
  target_ = target;
  elapsed_ = 0;
  done_ = false;
  onStart();
}

double Action::step(double dt) {
  if (done_ || !target_) return 0;
  elapsed_ += dt;
  if (elapsed_ + kEpsilon >= duration_) {
    double leftover = std::max(0.0, elapsed_ - duration_);
    done_ = true;
    update(1.0f);
    return leftover;
  }
  update(static_cast<float>(elapsed_ / duration_));
  return 0;
}

void Action::stop() { target_ = nullptr; }

}  // namespace engine
