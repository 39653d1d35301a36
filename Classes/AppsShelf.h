#pragma once
// The more-games button and the panel it opens. The shelf is a window-sized coloured layer that
// waits just below the screen; it downloads the button's picture (the string table's
// "APPS_SHELF_ICON_URL_ANDROID") when it is made and after every language change, saves it as
// "img.png" in the writable directory and puts the button in its host's bottom-left corner.
// The button slides the panel up with the page "APPS_SHELF_SITE_URL_ANDROID" in a web view and
// a close button that slides it back down. Main thread only.
//
// Ownership: the shelf is its host's child (z-order 100) and lives as long as the host; the
// button's menu is the host's child, the close button's menu and the web view are the shelf's.
// The pointers below do not own. Downloads still pending when the shelf goes are cancelled.
#include <string>

#include "engine/scene/ColorLayer.h"

namespace engine {
class HttpClient;
class Layer;
class Menu;
class RefCounted;
class WebView;
struct HttpResponse;
}  // namespace engine

class AppsShelf : public engine::ColorLayer {
 public:
  // "Parked" below the screen, "opening", "open" or "closing".
  enum class PanelState { Parked, Opening, Open, Closing };

  static constexpr float kSlideSeconds = 0.2f;
  static constexpr float kMargin = 10;
  static constexpr const char* kImageTag = "img.png";
  static constexpr const char* kCloseButtonImage = "appsShelf/close_button.png";

  // Adds a new shelf to `host` (z-order 100) and starts the first download. Autoreleased (the
  // host holds it); null when the layer cannot be made.
  static AppsShelf* createOnLayer(engine::Layer* host);
  bool initOnLayer(engine::Layer* host);

  // Starts one download of the button's picture from the current language's address,
  // dropping one still under way. An empty address (how the tables ship) or one over 4 KiB, of
  // the picture or of the page, means no request and no button (one log line).
  void showAppsShelfIconWithMenuLayer();
  // The download's completion: a picture that arrived is saved and becomes the button. A failed
  // download, or a body that is not a picture or cannot be saved, builds no button (one log line
  // for the latter); a button already shown stays.
  void saveImageFromDisk(engine::HttpClient& client, const engine::HttpResponse& response);
  // Puts a new button, showing the picture file at `path` at 40 % (less if that would not fit a
  // 160-point corner box), in the host's bottom-left corner in place of any button before it.
  void createMoreGamesButtonWithPath(std::string path);
  // Observer of the language notification: downloads the new language's picture.
  void updateAppsIcon(engine::RefCounted* object);

  // The button's handler: opens the panel (no gate is put up).
  void showParentalGate(engine::RefCounted* sender);
  // Builds the close button and the web view and slides the panel up. Only from "parked": a
  // further touch while the panel is opening, open or closing changes nothing.
  void createWebView();
  // The close button's handler: slides the panel down and, 0.2 s after it arrives, removes the
  // close button and the web view. Only from "opening" or "open".
  void close(engine::RefCounted* sender);

  std::string getCorrectUrlIcon() const;
  std::string getCorrectUrlFromShelf() const;

  PanelState getPanelState() const { return panelState; }
  engine::Menu* getIconMenu() const { return iconMenu; }
  engine::Menu* getCloseMenu() const { return closeMenu; }
  engine::WebView* getWebView() const { return webView; }

 protected:
  AppsShelf() = default;
  ~AppsShelf() override;
  void writeStateFields(engine::JsonWriter& writer) const override;

 private:
  void removePanelContents();
  void removeIconMenu();

  engine::Menu* iconMenu = nullptr;
  engine::Layer* parentLayer = nullptr;
  engine::WebView* webView = nullptr;
  engine::Menu* closeMenu = nullptr;  // holds the close button
  PanelState panelState = PanelState::Parked;
};
