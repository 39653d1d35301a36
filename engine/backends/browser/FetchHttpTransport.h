#pragma once
// HTTP in the browser: each GET goes to fetch(), with the desktop's rules (http and https only,
// across redirects too; a time-out until the response starts and one for the whole transfer; a
// cap on the body). The browser also asks the server for CORS headers: a server that does not
// send them answers nothing the page may read, which ends as a failed transfer. Results wait in
// the transport until the client collects them at the start of a frame. Main thread only.
#include <memory>

#include "engine/net/HttpTransport.h"

namespace engine {

class FetchHttpTransport : public HttpTransport {
 public:
  explicit FetchHttpTransport(HttpClientLimits limits = {});
  // Aborts every fetch under way; their results are never collected.
  ~FetchHttpTransport() override;

  void start(uint64_t id, const std::string& url) override;
  void cancel(uint64_t id) override;
  // The browser cannot be waited on from inside a frame: `wait` collects what has finished.
  void collect(std::vector<HttpTransferResult>& out, bool wait) override;

  // Called from the page's fetch when a transfer ends (web_fetch_finished); not for callers.
  void finished(HttpTransferResult result);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
