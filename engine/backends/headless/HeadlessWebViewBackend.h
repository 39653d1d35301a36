#pragma once
// Shows nothing and opens nothing; keeps the loads for tests (the last 100 and at most 64 KiB of
// them, each address up to 4 KiB). Main thread only.
#include <deque>
#include <string>

#include "engine/base/BoundedJournal.h"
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

  const std::deque<Load>& loads() const { return loads_.entries(); }

 private:
  BoundedJournal<Load> loads_{100, size_t{64} << 10};
};

}  // namespace engine
