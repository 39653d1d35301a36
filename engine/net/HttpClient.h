#pragma once
// Sends HTTP requests on one worker thread of its own and hands each response back on the main
// thread, at the start of the next frame (a frame-start hook registered by the constructor).
// Outside addresses are untrusted: only http and https, also across redirects, with bounded
// redirects, time and body size. Every function is main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/base/Hooks.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace engine {

struct HttpClientLimits {
  long connectTimeoutSeconds = 10;
  long transferTimeoutSeconds = 30;  // the whole transfer, redirects included
  size_t maxBodyBytes = 10 * 1024 * 1024;
  long maxRedirects = 5;
};

class HttpClient {
 public:
  // The game's client, created on first use with the default limits.
  static HttpClient& shared();
  // Destroys the shared client (see the destructor); the next shared() makes a new one.
  static void resetShared();

  explicit HttpClient(HttpClientLimits limits = {});
  // Aborts every transfer under way without waiting for the server and drops every completion
  // not yet run; returns within a fraction of a second.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Queues the request; its completion runs exactly once (unless cancelled) with the outcome.
  // Returns the request's id, never 0.
  uint64_t send(HttpRequest request);
  // Drops every pending completion whose request has this owner and aborts their transfers.
  // Safe to call from a completion, and for an owner with nothing pending.
  void cancelRequestsFor(const void* owner);
  // Runs the completions of the transfers finished so far; the frame-start hook calls it.
  void dispatchCompletions();
  // Requests sent whose completion has neither run nor been cancelled.
  size_t pendingCount() const;

  // The "http" state section: every request sent (the last 200) with url, tag, state
  // ("sent", "completed", "cancelled"), status and success.
  void writeState(JsonWriter& writer) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
