#pragma once
// The root layer of the play scene, the only scene after the splash. It holds two pages: the
// active one at the origin with the current picture, the other empty and parked at (visible
// width, 0). The arrow in the bottom-right corner (a menu with tag 1001, handed to both pages,
// which hide it while a picture is traced) swaps them and deals the next picture. It also carries the
// drop-down menu and the apps shelf, and decides what the back key does: close the open menu,
// otherwise end the program. Main thread only; the pointers below are children, not owned.
#include "AbstractGameLayer.h"

namespace engine {
class Menu;
class RefCounted;
}  // namespace engine
class GameScreen;
class MenuLayer;

class GameLayer : public AbstractGameLayer {
 public:
  static constexpr int kArrowMenuTag = 1001;
  static constexpr int kArrowMenuZOrder = 5;
  static constexpr int kMenuLayerZOrder = 1;

  // Autoreleased; null when initialisation fails.
  static GameLayer* create();

  // The arrow's callback: clears and parks the active page, deals the next picture on the
  // other one and moves it to the origin. At once, without sound; only while a worker is still
  // decoding the next picture does the shown page stay until it is decoded, so that no frame
  // waits for it. Every press deals one picture.
  void moveToNextSlide(engine::RefCounted* sender);
  // Presses whose deal waits for the next picture's decode; for tests.
  int getDealsWaiting() const { return dealsWaiting; }

  GameScreen* getFirstScreen() const { return firstScreen; }
  GameScreen* getSecondScreen() const { return secondScreen; }
  MenuLayer* getMenuLayer() const { return menuLayer; }

 protected:
  void backKeyPressed() override;
  void doInit() override;

 private:
  friend class AbstractGameLayer;
  GameLayer() = default;

  void swapPages();
  // Once a frame while deals wait: deals one when its pictures are decoded.
  void dealWhenDecoded();

  GameScreen* firstScreen = nullptr;
  GameScreen* secondScreen = nullptr;
  MenuLayer* menuLayer = nullptr;
  int dealsWaiting = 0;
};
