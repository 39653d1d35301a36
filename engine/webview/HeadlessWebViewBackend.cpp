/*
 * Records each load in order and reports success every time.
 */
#include "engine/webview/HeadlessWebViewBackend.h"

namespace engine {

bool HeadlessWebViewBackend::load(int viewId, const std::string& url) {
  loads_.push_back({viewId, url});
  return true;
}

}  // namespace engine
