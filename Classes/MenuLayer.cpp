#include "MenuLayer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "LocalizationManager.h"
#include "Settings.h"
#include "Utils.h"
#include "engine/app/SceneManager.h"
#include "engine/base/JsonWriter.h"
#include "engine/base/Log.h"
#include "engine/platform/Platform.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MoveTo.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchListener.h"

namespace {

constexpr const char* kTag = "MenuLayer";
constexpr const char* kDropDownImage = "menuItems/menu_dropdown_active.png";
constexpr const char* kDropUpImage = "menuItems/menu_dropup_active.png";

}  // namespace

MenuLayer* MenuLayer::create() {
  return engine::autoreleasedIfInitialised(new (std::nothrow) MenuLayer(),
                                           [&](MenuLayer& layer) { return layer.init(); });
}

bool MenuLayer::init() {
  // Every refusal says why in one line; the game layer then goes on without the menu.
  if (!Layer::init()) {
    ENGINE_LOGE(kTag, "the menu's layer could not be made");
    return false;
  }

  engine::TouchListener* listener = engine::TouchListener::create();
  listener->setSwallowTouches(true);
  listener->onBegan = [this](engine::Touch* touch, engine::TouchEvent* event) { return onMenuTouchBegan(touch, event); };
  listener->onMoved = [this](engine::Touch* touch, engine::TouchEvent* event) { onMenuTouchMoved(touch, event); };
  listener->onEnded = [this](engine::Touch* touch, engine::TouchEvent* event) { onMenuTouchEnded(touch, event); };
  listener->onCancelled = [this](engine::Touch* touch, engine::TouchEvent* event) {
    onMenuTouchCancelled(touch, event);
  };
  engine::EventDispatcher::instance().addTouchListener(listener, this);

  menuOpen = false;
  visibleSize = engine::SceneManager::instance().visibleSize();

  menuBackground = engine::Sprite::create();
  if (menuBackground == nullptr) {
    ENGINE_LOGE(kTag, "the menu's panel could not be made");
    return false;
  }
  dropUpHandle = engine::Sprite::create(kDropUpImage);
  dropDownHandle = engine::Sprite::create(kDropDownImage);
  // The handle is the only way into the menu: either picture stands in for the other.
  if ((dropUpHandle == nullptr) != (dropDownHandle == nullptr)) {
    const bool upMissing = dropUpHandle == nullptr;
    ENGINE_LOGW(kTag, "%s cannot be shown: the menu's handle shows %s whether the menu is open or closed",
                upMissing ? kDropUpImage : kDropDownImage, upMissing ? kDropDownImage : kDropUpImage);
    (upMissing ? dropUpHandle : dropDownHandle) = engine::Sprite::create(upMissing ? kDropDownImage : kDropUpImage);
  }
  if (dropUpHandle == nullptr || dropDownHandle == nullptr) {
    ENGINE_LOGE(kTag, "%s and %s cannot be shown: without its handle there is no menu (sound, music, language)",
                kDropDownImage, kDropUpImage);
    return false;
  }
  wideScreen = visibleSize.width / visibleSize.height > 1.5f;
  heightFactor = wideScreen ? 0.3f : 0.23f;
  const float menuScale = wideScreen ? 0.5f : 0.4f;
  const float itemScale = wideScreen ? 1.0f : 0.9f;

  const float w = visibleSize.width;
  const float p = panelHeight();
  handleSize = dropDownHandle->contentSize();
  const float dw = handleSize.width;
  const float dh = handleSize.height;

  menuBackground->setColor(engine::Color3B::white());
  menuBackground->setTextureRect(engine::Rect(0, 0, w, p));
  menuBackground->setAnchorPoint({0, 0});
  menuBackground->setPosition(0, dh);
  dropUpHandle->setPosition(w - dw / 2, dh / 2);
  dropDownHandle->setPosition(w - dw / 2, dh / 2);
  addChild(menuBackground, 0);
  addChild(dropUpHandle, 1);
  addChild(dropDownHandle, 1);

  // A unit of a sixteenth of the width and a row of a third of the panel.
  const float unit = w * 0.25f / 4;
  const float row = p / 3;
  // A button whose picture cannot be shown is left out; the others keep their places.
  soundItem = createItem(getSoundImage(), {unit, 3 * row}, itemScale,
                         [this](engine::RefCounted* sender) { soundButtonClicked(sender); },
                         "the sounds cannot be switched on or off");
  musicItem = createItem(getMusicImage(), {4 * unit, 3 * row}, itemScale,
                         [this](engine::RefCounted* sender) { musicButtonClicked(sender); },
                         "the music cannot be switched on or off");
  languageItem = createItem(getCurrentLocalImageName(), {4 * unit, 0.2f * row}, itemScale,
                            [this](engine::RefCounted*) { changeAppLanguage(); }, "the language cannot be changed");
  if (soundItem == nullptr && musicItem == nullptr && languageItem == nullptr) {
    ENGINE_LOGE(kTag, "none of the menu's buttons can be shown: there is no menu");
    return false;
  }
  engine::Menu* buttons = engine::Menu::create({soundItem, musicItem, languageItem});
  if (buttons == nullptr) {
    ENGINE_LOGE(kTag, "the menu's buttons could not be made");
    return false;
  }
  // A layer's position is its lower-left corner; the anchor at the centre makes it scale about
  // the middle of its content rectangle.
  buttons->setContentSize(engine::Size(w / 4, p));
  buttons->setAnchorPoint({0.5f, 0.5f});
  buttons->setPosition(w * 0.75f, dh);
  buttons->setScale(menuScale);
  addChild(buttons, 0);
  fitButtonsIntoThePanel(itemScale);

  setPosition(0, closedRestY());
  return true;
}

