#pragma once
// On a desktop there is no page to embed: each load opens the address once in the user's own
// browser, through `xdg-open` started directly with the address as its one argument (never
// through a shell, so nothing in an address is ever run). Main thread only.
#include <string>
#include <vector>

#include <sys/types.h>

#include "engine/webview/WebViewBackend.h"

namespace engine {

class DesktopWebViewBackend final : public WebViewBackend {
 public:
  // `opener`: the program given the address, looked up on PATH unless it contains a '/'.
  explicit DesktopWebViewBackend(std::string opener = "xdg-open");
  // Collects openers that have finished; never waits for one that is still running.
  ~DesktopWebViewBackend() override;

  const char* name() const override { return "desktop"; }
  bool load(int viewId, const std::string& url) override;
  void close(int) override {}
  bool drawsPlaceholder() const override { return true; }

  // Openers started and not yet collected.
  size_t runningOpeners() const { return children_.size(); }
  // Collects every opener that has finished.
  void collectOpeners();

 private:
  std::string opener_;
  std::vector<pid_t> children_;
};

}  // namespace engine
