/*
 * Hands the node its pulse as one sequence action, so nothing is kept here between calls.
 */
#include "AnimationsManager.h"

#include "engine/scene/Delay.h"
#include "engine/scene/Node.h"
#include "engine/scene/ScaleTo.h"
#include "engine/scene/Sequence.h"

void AnimationsManager::onePulseAnimations(engine::Node* node) {
  node->runAction(engine::Sequence::create(
      {engine::ScaleTo::create(0.2f, 1.0f), engine::Delay::create(0.2f), engine::ScaleTo::create(0.2f, 0.9f)}));
}