void MenuLayer::fitButtonsIntoThePanel(float itemScale) {
  // The images' size in points follows the content scale, which shrinks as the screen widens,
  // while the panel keeps its height: at 21:9, and on narrow screens, the buttons as placed
  // would overrun the panel and each other. They keep their centres and shrink to fit.
  struct Extent {
    engine::Vec2 centre;
    float halfWidth, halfHeight;
  };
  constexpr float kGap = 0.5f;  // points between a button and an edge or another button
  const float w = visibleSize.width, bottom = handleSize.height, top = handleSize.height + panelHeight();
  std::vector<Extent> extents;
  for (engine::ImageButton* item : {soundItem, musicItem, languageItem}) {
    if (item == nullptr) continue;
    const engine::Vec2 low = convertToNodeSpace(item->convertToWorldSpace({0, 0}));
    const engine::Vec2 high =
        convertToNodeSpace(item->convertToWorldSpace({item->contentSize().width, item->contentSize().height}));
    extents.push_back({{(low.x + high.x) / 2, (low.y + high.y) / 2}, (high.x - low.x) / 2, (high.y - low.y) / 2});
  }
  float fit = 1;
  for (size_t i = 0; i < extents.size(); ++i) {
    const Extent& a = extents[i];
    if (a.halfWidth <= 0 || a.halfHeight <= 0) return;
    fit = std::min({fit, (a.centre.x - kGap) / a.halfWidth, (w - kGap - a.centre.x) / a.halfWidth,
                    (a.centre.y - bottom - kGap) / a.halfHeight, (top - kGap - a.centre.y) / a.halfHeight});
    for (size_t j = i + 1; j < extents.size(); ++j) {
      const Extent& b = extents[j];
      // Apart along either axis is enough.
      const float alongX = (std::abs(a.centre.x - b.centre.x) - kGap) / (a.halfWidth + b.halfWidth);
      const float alongY = (std::abs(a.centre.y - b.centre.y) - kGap) / (a.halfHeight + b.halfHeight);
      fit = std::min(fit, std::max(alongX, alongY));
    }
  }
  if (fit >= 1 || fit <= 0) return;
  for (engine::ImageButton* item : {soundItem, musicItem, languageItem}) {
    if (item != nullptr) item->setScale(itemScale * fit);
  }
}

engine::ImageButton* MenuLayer::createItem(const std::string& image, engine::Vec2 position, float scale,
                                           std::function<void(engine::RefCounted*)> handler, const char* missed) {
  engine::ImageButton* item = engine::ImageButton::create(image, "", std::move(handler));
  if (item == nullptr) {
    ENGINE_LOGW(kTag, "%s cannot be shown: the menu has no button for it, so %s", image.c_str(), missed);
    return nullptr;
  }
  item->setAnchorPoint({0.5f, 0.5f});
  item->setPosition(position);
  item->setScale(scale);
  return item;
}

