/*
 * Plays one finger as touch events, each followed by a game frame. Once step() returns true,
 * dealAgain() must run before the next tracing, as only it clears the pressed state.
 */
#include "OctopusTracer.h"

#include "GameScreen.h"
#include "PerfGame.h"
#include "Settings.h"
#include "engine/app/Engine.h"

OctopusTracer::OctopusTracer(PerfGame& game) : game_(game) {}

bool OctopusTracer::ok() const {
  return game_.ok() && game_.activePage() != nullptr && game_.activePage()->getPictureValue() == kOctopus &&
         !game_.activePage()->getPoints().empty();
}

bool OctopusTracer::step() {
  const size_t dots = game_.activePage()->getPoints().size();
  if (!down_) {
    from_ = to_ = game_.dotInWindow(0);
    game_.engine().touch(engine::TouchPhase::Began, from_.x, from_.y);
    down_ = true;
    segment_ = 0;
    step_ = 0;
  } else if (segment_ + 1 < dots) {
    if (step_ == 0) {
      from_ = game_.dotInWindow(segment_);
      to_ = game_.dotInWindow(segment_ + 1);
    }
    ++step_;
    // step_ is 1 to 6 here, so t ends at exactly 1 and the last move lands on the dot.
    const float t = static_cast<float>(step_) / kFramesPerSegment;
    game_.engine().touch(engine::TouchPhase::Moved, from_.x + (to_.x - from_.x) * t, from_.y + (to_.y - from_.y) * t);
    if (step_ == kFramesPerSegment) {
      ++segment_;
      step_ = 0;
    }
  }
  game_.frame();
  // With 3 dots this is first true on call 13: one press and two segments of six moves.
  return down_ && segment_ + 1 >= dots;
}

void OctopusTracer::dealAgain() {
  game_.engine().touch(engine::TouchPhase::Ended, to_.x, to_.y);
  GameScreen* page = game_.activePage();
  page->setActive(false);
  // Stored before the page is switched on, because that is when it deals.
  Settings::saveShuffleArray({kOctopus});
  page->setActive(true);
  down_ = false;
}
