#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr const char* kTag = "http";
constexpr size_t kHistoryLimit = 200;

HttpClient*& sharedClient() {
  static HttpClient* client = nullptr;
  return client;
}

// curl_global_init is not thread-safe; the first client does it on the main thread.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One request from queueing to completion; owned by whichever queue or map holds it.
struct Transfer {
  uint64_t id = 0;
  HttpResponse response;  // carries the request
  size_t maxBody = 0;
  bool overflowed = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  const auto* first = reinterpret_cast<const uint8_t*>(data);
  std::vector<uint8_t>& body = transfer->response.body;
  if (body.size() + bytes > transfer->maxBody) {
    body.insert(body.end(), first, first + (transfer->maxBody - body.size()));
    transfer->overflowed = true;
    return 0;  // anything but `bytes` makes curl abort with a write error
  }
  body.insert(body.end(), first, first + bytes);
  return bytes;
}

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
  HttpClientLimits limits;
  CURLM* multi = nullptr;
  int hookId = 0;

  // Shared with the worker, under `mutex`.
  mutable std::mutex mutex;
  std::deque<std::unique_ptr<Transfer>> queued;     // sent, not yet picked up by the worker
  std::deque<std::unique_ptr<Transfer>> completed;  // finished, completion not yet run
  std::map<uint64_t, const void*> inFlight;          // picked up by the worker, by id
  std::set<uint64_t> cancelled;                      // in flight, to be dropped by the worker
  bool stopping = false;

  // Main thread only.
  std::thread worker;
  uint64_t nextId = 1;
  size_t pending = 0;
  std::deque<HistoryEntry> history;

  void run();
  CURL* makeHandle(Transfer& transfer) const;
  void finish(std::unique_ptr<Transfer> transfer, CURLcode result);

  HistoryEntry* historyEntry(uint64_t id) {
    for (auto& entry : history)
      if (entry.id == id) return &entry;
    return nullptr;
  }
};

