#pragma once
// The short pulse shared by the finished picture and the dots.
namespace engine {
class Node;
}

class AnimationsManager {
 public:
  AnimationsManager() = delete;

  // Runs on `node`, whatever its scale: scale to 1.0 over 0.2 s, hold 0.2 s, scale to 0.9 over
  // 0.2 s (0.6 s in all), so the node rests at 0.9 afterwards.
  static void onePulseAnimations(engine::Node* node);
};
