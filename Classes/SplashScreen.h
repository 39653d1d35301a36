#pragma once
// The first scene: the splash picture, covering the screen, for 3 s of frame time, then a
// slide to the play scene. The back key does not shorten it.
#include "AbstractGameLayer.h"

class SplashScreen : public AbstractGameLayer {
 public:
  static constexpr float kShowSeconds = 3.0f;

  // Autoreleased; null when initialisation fails.
  static SplashScreen* create();

  // Scheduled once by doInit; the elapsed time is not used.
  void transitionToMainMenu(float elapsed);

  // There is no way back to the splash: its picture leaves the texture cache with it.
  void onExit() override;

 protected:
  void backKeyPressed() override;
  void doInit() override;

 private:
  friend class AbstractGameLayer;
  SplashScreen() = default;
};
