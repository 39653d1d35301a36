#pragma once
// Shows nothing and opens nothing; keeps every load for tests and the state dump. Main thread only.
#include <string>
#include <vector>

#include "engine/webview/WebViewBackend.h"

namespace engine {

class HeadlessWebViewBackend final : public WebViewBackend {
 public:
  struct Load {
    int viewId;
    std::string url;
  };

  const char* name() const override { return "headless"; }
  bool load(int viewId, const std::string& url) override;
  void close(int) override {}
  bool drawsPlaceholder() const override { return true; }

  const std::vector<Load>& loads() const { return loads_; }

 private:
  std::vector<Load> loads_;
};

}  // namespace engine
