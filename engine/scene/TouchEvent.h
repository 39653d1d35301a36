#pragma once
// What a touch listener's callback is told besides the touch: the node it was registered for.
namespace engine {

class Node;

class TouchEvent {
 public:
  explicit TouchEvent(Node* target) : target_(target) {}
  Node* currentTarget() const { return target_; }

 private:
  Node* target_;
};

}  // namespace engine
