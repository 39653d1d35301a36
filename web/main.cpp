// The page's program: starts the game and leaves the frame loop to the browser. The runtime
// stays alive after main returns.
#include "web/WebHost.h"

int main() {
  // Lives as long as the page.
  static web::WebHost host;
  return host.start() ? 0 : 1;
}
