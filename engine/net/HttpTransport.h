#pragma once
// What moves the bytes of an HTTP GET: a small contract that HttpClient drives from the main
// thread. The transport knows ids and addresses only; the requests with their completions stay
// with the client, on the main thread. A real transport (libcurl) and a headless one (answers
// from a table) implement it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// The bounds every real transport keeps to: outside addresses are untrusted.
struct HttpClientLimits {
  long connectTimeoutSeconds = 10;
  long transferTimeoutSeconds = 30;  // the whole transfer, redirects included
  size_t maxBodyBytes = 10 * 1024 * 1024;
  long maxRedirects = 5;
};

struct HttpTransferResult {
  uint64_t id = 0;
  bool succeeded = false;  // the transfer completed and the final status (after redirects) is 2xx
  long statusCode = 0;     // 0 when no HTTP response arrived
  std::vector<uint8_t> body;
  std::string errorMessage;  // why it failed; empty on success
};

class HttpTransport {
 public:
  // Aborts every transfer under way without waiting for a server.
  virtual ~HttpTransport() = default;
  // Starts fetching `url`; its result is collected later under `id`. Main thread.
  virtual void start(uint64_t id, const std::string& url) = 0;
  // Abandons the transfer: no result for `id` is collected afterwards. Main thread.
  virtual void cancel(uint64_t id) = 0;
  // Appends the results finished so far to `out`, in the order they finished. With `wait`, first
  // blocks until every transfer started and not cancelled has finished (each within its
  // time-outs). Main thread.
  virtual void collect(std::vector<HttpTransferResult>& out, bool wait) = 0;
  // Ends a wait in collect under way and keeps every later one from waiting: the run is ending
  // and must not sit out a stalled server's time-outs. Any thread, while the transport lives.
  virtual void interruptWaits() {}
};

}  // namespace engine
