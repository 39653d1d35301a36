#include "GameScreen.h"

#include "DealAhead.h"
#include "GameSlide.h"
#include "MainImage.h"
#include "Settings.h"
#include "TrazelPoint.h"
#include "engine/base/JsonWriter.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/scene/CallbackAction.h"
#include "engine/scene/Delay.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/FadeIn.h"
#include "engine/scene/Sequence.h"
#include "engine/scene/ShapeNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchListener.h"
#include "engine/textures/Texture.h"
#include "engine/textures/TextureCache.h"

namespace {

constexpr const char* kHideLinesKey = "hideLines";
constexpr const char* kPrefetchKey = "prefetchNextPicture";
// The first page: longer than the slide of the play scene coming in.
constexpr float kPrefetchDelaySeconds = 1.5f;
// A page the arrow deals: past its first frames, which redraw the whole screen.
constexpr float kPrefetchAfterDealSeconds = 0.25f;
// Pictures tried for one deal before the page is left empty: enough to pass a file or two
// that failed to download, few enough that a deal without any files stays quick.
constexpr int kPicturesTriedPerDeal = 4;
constexpr const char* kTag = "GameScreen";
// 255, 51, 133: the line colour while a picture is traced.
constexpr engine::Color4F kLineColor{1.0f, 0.2f, 0.52156866f, 1.0f};

// Drops the sprite's texture from the cache, then the sprite from its parent with its actions.
void removeWithTexture(engine::Sprite* sprite) {
  if (engine::Texture* texture = sprite->texture()) engine::TextureCache::instance().removeTexture(texture->path());
  sprite->removeFromParent(true);
}

}  // namespace

GameScreen* GameScreen::create() { return createLayer<GameScreen>(); }

GameScreen::~GameScreen() = default;

void GameScreen::doInit() {
  engine::TouchListener* listener = engine::TouchListener::create();
  listener->setSwallowTouches(false);
  listener->onBegan = [this](engine::Touch* touch, engine::TouchEvent* event) {
    return onLayerTouchBegan(touch, event);
  };
  listener->onMoved = [this](engine::Touch* touch, engine::TouchEvent* event) { onLayerTouchMoved(touch, event); };
  listener->onEnded = [this](engine::Touch* touch, engine::TouchEvent* event) { onLayerTouchEnded(touch, event); };
  listener->onCancelled = listener->onEnded;
  // Scene-graph priority: the dots and the finished picture, drawn above, hear a touch first.
  engine::EventDispatcher::instance().addTouchListener(listener, this);
  initGame();
}

void GameScreen::initGame() {
  currentTouch = nullptr;
  gameFinished = false;
  points.clear();
  lineColor = kLineColor;
  drawNode = engine::ShapeNode::create(2);
  addChild(drawNode, 1);
}

void GameScreen::backKeyPressed() {}

void GameScreen::setActive(bool activate) {
  active = activate;
  clearResources();
  if (activate) updateResources();
}

