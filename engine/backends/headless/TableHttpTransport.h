#pragma once
// The headless transport: answers from a table the test fills, and "offline" for any address
// not in it, each on a chosen frame (counted in collects: one per frame) after its start. It
// never touches the network. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "engine/net/HttpTransport.h"

namespace engine {

class TableHttpTransport : public HttpTransport {
 public:
  // Answers `url` with `status` and `body`; 2xx succeeds, anything else fails with "status N".
  void answer(const std::string& url, long status, std::vector<uint8_t> body = {});
  // Results become collectable this many collects after their start (default 1: the next frame).
  void setDelayFrames(int frames) { delayFrames_ = frames < 1 ? 1 : frames; }
  // Every address started, in order.
  const std::vector<std::string>& requested() const { return requested_; }

  void start(uint64_t id, const std::string& url) override;
  void cancel(uint64_t id) override;
  void collect(std::vector<HttpTransferResult>& out, bool wait) override;

 private:
  struct Answer {
    long status;
    std::vector<uint8_t> body;
  };
  struct Started {
    uint64_t id;
    std::string url;
    int collectsLeft;
  };
  std::map<std::string, Answer> answers_;
  std::vector<Started> started_;
  std::vector<std::string> requested_;
  int delayFrames_ = 1;
};

}  // namespace engine
