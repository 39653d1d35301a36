#pragma once
// The more-games page in the browser: a tab of its own (publishers' pages often refuse to be
// framed), opened while the touch that asked for it still counts as the player's gesture. The
// game's panel meanwhile shows its own stand-in with the address. Main thread only.
#include "engine/webview/WebViewBackend.h"

namespace engine {

class BrowserWebViewBackend : public WebViewBackend {
 public:
  const char* name() const override { return "browser"; }
  // False, with one log line, when the browser blocked the new tab.
  bool load(int viewId, const std::string& url) override;
  // A tab that the player may still be reading is left open.
  void close(int) override {}
  bool drawsPlaceholder() const override { return true; }
};

}  // namespace engine
