#include "engine/webview/WebView.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "engine/base/Log.h"
#include "engine/base/StateWriting.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/SystemLabel.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchListener.h"

namespace engine {
namespace {

WebViewRegistry& registry() { return WebViewRegistry::instance(); }

bool isWebAddress(const std::string& url) {
  auto startsWith = [&](const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

// What a view keeps of its loads for the state; no real address is near 4 KiB.
constexpr size_t kLoadsLimit = 100;
// 65536 bytes, or 16 addresses of 4096 each, so very long addresses reach this limit well before
// the count of 100.
constexpr size_t kLoadsBytes = size_t{64} << 10;
constexpr size_t kMaxUrlBytes = 4096;

constexpr Color4B kPanelColor{236, 240, 241, 255};
constexpr Color3B kAddressColor{60, 60, 60};
constexpr float kAddressFontSize = 20;

}  // namespace

WebView* WebView::create() {
  return autoreleasedIfInitialised(new (std::nothrow) WebView(), [&](WebView& view) { return view.init(); });
}

// Listed from construction, before init() has run, so the list can hold a view whose init() is
// still to succeed.
WebView::WebView() : viewId_(registry().nextId++), loads_(kLoadsLimit, kLoadsBytes) { registry().views.push_back(this); }

WebView::~WebView() {
  auto& views = registry().views;
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  // onExit() may already have closed this id, so a backend must accept a second close.
  backend().close(viewId_);
}

bool WebView::init() {
  if (!Node::init()) return false;
  setAnchorPoint({0.5f, 0.5f});
  // A page is a native view over the game: touches on it belong to the page, never to what
  // the game draws underneath.
  TouchListener* listener = TouchListener::create();
  listener->setSwallowTouches(true);
  // A hidden view, or a touch outside it, answers false and so does not claim the touch.
  listener->onBegan = [this](Touch* touch, TouchEvent*) { return isVisible() && hitTest(touch->location()); };
  EventDispatcher::instance().addTouchListener(listener, this);
  return true;
}

void WebView::setBackend(std::unique_ptr<WebViewBackend> backend) { registry().backend = std::move(backend); }

WebViewBackend& WebView::backend() {
  auto& r = registry();
  // Reached on first use and again after setBackend(nullptr); makeDefault must be set by then.
  if (!r.backend) r.backend = r.makeDefault();
  return *r.backend;
}

const std::vector<WebView*>& WebView::liveViews() { return registry().views; }

bool WebView::loadURL(const std::string& url) {
  if (!isWebAddress(url)) {
    ENGINE_LOGW("webview", "refused to load \"%s\": only http and https addresses are shown", url.c_str());
    return false;
  }
  url_ = url;
  std::string kept = clippedForJournal(url, kMaxUrlBytes);
  // Measured before the push, since the move in the next statement may empty the string.
  const size_t bytes = kept.size();
  loads_.push(std::move(kept), bytes);
  if (backend().drawsPlaceholder()) {
    if (addressLabel_) {
      addressLabel_->setText(url);
    } else if ((addressLabel_ = SystemLabel::create(url, "sans", kAddressFontSize))) {
      addressLabel_->setColor(kAddressColor);
      addChild(addressLabel_, 1);
    }
    placeAddressLabel();
  }
  return backend().load(viewId_, url);
}

void WebView::setContentSize(Size size) {
  Node::setContentSize(size);
  placeAddressLabel();
}

void WebView::placeAddressLabel() {
  if (!addressLabel_) return;
  Size size = contentSize();
  addressLabel_->setPosition(size.width / 2, size.height / 2);
  // A long address shrinks to fit the panel rather than spilling over the game.
  float width = addressLabel_->contentSize().width;
  float room = size.width * 0.9f;
  // The scale is worked out afresh each time: a label 900 wide on a panel 500 wide has room for
  // 450 and gets 0.5, and a short address goes back to 1.
  addressLabel_->setScale(width > room && width > 0 ? room / width : 1.0f);
}

void WebView::draw(RenderQueue& queue) {
  if (!backend().drawsPlaceholder()) return;
  Size size = contentSize();
  queue.addQuad(nullptr, Rect(0, 0, size.width, size.height), Rect(0, 0, 1, 1), kPanelColor);
}

void WebView::onExit() {
  // The address and the journal are kept, but coming back on screen does not load the page again;
  // that takes another loadURL().
  backend().close(viewId_);
  Node::onExit();
}

void WebView::writeViewState(JsonWriter& writer) const {
  writer.Key("id");
  writer.Int(viewId_);
  writer.Key("url");
  writer.String(clippedForJournal(url_, kMaxUrlBytes).c_str());
  writer.Key("scalesPageToFit");
  writer.Bool(scalesPageToFit_);
  writer.Key("loads");
  writer.StartArray();
  for (const std::string& load : loads_.entries()) writer.String(load.c_str());
  writer.EndArray();
}

void WebView::writeStateFields(JsonWriter& writer) const { writeViewState(writer); }

void WebView::writeViewsState(JsonWriter& writer) {
  writer.StartArray();
  for (const WebView* view : registry().views) {
    writer.StartObject();
    view->writeViewState(writer);
    writer.Key("position");
    writeStatePair(writer, view->position().x, view->position().y);
    writer.Key("size");
    writeStatePair(writer, view->contentSize().width, view->contentSize().height);
    // Where the page lies on screen, in scene points: its lower-left corner.
    Vec2 corner = view->convertToWorldSpace({0, 0});
    writer.Key("screenOrigin");
    writeStatePair(writer, corner.x, corner.y);
    writer.EndObject();
  }
  writer.EndArray();
}

}  // namespace engine
