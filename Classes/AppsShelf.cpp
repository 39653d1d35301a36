#include "AppsShelf.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "LocalizationManager.h"
#include "engine/base/JsonWriter.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/image/Image.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/CallbackAction.h"
#include "engine/scene/Delay.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MoveTo.h"
#include "engine/scene/NotificationHub.h"
#include "engine/scene/Sequence.h"
#include "engine/textures/TextureCache.h"
#include "engine/webview/WebView.h"

namespace {

constexpr const char* kTag = "AppsShelf";
constexpr float kIconScale = 0.4f;
// The button never grows past this corner box, in points, whatever its picture's size, so it
// cannot cover the dots or the menu's handle.
constexpr float kIconBox = 160;
// A picture this much larger than the box is refused before it is decoded: it would only cost
// memory.
constexpr int kMaxIconSide = 1024;
// No real address is this long; a longer one only costs memory and time wherever it is shown.
constexpr size_t kMaxAddressBytes = 4096;

// Why the string table's addresses give no button, or empty when they are usable; `empty`
// tells the shipped state (no addresses yet) from a mistake.
std::string whyNoButton(const std::string& icon, const std::string& site, bool& empty) {
  for (const auto& [key, value] : {std::pair{"APPS_SHELF_ICON_URL_ANDROID", &icon},
                                   std::pair{"APPS_SHELF_SITE_URL_ANDROID", &site}}) {
    empty = value->empty();
    if (empty) return std::string(key) + " is empty";
    if (value->size() > kMaxAddressBytes)
      return std::string(key) + " is " + std::to_string(value->size()) + " bytes long, over " +
             std::to_string(kMaxAddressBytes);
  }
  return "";
}

const char* panelStateName(AppsShelf::PanelState state) {
  switch (state) {
    case AppsShelf::PanelState::Parked: return "parked";
    case AppsShelf::PanelState::Opening: return "opening";
    case AppsShelf::PanelState::Open: return "open";
    case AppsShelf::PanelState::Closing: return "closing";
  }
  return "?";
}

}  // namespace

AppsShelf* AppsShelf::createOnLayer(engine::Layer* host) {
  return engine::autoreleasedIfInitialised(new (std::nothrow) AppsShelf(),
                                           [&](AppsShelf& shelf) { return shelf.initOnLayer(host); });
}

AppsShelf::~AppsShelf() {
  engine::NotificationHub::instance().removeObserver(this, LocalizationManager::kChangeLanguageNotification);
  // A picture arriving after the shelf is gone has nowhere to go.
  engine::HttpClient::shared().cancelRequestsFor(this);
}

bool AppsShelf::initOnLayer(engine::Layer* host) {
  if (!ENGINE_CHECK(host != nullptr, "AppsShelf::createOnLayer needs the layer to put the shelf on")) return false;
  if (!initWithColor(engine::Color4B(52, 98, 112, 255))) return false;
  parentLayer = host;
  setPosition(0, -contentSize().height);
  host->addChild(this, 100);
  showAppsShelfIconWithMenuLayer();
  engine::NotificationHub::instance().addObserver(this, LocalizationManager::kChangeLanguageNotification,
                                                  [this](engine::RefCounted* object) { updateAppsIcon(object); });
  return true;
}

void AppsShelf::showAppsShelfIconWithMenuLayer() {
  engine::HttpClient& client = engine::HttpClient::shared();
  // Only the newest language's picture counts: an older one landing later would cover it.
  client.cancelRequestsFor(this);
  const std::string icon = getCorrectUrlIcon();
  bool empty = false;
  const std::string why = whyNoButton(icon, getCorrectUrlFromShelf(), empty);
  if (!why.empty()) {
    if (empty) {
      ENGINE_LOGD(kTag, "no more-games button: %s", why.c_str());
    } else {
      ENGINE_LOGW(kTag, "no more-games button: %s", why.c_str());
    }
    // A button of the language before would open this language's page.
    removeIconMenu();
    return;
  }
  engine::HttpRequest request;
  request.url = icon;
  request.type = engine::HttpMethod::Get;
  request.tag = kImageTag;
  request.owner = this;
  request.completion = [this](engine::HttpClient& from, const engine::HttpResponse& response) {
    saveImageFromDisk(from, response);
  };
  client.send(std::move(request));
}

void AppsShelf::saveImageFromDisk(engine::HttpClient&, const engine::HttpResponse& response) {
  if (!response.succeeded) return;  // the client logged why
  // A body that is not a picture leaves the file as an earlier run wrote it; building the
  // button from it would show a stale picture, so this run goes on without a new button.
  engine::Image image;
  if (!image.initWithBytes(response.body, response.request.url, kMaxIconSide)) return;  // the decoder logged it
  const std::string path = engine::FileSystem::instance().writableDir() + response.request.tag;
  if (!image.saveToFile(path, false)) return;  // the encoder logged it
  createMoreGamesButtonWithPath(path);
}

