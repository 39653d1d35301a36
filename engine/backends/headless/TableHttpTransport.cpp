/*
 * Plays the server from a table: start queues a request with a countdown, and collect turns those
 * that have run out into results. The answer is looked up at collection, so one set after start
 * still counts.
 */
#include "engine/backends/headless/TableHttpTransport.h"

#include <algorithm>

namespace engine {

void TableHttpTransport::answer(const std::string& url, long status, std::vector<uint8_t> body) {
  answers_[url] = {status, std::move(body)};
}

void TableHttpTransport::start(uint64_t id, const std::string& url) {
  started_.push_back({id, url, delayFrames_});
  requested_.push_back(url);
}

void TableHttpTransport::cancel(uint64_t id) {
  std::erase_if(started_, [&](const Started& s) { return s.id == id; });
}

void TableHttpTransport::collect(std::vector<HttpTransferResult>& out, bool wait) {
  for (auto it = started_.begin(); it != started_.end();) {
    // With a delay of 2 the first collect lowers it to 1 and skips, the second reaches 0 and
    // delivers; `wait` delivers everything at once.
    if (!wait && --it->collectsLeft > 0) {
      ++it;
      continue;
    }
    HttpTransferResult result;
    result.id = it->id;
    auto answer = answers_.find(it->url);
    if (answer == answers_.end()) {
      result.errorMessage = "offline";
    } else {
      result.statusCode = answer->second.status;
      result.succeeded = result.statusCode >= 200 && result.statusCode <= 299;
      if (result.succeeded) {
        result.body = answer->second.body;
      } else {
        result.errorMessage = "status " + std::to_string(result.statusCode);
      }
    }
    out.push_back(std::move(result));
    it = started_.erase(it);
  }
}

}  // namespace engine