CURL* HttpClient::Impl::makeHandle(Transfer& transfer) const {
  CURL* easy = curl_easy_init();
  if (!easy) return nullptr;
  curl_easy_setopt(easy, CURLOPT_URL, transfer.response.request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  // The addresses come from downloaded tables: never let them reach file://, smb:// and the rest,
  // neither directly nor through a redirect.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits.maxRedirects);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, limits.transferTimeoutSeconds);
  // Refuses an announced oversized body before it arrives; receiveBody cuts off the rest.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, receiveBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  // Signals are the process's business, not a library's on a worker thread.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Dropping a transfer whose name lookup hangs must not join the resolver thread: quitting
  // would wait for the DNS timeout.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "dotgame/0.1");
  return easy;
}

void HttpClient::Impl::finish(std::unique_ptr<Transfer> transfer, CURLcode result) {
  HttpResponse& response = transfer->response;
  if (transfer->overflowed) {
    response.errorMessage = "body larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
  } else if (result == CURLE_FILESIZE_EXCEEDED) {
    response.errorMessage = "announced body larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
  } else if (result != CURLE_OK) {
    response.errorMessage = transfer->errorBuffer[0] ? transfer->errorBuffer : curl_easy_strerror(result);
  } else if (response.statusCode < 200 || response.statusCode > 299) {
    response.errorMessage = "status " + std::to_string(response.statusCode);
  }
  response.succeeded = result == CURLE_OK && response.statusCode >= 200 && response.statusCode <= 299;
  std::lock_guard<std::mutex> lock(mutex);
  inFlight.erase(transfer->id);
  if (cancelled.erase(transfer->id)) return;
  completed.push_back(std::move(transfer));
}

// The worker: one multi handle drives every transfer at once; curl_multi_wakeup breaks the wait
// whenever the main thread queues, cancels or stops, so stopping never waits on a server.
void HttpClient::Impl::run() {
  std::map<CURL*, std::unique_ptr<Transfer>> active;
  auto drop = [&](std::map<CURL*, std::unique_ptr<Transfer>>::iterator it) {
    curl_multi_remove_handle(multi, it->first);
    curl_easy_cleanup(it->first);
    return active.erase(it);
  };
  for (;;) {
    std::deque<std::unique_ptr<Transfer>> incoming;
    std::set<uint64_t> toCancel;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stopping) break;
      incoming.swap(queued);
      for (auto& transfer : incoming) inFlight[transfer->id] = transfer->response.request.owner;
      toCancel = cancelled;
    }
    for (auto it = active.begin(); it != active.end();) {
      if (toCancel.count(it->second->id)) {
        uint64_t id = it->second->id;
        it = drop(it);
        std::lock_guard<std::mutex> lock(mutex);
        inFlight.erase(id);
        cancelled.erase(id);
      } else {
        ++it;
      }
    }
    for (auto& transfer : incoming) {
      CURL* easy = makeHandle(*transfer);
      if (!easy) {
        finish(std::move(transfer), CURLE_OUT_OF_MEMORY);
        continue;
      }
      curl_multi_add_handle(multi, easy);
      active.emplace(easy, std::move(transfer));
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto it = active.find(message->easy_handle);
      if (it == active.end()) continue;
      CURLcode result = message->data.result;
      std::unique_ptr<Transfer> transfer = std::move(it->second);
      curl_easy_getinfo(it->first, CURLINFO_RESPONSE_CODE, &transfer->response.statusCode);
      drop(it);
      finish(std::move(transfer), result);
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  while (!active.empty()) drop(active.begin());
}

HttpClient& HttpClient::shared() {
  HttpClient*& client = sharedClient();
  // Deliberately not a function-local object: its destructor would run at exit after the hook
  // registry it unregisters from may be gone. resetShared() is the way to end it.
  if (!client) client = new HttpClient();
  return *client;
}

void HttpClient::resetShared() {
  delete sharedClient();
  sharedClient() = nullptr;
}

HttpClient::HttpClient(HttpClientLimits limits) : impl_(std::make_unique<Impl>()) {
  initCurlOnce();
  impl_->limits = limits;
  impl_->multi = curl_multi_init();
  if (!impl_->multi) ENGINE_LOGE(kTag, "cannot create a transfer handle; every request will fail");
  impl_->hookId = addFrameStartHook([this](double) { dispatchCompletions(); });
}

HttpClient::~HttpClient() {
  removeFrameStartHook(impl_->hookId);
  if (impl_->worker.joinable()) {
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      impl_->stopping = true;
    }
    curl_multi_wakeup(impl_->multi);
    impl_->worker.join();
  }
  if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

uint64_t HttpClient::send(HttpRequest request) {
  Impl& d = *impl_;
  auto transfer = std::make_unique<Transfer>();
  transfer->id = d.nextId++;
  transfer->maxBody = d.limits.maxBodyBytes;
  d.history.push_back({transfer->id, request.url, request.tag, "sent"});
  if (d.history.size() > kHistoryLimit) d.history.pop_front();
  transfer->response.request = std::move(request);
  uint64_t id = transfer->id;
  ++d.pending;
  if (!d.multi) {
    transfer->response.errorMessage = "no transfer handle";
    std::lock_guard<std::mutex> lock(d.mutex);
    d.completed.push_back(std::move(transfer));
    return id;
  }
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.queued.push_back(std::move(transfer));
  }
  // Started with the first request, so a run that never downloads has no extra thread.
  if (!d.worker.joinable()) d.worker = std::thread([&d] { d.run(); });
  curl_multi_wakeup(d.multi);
  return id;
}

void HttpClient::cancelRequestsFor(const void* owner) {
  if (!owner) return;
  Impl& d = *impl_;
  std::vector<uint64_t> dropped;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    auto ownedBy = [&](const std::unique_ptr<Transfer>& t) {
      if (t->response.request.owner != owner) return false;
      dropped.push_back(t->id);
      return true;
    };
    d.queued.erase(std::remove_if(d.queued.begin(), d.queued.end(), ownedBy), d.queued.end());
    d.completed.erase(std::remove_if(d.completed.begin(), d.completed.end(), ownedBy), d.completed.end());
    for (auto& [id, transferOwner] : d.inFlight) {
      if (transferOwner == owner && d.cancelled.insert(id).second) dropped.push_back(id);
    }
  }
  if (dropped.empty()) return;
  if (d.multi) curl_multi_wakeup(d.multi);
  for (uint64_t id : dropped) {
    if (HistoryEntry* entry = d.historyEntry(id)) entry->state = "cancelled";
  }
  d.pending -= dropped.size();
}

void HttpClient::dispatchCompletions() {
  Impl& d = *impl_;
  // Only what had finished when the frame began: a completion that sends again is answered
  // next frame at the earliest.
  size_t count;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    count = d.completed.size();
  }
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<Transfer> transfer;
    {
      // One at a time: a completion may cancel the ones after it.
      std::lock_guard<std::mutex> lock(d.mutex);
      if (d.completed.empty()) break;
      transfer = std::move(d.completed.front());
      d.completed.pop_front();
    }
    --d.pending;
    const HttpResponse& response = transfer->response;
    if (HistoryEntry* entry = d.historyEntry(transfer->id)) {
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
