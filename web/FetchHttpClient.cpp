// The engine's HTTP client in the browser: each GET goes to fetch() (web/library.js) with the
// desktop's rules (http and https only, across redirects too; a time-out until the response
// starts and one for the whole transfer; a cap on the body). The browser also asks the server
// for CORS headers: a server that does not send them answers nothing the page may read, which
// ends as a failed transfer. fetch() follows at most the browser's own number of redirects.
// Everything runs on the page's one thread; a finished transfer waits here until the next
// frame starts, as on the desktop.
#include <emscripten.h>

#include <cctype>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "engine/base/Log.h"
#include "engine/net/HttpClient.h"

// Ids cross into JavaScript as doubles, which hold them exactly (they count up from 1).
extern "C" {
void web_fetch_start(double id, const char* url, int connectMs, int totalMs, int maxBytes);
void web_fetch_cancel(double id);
}

namespace engine {
namespace {

constexpr const char* kTag = "http";
constexpr size_t kHistoryLimit = 200;

struct HistoryEntry {
  uint64_t id;
  std::string url;
  std::string tag;
  const char* state;
  long status = 0;
  bool succeeded = false;
};

bool isHttpAddress(const std::string& url) {
  auto startsWith = [&](const std::string& prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

HttpClient*& sharedClient() {
  static HttpClient* client = nullptr;
  return client;
}

// Ids are unique across clients, so the page's callback finds the client of a transfer.
uint64_t nextTransferId = 1;

using FinishFunction = std::function<void(bool ok, long status, const uint8_t* bytes, int length, const char* message)>;
std::map<uint64_t, FinishFunction>& transfersUnderWay() {
  static std::map<uint64_t, FinishFunction> transfers;
  return transfers;
}

}  // namespace

struct HttpClient::Impl {
  HttpClientLimits limits;
  int hookId = 0;
  size_t pending = 0;
  std::map<uint64_t, HttpResponse> underWay;              // handed to fetch(), not finished
  std::deque<std::pair<uint64_t, HttpResponse>> completed;  // finished, completion not yet run
  std::deque<HistoryEntry> history;

  HistoryEntry* historyEntry(uint64_t id) {
    for (auto& entry : history)
      if (entry.id == id) return &entry;
    return nullptr;
  }
  void finished(uint64_t id, bool ok, long status, const uint8_t* bytes, int length, const char* message);
};

void HttpClient::Impl::finished(uint64_t id, bool ok, long status, const uint8_t* bytes, int length,
                                const char* message) {
  auto it = underWay.find(id);
  if (it == underWay.end()) return;
  HttpResponse response = std::move(it->second);
  underWay.erase(it);
  response.succeeded = ok;
  response.statusCode = status;
  if (length > 0) response.body.assign(bytes, bytes + length);
  response.errorMessage = message ? message : "";
  completed.emplace_back(id, std::move(response));
}

HttpClient& HttpClient::shared() {
  HttpClient*& client = sharedClient();
  if (!client) client = new HttpClient();
  return *client;
}

void HttpClient::resetShared() {
  delete sharedClient();
  sharedClient() = nullptr;
}

HttpClient::HttpClient(HttpClientLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
  impl_->hookId = addFrameStartHook([this](double) { dispatchCompletions(); });
}

HttpClient::~HttpClient() {
  removeFrameStartHook(impl_->hookId);
  for (auto& [id, response] : impl_->underWay) {
    web_fetch_cancel(static_cast<double>(id));
    transfersUnderWay().erase(id);
  }
}

uint64_t HttpClient::send(HttpRequest request) {
  Impl& d = *impl_;
  const uint64_t id = nextTransferId++;
  d.history.push_back({id, request.url, request.tag, "sent"});
  if (d.history.size() > kHistoryLimit) d.history.pop_front();
  ++d.pending;
  HttpResponse response;
  response.request = std::move(request);
  if (!isHttpAddress(response.request.url)) {
    // Refused before the browser sees it, as the desktop refuses other schemes.
    response.errorMessage = "only http and https addresses are fetched";
    d.completed.emplace_back(id, std::move(response));
    return id;
  }
  const std::string url = response.request.url;
  d.underWay.emplace(id, std::move(response));
  transfersUnderWay()[id] = [&d, id](bool ok, long status, const uint8_t* bytes, int length, const char* message) {
    d.finished(id, ok, status, bytes, length, message);
  };
  web_fetch_start(static_cast<double>(id), url.c_str(), static_cast<int>(d.limits.connectTimeoutSeconds * 1000),
                  static_cast<int>(d.limits.transferTimeoutSeconds * 1000), static_cast<int>(d.limits.maxBodyBytes));
  return id;
}

void HttpClient::cancelRequestsFor(const void* owner) {
  if (!owner) return;
  Impl& d = *impl_;
  std::vector<uint64_t> dropped;
  for (auto it = d.underWay.begin(); it != d.underWay.end();) {
    if (it->second.request.owner != owner) {
      ++it;
      continue;
    }
    web_fetch_cancel(static_cast<double>(it->first));
    transfersUnderWay().erase(it->first);
    dropped.push_back(it->first);
    it = d.underWay.erase(it);
  }
  for (auto it = d.completed.begin(); it != d.completed.end();) {
    if (it->second.request.owner == owner) {
      dropped.push_back(it->first);
      it = d.completed.erase(it);
    } else {
      ++it;
    }
  }
  for (uint64_t id : dropped) {
    if (HistoryEntry* entry = d.historyEntry(id)) entry->state = "cancelled";
  }
  d.pending -= dropped.size();
}

void HttpClient::dispatchCompletions() {
  Impl& d = *impl_;
  // Only what had finished when the frame began: a completion that sends again is answered
  // next frame at the earliest.
  size_t count = d.completed.size();
  for (size_t i = 0; i < count && !d.completed.empty(); ++i) {
    // One at a time: a completion may cancel the ones after it.
    auto [id, response] = std::move(d.completed.front());
    d.completed.pop_front();
    --d.pending;
    if (HistoryEntry* entry = d.historyEntry(id)) {
      entry->state = "completed";
      entry->status = response.statusCode;
      entry->succeeded = response.succeeded;
    }
    if (!response.succeeded) {
      ENGINE_LOGW(kTag, "GET %s (tag \"%s\") failed: %s", response.request.url.c_str(), response.request.tag.c_str(),
                  response.errorMessage.c_str());
    }
    if (response.request.completion) response.request.completion(*this, response);
  }
}

size_t HttpClient::pendingCount() const { return impl_->pending; }

void HttpClient::writeState(JsonWriter& writer) const {
  writer.StartArray();
  for (const HistoryEntry& entry : impl_->history) {
    writer.StartObject();
    writer.Key("url");
    writer.String(entry.url.c_str());
    writer.Key("tag");
    writer.String(entry.tag.c_str());
    writer.Key("state");
    writer.String(entry.state);
    writer.Key("status");
    writer.Int64(entry.status);
    writer.Key("success");
    writer.Bool(entry.succeeded);
    writer.EndObject();
  }
  writer.EndArray();
}

}  // namespace engine

// Called by the page's fetch (web/library.js) exactly once for each transfer not cancelled.
extern "C" EMSCRIPTEN_KEEPALIVE void web_fetch_finished(double id, int ok, int status, const uint8_t* bytes,
                                                        int length, const char* message) {
  auto& transfers = engine::transfersUnderWay();
  auto it = transfers.find(static_cast<uint64_t>(id));
  if (it == transfers.end()) return;
  engine::FinishFunction finish = std::move(it->second);
  transfers.erase(it);
  finish(ok != 0, status, bytes, length, message);
}
