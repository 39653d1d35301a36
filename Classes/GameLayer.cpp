/*
 * Builds the play scene and turns arrow presses into deals. Set-up lets the first page deal at
 * once, then adds the menu, the arrow and the shelf, going on without a part that could not be
 * made. A press swaps the pages immediately or, while the next picture is still decoding, is
 * counted in dealsWaiting and served by a per-frame callback. Both routes end in swapPages, which
 * needs both pages to exist.
 */
#include "GameLayer.h"

#include <functional>

#include "AppsShelf.h"
#include "DealAhead.h"
#include "GameScreen.h"
#include "MenuLayer.h"
#include "engine/app/SceneManager.h"
#include "engine/base/Log.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Menu.h"

namespace {

constexpr const char* kTag = "GameLayer";
constexpr const char* kDealWhenDecodedKey = "dealWhenDecoded";
constexpr const char* kArrowImage = "buttons/right_active.png";
constexpr const char* kArrowPressedImage = "buttons/right_locked.png";

// The arrow is the only way to the next picture: either of its pictures stands in for the other.
engine::ImageButton* createArrow(std::function<void(engine::RefCounted*)> handler) {
  // The handler is passed without std::move, so that a later attempt still has it when this one
  // fails.
  if (engine::ImageButton* arrow = engine::ImageButton::create(kArrowImage, kArrowPressedImage, handler)) return arrow;
  if (engine::ImageButton* arrow = engine::ImageButton::create(kArrowImage, "", handler)) {
    ENGINE_LOGW(kTag, "%s cannot be shown: the arrow does not change while it is pressed", kArrowPressedImage);
    return arrow;
  }
  if (engine::ImageButton* arrow = engine::ImageButton::create(kArrowPressedImage, "", handler)) {
    ENGINE_LOGW(kTag, "%s cannot be shown: the arrow shows %s instead", kArrowImage, kArrowPressedImage);
    return arrow;
  }
  ENGINE_LOGE(kTag, "%s and %s cannot be shown: there is no arrow, so no picture after the first can be dealt",
              kArrowImage, kArrowPressedImage);
  return nullptr;
}

}  // namespace

GameLayer* GameLayer::create() { return createLayer<GameLayer>(); }

void GameLayer::doInit() {
  const float w = visibleSize.width;
  const float h = visibleSize.height;

  firstScreen = GameScreen::create();
  secondScreen = GameScreen::create();
  // Both pages are dropped when either is missing, so a check of firstScreen alone covers the pair
  // from here on.
  if (firstScreen == nullptr || secondScreen == nullptr) {
    ENGINE_LOGE(kTag, "the two pages could not be made");
    firstScreen = secondScreen = nullptr;
  } else {
    firstScreen->setPosition(0, 0);
    firstScreen->setActive(true);  // deals the first picture
    secondScreen->setPosition(w, 0);
  }

  engine::ImageButton* arrow = createArrow([this](engine::RefCounted* sender) { moveToNextSlide(sender); });
  engine::Menu* arrowMenu = arrow == nullptr ? nullptr : engine::Menu::create({arrow});
  if (arrowMenu != nullptr) {
    arrow->setScale(0.6f);
    // One item: the row is centred on the menu's origin whatever the padding.
    arrowMenu->alignItemsHorizontally((w - 2 * arrow->boundingBox().size.width) - w * 0.025f);
    // With 1280 by 768 visible points the menu's origin lies at (1203.2, 76.8).
    arrowMenu->setPosition(w * 0.94f, h * 0.1f);
    arrowMenu->setTag(kArrowMenuTag);
    if (firstScreen != nullptr) {
      firstScreen->setArrow(arrowMenu);
      secondScreen->setArrow(arrowMenu);
    }
  } else if (arrow != nullptr) {
    ENGINE_LOGE(kTag, "the arrow button could not be made");
  }

  // A menu that cannot be made has said why.
  menuLayer = MenuLayer::create();
  if (menuLayer != nullptr) addChild(menuLayer, kMenuLayerZOrder);

  if (firstScreen != nullptr) {
    addChild(firstScreen, 0);
    addChild(secondScreen, 0);
  }
  if (arrowMenu != nullptr) addChild(arrowMenu, kArrowMenuZOrder);
  AppsShelf::createOnLayer(this);
}

void GameLayer::moveToNextSlide(engine::RefCounted*) {
  if (firstScreen == nullptr) return;
  // Waiting for the decode inside this frame would freeze the screen for as long as it takes.
  if (dealsWaiting > 0 || DealAhead::nextPictureDecoding()) {
    // Only the press that raises the count from 0 schedules the callback; later ones just add to
    // it. They join the queue even if the decode has just ended, so no press overtakes one already
    // waiting.
    if (dealsWaiting++ == 0) schedule([this](float) { dealWhenDecoded(); }, kDealWhenDecodedKey, 0);
    return;
  }
  swapPages();
}

void GameLayer::dealWhenDecoded() {
  if (DealAhead::nextPictureDecoding()) return;
  // One deal a call: three waiting presses take the count through 2 and 1 to 0, where the callback
  // stops. Each of them waits for its own picture's decode.
  if (--dealsWaiting == 0) unschedule(kDealWhenDecodedKey);
  swapPages();
}

void GameLayer::swapPages() {
  GameScreen* shown = firstScreen->isActive() ? firstScreen : secondScreen;
  GameScreen* parked = shown == firstScreen ? secondScreen : firstScreen;
  // The shown page is cleared before the other one deals: clearing peeks at the next background to
  // keep a shared texture cached, and after the deal that peek would see the picture after it.
  shown->setActive(false);
  shown->setPosition(visibleSize.width, 0);
  parked->setActive(true);
  parked->setPosition(0, 0);
}

void GameLayer::backKeyPressed() {
  if (menuLayer != nullptr && menuLayer->isMenuOpen()) {
    menuLayer->closeMenu(false);
    return;
  }
  engine::SceneManager::instance().endProgram();
}
