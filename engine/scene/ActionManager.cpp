/*
 * Keeps one shared entry per node, found by node through byTarget_ and walked in order of adding
 * through order_. An action is only queued when added; update starts it on its first step, steps
 * it and drops it once done. The walk runs over copies, so call-backs may add or remove actions,
 * and the removed flag with a contains check shows what has gone since.
 */
#include "engine/scene/ActionManager.h"

#include <algorithm>

#include "engine/base/Ref.h"
#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

namespace engine {

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() = default;

void ActionManager::addAction(Action* action, Node* target) {
  if (!action || !target) return;
  // The lookup inserts an empty slot for a new node, which is filled at once and joined to order_.
  auto& entry = byTarget_[target];
  if (!entry) {
    entry = std::make_shared<Entry>();
    entry->target = target;
    order_.push_back(entry);
  }
  // Not started yet: an action starts on its first step, when the node is in the running
  // scene, so it captures the node's state as it is then.
  action->stop();
  entry->actions.pushBack(action);
}

void ActionManager::removeAction(Action* action, const Node* target) {
  auto found = byTarget_.find(target);
  if (!action || found == byTarget_.end()) return;
  auto& actions = found->second->actions;
  if (!actions.contains(action)) return;
  Ref<Action> removed = action;  // stopped after it leaves the list, before it may go
  // An entry emptied here stays in both containers until an update with its node running drops it.
  actions.erase(action);
  action->stop();
}

void ActionManager::removeAllActions(Node* target) {
  auto found = byTarget_.find(target);
  if (found == byTarget_.end()) return;
  // Holds the entry past its erasure from both containers; the flag stops an update still walking
  // it.
  std::shared_ptr<Entry> entry = found->second;
  byTarget_.erase(found);
  entry->removed = true;
  std::erase(order_, entry);
  RefVector<Action> actions = std::move(entry->actions);
  for (Action* action : actions) action->stop();
}

int ActionManager::actionCount(const Node* target) const {
  auto found = byTarget_.find(target);
  return found == byTarget_.end() ? 0 : static_cast<int>(found->second->actions.size());
}

bool ActionManager::hasRunningActions() const {
  for (const auto& entry : order_) {
    if (!entry->removed && !entry->actions.empty() && entry->target->isRunning()) return true;
  }
  return false;
}

bool ActionManager::runningActionsAllSlow() const {
  for (const auto& entry : order_) {
    if (entry->removed || !entry->target->isRunning()) continue;
    for (const Action* action : entry->actions) {
      if (!action->isSlow()) return false;
    }
  }
  return true;
}

void ActionManager::update(double dt) {
  std::vector<std::shared_ptr<Entry>> targets = order_;
  for (const auto& entry : targets) {
    if (entry->removed || !entry->target->isRunning()) continue;
    Node* target = entry->target;
    // An action's call-back may remove the node; it stays allocated until the frame ends.
    target->keepUntilFrameEnds();
    const RefVector<Action> actions = entry->actions;  // kept for the walk
    for (Action* action : actions) {
      if (entry->removed) break;
      if (!entry->actions.contains(action)) continue;
      // A null target marks an action not yet started, since addAction unbinds it.
      if (action->target() == nullptr) action->start(target);
      action->step(dt);
      // The step may have removed the action already, so membership is checked again.
      if (action->isDone() && entry->actions.contains(action)) {
        entry->actions.erase(action);
        action->stop();
      }
    }
    // If the last action's call-back added another, the list is not empty and the entry lives on
    // for the next update.
    if (!entry->removed && entry->actions.empty()) {
      byTarget_.erase(target);
      entry->removed = true;
      std::erase(order_, entry);
    }
  }
}

void ActionManager::clear() {
  std::vector<std::shared_ptr<Entry>> entries;
  // Emptied first, so whatever stop() sets off finds no entries.
  entries.swap(order_);
  byTarget_.clear();
  for (auto& entry : entries) {
    entry->removed = true;
    for (Action* action : entry->actions) action->stop();
    entry->actions.clear();
  }
}

}  // namespace engine
