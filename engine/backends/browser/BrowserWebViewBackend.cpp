/*
 * Hands a page address to the browser through web_open_page and turns a zero answer into a warning
 * and false.
 */
#include "engine/backends/browser/BrowserWebViewBackend.h"

#include "engine/base/Log.h"

extern "C" int web_open_page(const char* url);

namespace engine {

bool BrowserWebViewBackend::load(int, const std::string& url) {
  if (web_open_page(url.c_str())) return true;
  ENGINE_LOGW("webview", "the browser did not open a tab for %s", url.c_str());
  return false;
}

}  // namespace engine
