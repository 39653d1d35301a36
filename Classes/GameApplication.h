#pragma once
// The game's application object: the engine calls its launch callback once, then the
// background and foreground callbacks as the app leaves and returns. Holds no state; the
// Android entry creates the one instance, which is never deleted. Main thread only.
#include "engine/app/Application.h"

class GameApplication : public engine::Application {
 public:
  // Design resolution of every layout, in points, with the fixed-height policy.
  static constexpr float kDesignWidth = 1280;
  static constexpr float kDesignHeight = 768;
  static constexpr float kMusicVolume = 0.2f;

  GameApplication() = default;
  ~GameApplication() override = default;

  // Sets the metrics, search paths and frame interval, runs the splash scene and starts the
  // music (when switched on) at volume 0.2. Always true.
  bool onLaunch() override;
  // Stops the frame loop, then pauses the music.
  void onEnterBackground() override;
  // Restarts the frame loop, then resumes the music.
  void onEnterForeground() override;
};
