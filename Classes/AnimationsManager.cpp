/*
 * Plays a grow, a hold and a shrink as one sequence, so each step waits for the one before.
 */
#include "AnimationsManager.h"

#include "engine/actions/Delay.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/scene/Node.h"

void AnimationsManager::onePulseAnimations(engine::Node* node) {
  node->runAction(engine::Sequence::create(
      {engine::ScaleTo::create(0.2f, 1.0f), engine::Delay::create(0.2f), engine::ScaleTo::create(0.2f, 0.9f)}));
}
