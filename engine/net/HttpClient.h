#pragma once
// Sends HTTP requests through a transport (libcurl, or a table in tests) and runs each
// completion on the main thread, at the start of a later frame (the engine calls
// dispatchCompletions first thing in each frame). The requests and their completions never
// leave the main thread: a cancelled completion is destroyed here, not on a worker.
// Every function but interruptWaits is main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/base/Hooks.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/net/HttpTransport.h"

namespace engine {

class HttpClient {
 public:
  // The running engine's client.
  static HttpClient& shared();

  explicit HttpClient(std::unique_ptr<HttpTransport> transport);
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
  // Drops every pending completion and aborts every transfer (the engine, when it goes).
  void cancelAll();
  // Runs the completions of the transfers finished so far, in the order they finished.
  void dispatchCompletions();
  // Requests sent whose completion has neither run nor been cancelled.
  size_t pendingCount() const;

  // When set, dispatchCompletions first waits in real time for every transfer sent before it
  // (within the transport's time-outs), so each outcome reaches the game on the frame after
  // its send whatever the machine's speed: headless runs are then reproducible.
  void setWaitsForTransfers(bool waits);
  bool waitsForTransfers() const;
  // Ends that wait now and skips it from then on (the run is ending); the transfers go on until
  // cancelled. The one function callable from any thread, while the client lives.
  void interruptWaits();

  // The "http" state section: every request sent (the last 200, and at most 256 KiB of them,
  // an address kept up to 4 KiB) with url, tag, state ("sent", "completed", "cancelled"),
  // status and success.
  void writeState(JsonWriter& writer) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