void GameScreen::updateResources() {
  // A picture whose files cannot be read now (a download that failed) goes back into the deck
  // for later and the next one is dealt instead, so that the child is not left a blank page.
  std::string failure;
  int value = Settings::getCurrentPictureNumber();
  GameSlide* slide = GameSlide::createWithType(static_cast<GameSlide::PictureName>(value), &failure);
  for (int tried = 1; slide == nullptr && tried < kPicturesTriedPerDeal; ++tried) {
    Settings::returnToDeck(value);
    ENGINE_LOGW(kTag, "%s; it goes back into the deck and the next picture is dealt instead", failure.c_str());
    value = Settings::getCurrentPictureNumber();
    slide = GameSlide::createWithType(static_cast<GameSlide::PictureName>(value), &failure);
  }
  gameFinished = false;
  lineColor = kLineColor;
  // An empty page still lets the arrow deal the next.
  if (slide == nullptr) {
    Settings::returnToDeck(value);
    ENGINE_LOGE(kTag, "%s; it goes back into the deck, and after %d pictures in a row that cannot be shown the page "
                "stays empty until the arrow deals again", failure.c_str(), kPicturesTriedPerDeal);
    return;
  }
  pictureValue = value;

  for (TrazelPoint* point : *slide->getPointsArray()) points.pushBack(point);
  backgroundImage = slide->getBackgroundImage();
  destinationPicture = slide->getDestinationPicture();
  addChild(backgroundImage, 0);
  addChild(destinationPicture, 0);
  for (TrazelPoint* point : points) addChild(point, 2);
  if (!points.empty()) startInfiniteScheduleLoopForPoint(points[0]);
  // While this picture is traced, the next one is decoded, so that the arrow deals it at once.
  // Not while the new page's first frames are drawn, so that the decode does not share the
  // cores with them (an earlier press asks for it itself, and waits for it); the first page
  // waits until the play scene has slid in, so that the decode's memory does not add to the
  // slide's.
  if (engine::TextureCache::instance().prefetching())
    scheduleOnce([](float) { DealAhead::prefetchNextPicture(); }, kPrefetchKey,
                 isRunning() ? kPrefetchAfterDealSeconds : kPrefetchDelaySeconds);
  // The slide itself goes with the auto-release pool at the end of the frame.
}

void GameScreen::clearResources() {
  // A hide still pending from a picture completed less than a second ago must not fall on the
  // next picture.
  unschedule(kHideLinesKey);
  if (backgroundImage != nullptr) {
    // Pictures of one group share their background: one the next deal uses stays cached
    // rather than being decoded again while the page is dealt.
    engine::Texture* texture = backgroundImage->texture();
    const std::string next = engine::FileSystem::instance().fullPath(DealAhead::nextBackgroundPath());
    if (texture != nullptr && !next.empty() && texture->path() == next) {
      backgroundImage->removeFromParent(true);
    } else {
      removeWithTexture(backgroundImage);
    }
    backgroundImage = nullptr;
  }
  if (destinationPicture != nullptr) {
    removeWithTexture(destinationPicture);
    destinationPicture = nullptr;
  }
  if (!points.empty()) {
    for (TrazelPoint* point : points) {
      if (point->parent() != nullptr) point->removeFromParent(true);
    }
    points.clear();
  }
  pictureValue = -1;
}

engine::Rect GameScreen::touchRectangle(const engine::Touch* touch) const {
  engine::Vec2 location = convertToNodeSpace(touch->location());
  return {location.x, location.y, kTouchSize, kTouchSize};
}

bool GameScreen::onLayerTouchBegan(engine::Touch* touch, engine::TouchEvent* event) {
  static_cast<void>(event);
  if (gameFinished) return false;
  if (isGameStart(touchRectangle(touch))) checkPointsForTouch(touch);
  // Taken even when nothing is reached, so that the moves of this touch come here.
  return true;
}

bool GameScreen::isGameStart(const engine::Rect& rect) {
  if (points.empty()) return false;
  TrazelPoint* first = points[0];
  if (first->isCheck()) return true;
  if (!first->getRectOfNumber().intersectsRect(rect)) return false;
  first->setCheck();
  setArrowVisible(false);
  if (points.size() > 1) startInfiniteScheduleLoopForPoint(points[1]);
  return true;
}

void GameScreen::onLayerTouchMoved(engine::Touch* touch, engine::TouchEvent* event) {
  static_cast<void>(event);
  if (gameFinished || points.empty()) return;
  currentTouch = touch;
  // Only a touch that begins on dot 1 starts the tracing; sliding onto it does not.
  if (!points[0]->isCheck()) return;
  checkPointsForTouch(touch);
}

void GameScreen::onLayerTouchEnded(engine::Touch* touch, engine::TouchEvent* event) {
  static_cast<void>(touch);
  static_cast<void>(event);
  currentTouch = nullptr;
}