void MenuLayer::setItemImage(engine::ImageButton* item, const std::string& image, const char* button) {
  // The button keeps its place, scale and callback; only the picture it draws changes.
  engine::Sprite* normal = item->normalSprite();
  if (!normal->initWithFile(image)) {
    ENGINE_LOGW(kTag, "%s cannot be shown: the %s button still shows the setting as it was before the press",
                image.c_str(), button);
    return;
  }
  normal->setAnchorPoint({0, 0});
  item->setContentSize(normal->contentSize());
}

void MenuLayer::openMenu(bool slow) { moveTo(openRestY(), slow, true); }

void MenuLayer::closeMenu(bool slow) { moveTo(closedRestY(), slow, false); }

void MenuLayer::moveTo(float y, bool slow, bool open) {
  if (numberOfRunningActions() > 0) return;
  runAction(engine::MoveTo::create(slow ? kSlowMoveSeconds : kQuickMoveSeconds, {0, y}));
  menuOpen = open;
  dropDownHandle->setVisible(!open);
  dropUpHandle->setVisible(open);
}

bool MenuLayer::onMenuTouchBegan(engine::Touch* touch, engine::TouchEvent*) {
  // Either handle counts, shown or not: they stand in one place.
  if (!dropDownHandle->hitTest(touch->location()) && !dropUpHandle->hitTest(touch->location())) return false;
  touchBeginTime = engine::Platform::wallClockMicros();
  lastTouchLocation = touch->location();
  return true;
}

void MenuLayer::onMenuTouchMoved(engine::Touch* touch, engine::TouchEvent*) {
  const engine::Vec2 location = touch->location();
  const float d = lastTouchLocation.y - location.y;  // positive when the finger moves down
  const float candidate = position().y - d;
  // A step that would reach or pass a rest position is dropped whole, so the layer only ever
  // stands strictly between them while dragged.
  if (d > 0 ? candidate > openRestY() : candidate < closedRestY()) setPosition(0, candidate);
  lastTouchLocation = location;
}

void MenuLayer::onMenuTouchEnded(engine::Touch*, engine::TouchEvent*) {
  if (engine::Platform::wallClockMicros() - touchBeginTime < kTapMicros) {
    if (menuOpen) {
      closeMenu(true);
    } else {
      openMenu(true);
    }
  }
  // After a tap the slow move just started runs on and this is refused.
  snapToNearerRest();
}

void MenuLayer::onMenuTouchCancelled(engine::Touch*, engine::TouchEvent*) { snapToNearerRest(); }

void MenuLayer::snapToNearerRest() {
  if (position().y < midpointY()) {
    openMenu(false);
  } else {
    closeMenu(false);
  }
}

void MenuLayer::soundButtonClicked(engine::RefCounted*) {
  Settings::setSoundEnabled(!Settings::isSoundEnabled());
  setItemImage(soundItem, getSoundImage(), "sound");
}

void MenuLayer::musicButtonClicked(engine::RefCounted*) {
  Settings::setMusicEnabled(!Settings::isMusicEnabled());
  setItemImage(musicItem, getMusicImage(), "music");
  if (Settings::isMusicEnabled()) {
    Utils::playBackgroundMusic("background_music.mp3");
  } else {
    Utils::stopAllSounds();
  }
}

void MenuLayer::changeAppLanguage() {
  // Destroys the manager it is called on; nothing of it is used afterwards.
  LocalizationManager::getInstanse()->changeLanguage();
  setItemImage(languageItem, getCurrentLocalImageName(), "language");
}

std::string MenuLayer::getSoundImage() {
  return Settings::isSoundEnabled() ? "menuItems/sound_on.png" : "menuItems/sound_off.png";
}

std::string MenuLayer::getMusicImage() {
  return Settings::isMusicEnabled() ? "menuItems/music_on.png" : "menuItems/music_off.png";
}

std::string MenuLayer::getCurrentLocalImageName() {
  // The language in force, which follows the device until the player picks one. The stored
  // value alone reads English on a Russian device's first start while the Russian table is in
  // use, and the first press would then seem to do nothing.
  return LocalizationManager::getCurrentLocal() == Local::English ? "menuItems/eng.png" : "menuItems/ru.png";
}

void MenuLayer::writeStateFields(engine::JsonWriter& writer) const {
  Layer::writeStateFields(writer);
  writer.Key("menuOpen");
  writer.Bool(menuOpen);
  writer.Key("wideScreen");
  writer.Bool(wideScreen);
  writer.Key("heightFactor");
  writer.Double(heightFactor);
}