void AppsShelf::createMoreGamesButtonWithPath(std::string path) {
  // The file was just rewritten: a texture cached from an earlier download would show instead.
  engine::TextureCache::instance().removeTexture(path);
  engine::ImageButton* item =
      engine::ImageButton::create(path, path, [this](engine::RefCounted* sender) { showParentalGate(sender); });
  if (item == nullptr) return;  // the texture cache logged the file
  item->setAnchorPoint({0, 0});
  // 40 % as a rule, less when that would not fit the corner box; never more.
  const engine::Size picture = item->contentSize();
  const float scale = std::min({kIconScale, kIconBox / std::max(picture.width, 1.0f),
                                kIconBox / std::max(picture.height, 1.0f)});
  item->setScale(scale);
  engine::Menu* menu = engine::Menu::create({item});
  if (menu == nullptr) return;
  menu->setContentSize(engine::Size(picture.width * scale, picture.height * scale));
  menu->setAnchorPoint({0, 0});
  menu->setPosition(0, 0);
  item->setPosition(0, 0);
  // One button at a time: the new picture replaces the old one, texture and all.
  removeIconMenu();
  iconMenu = menu;
  parentLayer->addChild(menu, 5);
}

void AppsShelf::removeIconMenu() {
  if (iconMenu != nullptr) iconMenu->removeFromParent();
  iconMenu = nullptr;
}

void AppsShelf::updateAppsIcon(engine::RefCounted*) {
  // The button on screen stays until the new language's picture replaces it.
  showAppsShelfIconWithMenuLayer();
}

void AppsShelf::showParentalGate(engine::RefCounted*) { createWebView(); }

void AppsShelf::createWebView() {
  if (panelState != PanelState::Parked) return;
  const engine::Size size = contentSize();

  engine::ImageButton* closeItem = engine::ImageButton::create(
      kCloseButtonImage, kCloseButtonImage, [this](engine::RefCounted* sender) { close(sender); });
  engine::Menu* menu = engine::Menu::create({closeItem});
  engine::WebView* view = engine::WebView::create();
  if (closeItem == nullptr || menu == nullptr || view == nullptr) return;  // each logged its own failure
  closeItem->setAnchorPoint({0, 0});
  const engine::Size closeSize = closeItem->contentSize();
  menu->setAnchorPoint({0, 0});
  menu->setPosition(size.width - (closeSize.width + kMargin), size.height - (closeSize.height + kMargin));
  closeItem->setPosition(0, 0);
  addChild(menu, 100);
  closeMenu = menu;

  const float b = closeSize.height - kMargin;
  view->setContentSize(engine::Size(size.width, size.height - b));
  view->setPosition(size.width / 2, size.height / 2 - b);
  view->loadURL(getCorrectUrlFromShelf());
  view->setScalesPageToFit(true);
  addChild(view, 20);
  webView = view;

  panelState = PanelState::Opening;
  runAction(engine::Sequence::create({engine::MoveTo::create(kSlideSeconds, {0, 0}),
                                      engine::CallbackAction::create([this] { panelState = PanelState::Open; })}));
}

void AppsShelf::close(engine::RefCounted*) {
  if (panelState != PanelState::Opening && panelState != PanelState::Open) return;
  panelState = PanelState::Closing;
  stopAllActions();  // a close during the opening slide turns the panel round
  runAction(engine::Sequence::create({engine::MoveTo::create(kSlideSeconds, {0, -contentSize().height}),
                                      engine::Delay::create(kSlideSeconds),
                                      engine::CallbackAction::create([this] { removePanelContents(); })}));
}

void AppsShelf::removePanelContents() {
  // The close button goes with its menu.
  if (closeMenu != nullptr) closeMenu->removeFromParent();
  if (webView != nullptr) webView->removeFromParent();
  closeMenu = nullptr;
  webView = nullptr;
  panelState = PanelState::Parked;
}

std::string AppsShelf::getCorrectUrlIcon() const {
  return LocalizationManager::getInstanse()->getStringForKey("APPS_SHELF_ICON_URL_ANDROID");
}

std::string AppsShelf::getCorrectUrlFromShelf() const {
  return LocalizationManager::getInstanse()->getStringForKey("APPS_SHELF_SITE_URL_ANDROID");
}

void AppsShelf::writeStateFields(engine::JsonWriter& writer) const {
  ColorLayer::writeStateFields(writer);
  writer.Key("panel");
  writer.String(panelStateName(panelState));
}
