#pragma once
// The settings menu that hangs from the top edge of the play screen: a handle in the top right
// corner that a tap or a drag brings down, showing a white panel with the sound, music and
// language switches. The whole layer moves: closed it rests at (0, H - dh), open at
// (0, H - dh - P), where H is the visible height, dh the handle's height and P the panel's.
// Main thread only. The nodes are children of the layer; the pointers below do not own.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "engine/scene/Layer.h"

namespace engine {
class ImageButton;
class RefCounted;
class Sprite;
class Touch;
class TouchEvent;
}  // namespace engine

class MenuLayer : public engine::Layer {
 public:
  static constexpr float kSlowMoveSeconds = 0.3f;
  static constexpr float kQuickMoveSeconds = 0.15f;
  // A touch on a handle shorter than this is a tap.
  static constexpr int64_t kTapMicros = 200000;

  // Autoreleased, placed at the closed rest position; null when initialisation fails.
  static MenuLayer* create();
  bool init() override;

  // Move to the open (closed) rest position, over 0.3 s when `slow`, else 0.15 s. Refused while
  // any move runs on the layer; otherwise the flag and the handles change at once.
  void openMenu(bool slow);
  void closeMenu(bool slow);
  bool isMenuOpen() const { return menuOpen; }

  // The layer's touch handlers: a touch is claimed (and swallowed) only when it goes down on a
  // handle; it then drags the layer between the rest positions, and its end either toggles the
  // menu (a tap) or snaps it to the nearer rest position.
  bool onMenuTouchBegan(engine::Touch* touch, engine::TouchEvent* event);
  void onMenuTouchMoved(engine::Touch* touch, engine::TouchEvent* event);
  void onMenuTouchEnded(engine::Touch* touch, engine::TouchEvent* event);
  // A drag the system takes away snaps like a release, without counting as a tap, so the menu
  // never stays half-way.
  void onMenuTouchCancelled(engine::Touch* touch, engine::TouchEvent* event);

  // Flip a switch in the settings and show its new image; music switched off stops all sound,
  // switched on starts the background music again.
  void soundButtonClicked(engine::RefCounted* sender);
  void musicButtonClicked(engine::RefCounted* sender);
  // Switches the interface language (which posts the language notification) and shows the new
  // language's image.
  void changeAppLanguage();

  // The image each button shows for the current settings.
  static std::string getSoundImage();
  static std::string getMusicImage();
  // The flag of the language whose string table is in force.
  static std::string getCurrentLocalImageName();

  // Rest positions' y and the snapping line between them, in the parent's coordinates.
  float openRestY() const { return visibleSize.height - handleSize.height - panelHeight(); }
  float closedRestY() const { return visibleSize.height - handleSize.height; }
  float midpointY() const { return visibleSize.height * (1 - heightFactor / 2) - handleSize.height; }
  float panelHeight() const { return visibleSize.height * heightFactor; }

  engine::Sprite* getDropDownHandle() const { return dropDownHandle; }
  engine::Sprite* getDropUpHandle() const { return dropUpHandle; }
  // Each null when its picture could not be shown.
  engine::ImageButton* getSoundItem() const { return soundItem; }
  engine::ImageButton* getMusicItem() const { return musicItem; }
  engine::ImageButton* getLanguageItem() const { return languageItem; }

 protected:
  MenuLayer() = default;
  ~MenuLayer() override = default;
  void writeStateFields(engine::JsonWriter& writer) const override;

 private:
  void moveTo(float y, bool slow, bool open);
  void snapToNearerRest();
  // Shrinks the buttons, about their centres, until each lies inside the panel apart from the
  // others; buttons that fit keep `itemScale`.
  void fitButtonsIntoThePanel(float itemScale);
  // Null, with one line saying what the child then `missed`, when the picture cannot be shown.
  engine::ImageButton* createItem(const std::string& image, engine::Vec2 position, float scale,
                                  std::function<void(engine::RefCounted*)> handler, const char* missed);
  static void setItemImage(engine::ImageButton* item, const std::string& image, const char* button);

  int64_t touchBeginTime = 0;  // wall clock, microseconds
  bool menuOpen = false;
  bool wideScreen = false;
  float heightFactor = 0;
  engine::Vec2 lastTouchLocation;
  engine::Size visibleSize;
  engine::Size handleSize;  // content size of the drop-down handle's image
  engine::Sprite* menuBackground = nullptr;
  engine::Sprite* dropDownHandle = nullptr;
  engine::Sprite* dropUpHandle = nullptr;
  engine::ImageButton* soundItem = nullptr;
  engine::ImageButton* musicItem = nullptr;
  engine::ImageButton* languageItem = nullptr;
};
