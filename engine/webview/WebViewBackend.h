#pragma once
// What a WebView node needs of the machine to show a page. The desktop backend hands the page
// to the user's browser; the headless one only records it. Main thread only.
#include <string>

namespace engine {

class WebViewBackend {
 public:
  virtual ~WebViewBackend() = default;

  // "desktop", "headless": for the state dump.
  virtual const char* name() const = 0;
  // Shows `url` for the view `viewId`; called once per load with an http or https address
  // (the node has already refused any other). False, with one log line, when it cannot.
  virtual bool load(int viewId, const std::string& url) = 0;
  // The view left the screen; a backend with a native view closes it.
  virtual void close(int viewId) = 0;
  // True when the node must draw its own stand-in for the page (a panel with the address).
  virtual bool drawsPlaceholder() const = 0;
};

}  // namespace engine
