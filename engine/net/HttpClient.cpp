#include "engine/base/JsonWriter.h"
#include "engine/net/HttpClient.h"

#include <deque>
#include <map>
#include <vector>

#include "engine/base/BoundedJournal.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr const char* kTag = "http";
// The record keeps the last 200 requests and at most 256 KiB of them; an address is kept up to
// 4 KiB (the shelf sends none longer), so no request can make the state grow without end.
constexpr size_t kHistoryLimit = 200;
constexpr size_t kHistoryBytes = size_t{256} << 10;
constexpr size_t kMaxUrlBytes = 4096;
constexpr size_t kMaxTagBytes = 256;

struct HistoryEntry {
  uint64_t id;
  std::string url;
  std::string tag;
  const char* state;
  long status = 0;
  bool succeeded = false;
};

}  // namespace

struct HttpClient::Impl {
  std::unique_ptr<HttpTransport> transport;
  std::map<uint64_t, HttpRequest> pending;  // sent, completion neither run nor cancelled
  uint64_t nextId = 1;
  bool waits = false;
  BoundedJournal<HistoryEntry> history{kHistoryLimit, kHistoryBytes};

  HistoryEntry* historyEntry(uint64_t id) {
    for (auto& entry : history.entries())
      if (entry.id == id) return &entry;
    return nullptr;
  }
};

HttpClient::HttpClient(std::unique_ptr<HttpTransport> transport) : impl_(std::make_unique<Impl>()) {
  impl_->transport = std::move(transport);
}

HttpClient::~HttpClient() {
  // The transport goes first, so no result arrives for a request whose completion is being dropped.
  impl_->transport.reset();
  impl_->pending.clear();
}

uint64_t HttpClient::send(HttpRequest request) {
  Impl& d = *impl_;
  uint64_t id = d.nextId++;
  HistoryEntry entry{id, clippedForJournal(request.url, kMaxUrlBytes), clippedForJournal(request.tag, kMaxTagBytes),
                     "sent"};
  const size_t bytes = entry.url.size() + entry.tag.size();
  d.history.push(std::move(entry), bytes);
  const std::string url = request.url;
  d.pending.emplace(id, std::move(request));
  d.transport->start(id, url);
  return id;
}

void HttpClient::cancelRequestsFor(const void* owner) {
  // Requests without an owner hold null, so a null argument would otherwise match and cancel all
  // of them.
  if (!owner) return;
  Impl& d = *impl_;
  for (auto it = d.pending.begin(); it != d.pending.end();) {
    if (it->second.owner != owner) {
      ++it;
      continue;
    }
    d.transport->cancel(it->first);
    if (HistoryEntry* entry = d.historyEntry(it->first)) entry->state = "cancelled";
    it = d.pending.erase(it);  // the completion goes here, on the main thread
  }
}

void HttpClient::cancelAll() {
  Impl& d = *impl_;
  std::map<uint64_t, HttpRequest> dropped;
  // Emptied before the loop: the completions are destroyed when dropped goes out of scope, and a
  // destructor that calls back in finds them already gone from pending.
  dropped.swap(d.pending);
  for (auto& [id, request] : dropped) {
    d.transport->cancel(id);
    if (HistoryEntry* entry = d.historyEntry(id)) entry->state = "cancelled";
  }
}

void HttpClient::dispatchCompletions() {
  Impl& d = *impl_;
  if (d.pending.empty()) return;
  // Only what had finished when the frame began: a completion that sends again is answered
  // in a later frame.
  std::vector<HttpTransferResult> results;
  d.transport->collect(results, d.waits);
  for (HttpTransferResult& result : results) {
    // One at a time: a completion may cancel the ones after it.
    auto found = d.pending.find(result.id);
    if (found == d.pending.end()) continue;
    HttpResponse response;
    // Taken out of pending before the completion runs, so it may cancel its own owner's requests
    // without destroying itself, and pendingCount no longer includes it.
    response.request = std::move(found->second);
    d.pending.erase(found);
    response.succeeded = result.succeeded;
    response.statusCode = result.statusCode;
    response.body = std::move(result.body);
    response.errorMessage = std::move(result.errorMessage);
    if (HistoryEntry* entry = d.historyEntry(result.id)) {
      entry->state = "completed";
      entry->status = response.statusCode;
      entry->succeeded = response.succeeded;
    }
    if (!response.succeeded) {
      ENGINE_LOGW(kTag, "GET %s (tag \"%s\") failed: %s", response.request.url.c_str(),
                  response.request.tag.c_str(), response.errorMessage.c_str());
    }
    if (response.request.completion) response.request.completion(*this, response);
  }
}

size_t HttpClient::pendingCount() const { return impl_->pending.size(); }

void HttpClient::setWaitsForTransfers(bool waits) { impl_->waits = waits; }
bool HttpClient::waitsForTransfers() const { return impl_->waits; }
void HttpClient::interruptWaits() { impl_->transport->interruptWaits(); }

void HttpClient::writeState(JsonWriter& writer) const {
  writer.StartArray();
  for (const HistoryEntry& entry : impl_->history.entries()) {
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
