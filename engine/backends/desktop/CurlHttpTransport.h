#pragma once
// The real transport: libcurl on one worker thread of its own, started with the first request.
// Outside addresses are untrusted: only http and https, also across redirects, with bounded
// redirects, time and body size. Every function but interruptWaits is main thread only.
#include <functional>
#include <memory>
#include <string>

#include "engine/net/HttpTransport.h"

namespace engine {

class CurlHttpTransport : public HttpTransport {
 public:
  // `userAgent` is sent with every request ("name/version" of the game). `finished`, when set,
  // is called on the worker each time a transfer's result is ready to collect: a host asleep
  // between frames wakes for the frame that delivers it.
  explicit CurlHttpTransport(HttpClientLimits limits = {}, std::string userAgent = "engine",
                             std::function<void()> finished = {});
  // Aborts every transfer under way without waiting for the server; returns within a fraction
  // of a second.
  ~CurlHttpTransport() override;

  void start(uint64_t id, const std::string& url) override;
  void cancel(uint64_t id) override;
  void collect(std::vector<HttpTransferResult>& out, bool wait) override;
  void interruptWaits() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
