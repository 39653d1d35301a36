#include "SplashScreen.h"

#include "DealAhead.h"
#include "GameLayer.h"
#include "Utils.h"
#include "engine/scene/Sprite.h"
#include "engine/textures/TextureCache.h"

SplashScreen* SplashScreen::create() { return createLayer<SplashScreen>(); }

void SplashScreen::doInit() {
  engine::Sprite* splash = engine::Sprite::create("splash.png");
  // A missing picture leaves the white backdrop; the hand-over to the play scene still comes.
  if (splash != nullptr) {
    splash->setPosition(visibleSize.width / 2, visibleSize.height / 2);
    engine::Size picture = splash->contentSize();
    // Cover the whole screen; what overflows is cut off equally at both ends.
    splash->setScale(Utils::getMax(visibleSize.width / picture.width, visibleSize.height / picture.height));
    addChild(splash, 0);
  }
  scheduleOnce([this](float elapsed) { transitionToMainMenu(elapsed); }, "transitionToMainMenu", kShowSeconds);
  // The play scene deals its first picture as it comes in: decode it during the splash.
  DealAhead::prefetchNextPicture();
}

void SplashScreen::transitionToMainMenu(float elapsed) {
  static_cast<void>(elapsed);
  openScene(AbstractGameLayer::scene<GameLayer>(), SceneTransitionDirection::FromRight);
}

void SplashScreen::onExit() {
  engine::TextureCache::instance().removeTexture("splash.png");
  AbstractGameLayer::onExit();
}

void SplashScreen::backKeyPressed() {}