void GameScreen::checkPointsForTouch(engine::Touch* touch) {
  for (size_t i = 0; i < points.size(); ++i) {
    TrazelPoint* point = points[i];
    if (!point->isCheck()) {
      // Only the next dot is tested, so none can be skipped or reached out of order.
      if (point->getRectOfNumber().intersectsRect(touchRectangle(touch))) {
        point->setCheck();
        if (i + 1 < points.size()) startInfiniteScheduleLoopForPoint(points[i + 1]);
      }
      return;
    }
    if (i + 1 == points.size()) {
      completePicture();
      return;
    }
  }
}

void GameScreen::completePicture() {
  gameFinished = true;
  scheduleOnce([this](float elapsed) { hideLines(elapsed); }, kHideLinesKey, kRevealSeconds);
  if (destinationPicture != nullptr) {
    destinationPicture->runAction(engine::Sequence::create(
        {engine::Delay::create(kRevealSeconds), engine::CallbackAction::create([this] {
           // Runs only while the picture is on the page: clearing it stops its actions.
           destinationPicture->createEventListener();
           destinationPicture->playObjectSoundWithName();
         })}));
    destinationPicture->runAction(engine::FadeIn::create(kRevealSeconds));
  }
  setArrowVisible(true);
}

void GameScreen::hideLines(float elapsed) {
  static_cast<void>(elapsed);
  lineColor.a = 0;
  // The dots stay in `points`, still marked, so the now invisible lines keep their geometry.
  for (TrazelPoint* point : points) {
    if (point->parent() != nullptr) point->removeFromParent(true);
  }
}

void GameScreen::startInfiniteScheduleLoopForPoint(TrazelPoint* point) { point->flashColors(); }

void GameScreen::setArrowVisible(bool visible) {
  if (arrowMenu != nullptr && arrowMenu->isVisible() != visible) arrowMenu->setVisible(visible);
}

void GameScreen::drawCurPoint(engine::Vec2 from, engine::Vec2 to) {
  engine::Vec2 side = (from - to).perpendicular().normalized() * kLineHalfWidth;
  const engine::Vec2 corners[] = {to + side, from + side, from - side, to - side};
  drawNode->drawPolygon(corners, lineColor, 0, lineColor);
  drawNode->drawDisc(from, kLineStartRadius, lineColor);
}

void GameScreen::draw(engine::RenderQueue& queue) {
  AbstractGameLayer::draw(queue);
  drawNode->clear();
  if (points.empty() || !points[0]->isCheck()) return;

  const engine::Vec2 none(-1, -1);
  engine::Vec2 last;
  for (size_t i = 0; i < points.size(); ++i) {
    engine::Vec2 a = none;
    engine::Vec2 b = none;
    if (points[i]->isCheck()) {
      a = points[i]->getRectOfNumber().origin;
      last = a;
    }
    // The last dot joins back to dot 1 once both are marked: the closing segment.
    TrazelPoint* following = i + 1 < points.size() ? points[i + 1] : points[0];
    if (following->isCheck()) b = following->getRectOfNumber().origin;
    if (a.x != -1 && b.x != -1) {
      drawNode->drawDisc(b, kLineHalfWidth, lineColor);
      drawCurPoint(a, b);
    }
  }
  if (currentTouch != nullptr && !gameFinished) {
    engine::Vec2 finger = convertToNodeSpace(currentTouch->location());
    drawNode->drawDisc(last, kLineHalfWidth, lineColor);
    drawCurPoint(finger, last);
  }
}

void GameScreen::writeStateFields(engine::JsonWriter& writer) const {
  AbstractGameLayer::writeStateFields(writer);
  writer.Key("active");
  writer.Bool(active);
  writer.Key("gameFinished");
  writer.Bool(gameFinished);
  writer.Key("picture");
  writer.Int(pictureValue);
  if (pictureValue >= 0) {
    writer.Key("pictureName");
    writer.String(GameSlide::catalogueEntry(static_cast<GameSlide::PictureName>(pictureValue))->word);
  }
  writer.Key("lineAlpha");
  writer.Double(lineColor.a);
  writer.Key("fingerLine");
  writer.Bool(currentTouch != nullptr && !gameFinished);
}
