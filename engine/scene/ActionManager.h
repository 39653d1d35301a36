#pragma once
// Runs the actions of every node, in the order they were added. A node's actions advance
// only while the node is in the running scene. The manager retains the actions, never the
// nodes: a node's destructor and cleanup() remove its actions. Main thread only.
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/RefVector.h"

namespace engine {

class Action;
class Node;

class ActionManager {
 public:
  static ActionManager& instance();

  ActionManager();
  ~ActionManager();
  ActionManager(const ActionManager&) = delete;
  ActionManager& operator=(const ActionManager&) = delete;

  void addAction(Action* action, Node* target);
  // Only when `action` runs on `target`.
  void removeAction(Action* action, const Node* target);
  void removeAllActions(Node* target);
  int actionCount(const Node* target) const;

  // Advances every action by dt. An action added meanwhile starts in this call when its node
  // already had actions and comes later in the order, else in the next; actions removed
  // meanwhile do nothing more.
  void update(double dt);
  // Whether any node of the running scene has an action under way.
  bool hasRunningActions() const;
  // Whether every action under way in the running scene is slow (Action::setSlow); true when
  // none is.
  bool runningActionsAllSlow() const;
  // Drops everything (engine shutdown, tests).
  void clear();

 private:
  struct Entry {
    Node* target;
    RefVector<Action> actions;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Entry>> order_;
  std::unordered_map<const Node*, std::shared_ptr<Entry>> byTarget_;
};

}  // namespace engine
