#pragma once
// The root layer of the play scene, the only scene after the splash. Until the play scene is
// filled in it holds nothing but the backdrop; the back key ends the program.
#include "AbstractGameLayer.h"

class GameLayer : public AbstractGameLayer {
 public:
  // Autoreleased; null when initialisation fails.
  static GameLayer* create();

 protected:
  void backKeyPressed() override;
  void doInit() override;

 private:
  friend class AbstractGameLayer;
  GameLayer() = default;
};
