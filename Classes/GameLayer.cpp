/*
 * Assembles the play scene and turns pages by swapping the roles of two GameScreens. Which page is
 * shown is read from the pages' own active flag, so no separate index has to be kept in step. A
 * missing arrow or menu is logged and left out while the rest is still built.
 */
#include "GameLayer.h"

#include "AppsShelf.h"
#include "GameScreen.h"
#include "MenuLayer.h"
#include "engine/app/SceneManager.h"
#include "engine/base/Log.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Menu.h"

namespace {

constexpr const char* kTag = "GameLayer";

}  // namespace

GameLayer* GameLayer::create() { return createLayer<GameLayer>(); }

void GameLayer::doInit() {
  const float w = visibleSize.width;
  const float h = visibleSize.height;

  firstScreen = GameScreen::create();
  secondScreen = GameScreen::create();
  if (firstScreen == nullptr || secondScreen == nullptr) {
    ENGINE_LOGE(kTag, "the two pages could not be made");
    // Both are cleared even if one was made, so later code need test only firstScreen.
    firstScreen = secondScreen = nullptr;
  } else {
    firstScreen->setPosition(0, 0);
    firstScreen->setActive(true);  // deals the first picture
    secondScreen->setPosition(w, 0);
  }

  engine::ImageButton* arrow = engine::ImageButton::create(
      "buttons/right_active.png", "buttons/right_locked.png",
      [this](engine::RefCounted* sender) { moveToNextSlide(sender); });
  engine::Menu* arrowMenu = engine::Menu::create({arrow});
  if (arrow != nullptr && arrowMenu != nullptr) {
    arrow->setScale(0.6f);
    // One item: the row is centred on the menu's origin whatever the padding.
    arrowMenu->alignItemsHorizontally((w - 2 * arrow->boundingBox().size.width) - w * 0.025f);
    // On a 1280 by 768 view this is (1203.2, 76.8).
    arrowMenu->setPosition(w * 0.94f, h * 0.1f);
    arrowMenu->setTag(kArrowMenuTag);
  } else {
    ENGINE_LOGE(kTag, "the arrow button could not be made");
    arrowMenu = nullptr;
  }

  menuLayer = MenuLayer::create();
  if (menuLayer != nullptr) {
    addChild(menuLayer, kMenuLayerZOrder);
  } else {
    ENGINE_LOGE(kTag, "the drop-down menu could not be made");
  }

  // Z-order 0 keeps the pages beneath the menu, although the menu was added first.
  if (firstScreen != nullptr) {
    addChild(firstScreen, 0);
    addChild(secondScreen, 0);
  }
  if (arrowMenu != nullptr) addChild(arrowMenu, kArrowMenuZOrder);
  AppsShelf::createOnLayer(this);
}

void GameLayer::moveToNextSlide(engine::RefCounted*) {
  if (firstScreen == nullptr) return;
  GameScreen* shown = firstScreen->isActive() ? firstScreen : secondScreen;
  GameScreen* parked = shown == firstScreen ? secondScreen : firstScreen;
  // Clear before dealing: the old page compares its background with the next deal's and leaves a
  // shared texture cached.
  shown->setActive(false);
  shown->setPosition(visibleSize.width, 0);
  parked->setActive(true);
  parked->setPosition(0, 0);
}

void GameLayer::backKeyPressed() {
  // One press does one thing: an open menu is closed, and only a press with it shut ends the
  // program.
  if (menuLayer != nullptr && menuLayer->isMenuOpen()) {
    menuLayer->closeMenu(false);
    return;
  }
  engine::SceneManager::instance().endProgram();
}
