#pragma once
// A page shown over the game's drawing, placed from the node's position and content size
// (anchor (0.5, 0.5): the position is the page's centre). What actually shows the page is the
// running engine's WebViewBackend; when it has no native view, the node draws a plain panel with
// the address instead. Only http and https addresses are loaded. Main thread only.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/BoundedJournal.h"
#include "engine/scene/Node.h"
#include "engine/webview/WebViewBackend.h"

namespace engine {

class SystemLabel;
class WebView;

// The web views of one run and the backend that shows them; the engine owns it.
struct WebViewRegistry {
  static WebViewRegistry& instance();  // the running engine's
  std::unique_ptr<WebViewBackend> backend;
  // Makes the backend used while none is set (the engine's: the headless one).
  std::function<std::unique_ptr<WebViewBackend>()> makeDefault;
  std::vector<WebView*> views;
  int nextId = 1;
};

class WebView : public Node {
 public:
  // Autoreleased; null on failure.
  static WebView* create();
  bool init() override;

  // The backend every web view uses from now on; null goes back to the default, a
  // HeadlessWebViewBackend made on first use.
  static void setBackend(std::unique_ptr<WebViewBackend> backend);
  static WebViewBackend& backend();
  // Every web view that exists, oldest first.
  static const std::vector<WebView*>& liveViews();
  // The "webViews" state section: each live view with id, url, position, size,
  // scalesPageToFit and its loads.
  static void writeViewsState(JsonWriter& writer);

  // Shows the page at `url`. False, with one log line under "webview", for an address that is
  // not http or https (nothing is loaded) or one the backend could not show.
  bool loadURL(const std::string& url);
  // The address last loaded; empty before any.
  const std::string& url() const { return url_; }
  // The addresses loaded, in order, refused ones excluded: the last 100 and at most 64 KiB of
  // them, each kept up to 4 KiB (the state shows the address last loaded as far too).
  const std::deque<std::string>& loads() const { return loads_.entries(); }
  void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }
  bool scalesPageToFit() const { return scalesPageToFit_; }
  int viewId() const { return viewId_; }

  void setContentSize(Size size) override;
  void draw(RenderQueue& queue) override;
  void onExit() override;

 protected:
  WebView();
  ~WebView() override;
  void writeStateFields(JsonWriter& writer) const override;

 private:
  void writeViewState(JsonWriter& writer) const;
  void placeAddressLabel();

  int viewId_;
  std::string url_;
  BoundedJournal<std::string> loads_;
  bool scalesPageToFit_ = false;
  SystemLabel* addressLabel_ = nullptr;  // child, owned by the tree
};

}  // namespace engine
