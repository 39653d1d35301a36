#include "engine/backends/desktop/CurlHttpTransport.h"

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr const char* kTag = "http";

// curl_global_init is not thread-safe; the first transport does it on the main thread.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One transfer from start to collection; owned by whichever queue or map holds it.
struct Transfer {
  std::string url;
  HttpTransferResult result;
  size_t maxBody = 0;
  bool overflowed = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  const auto* first = reinterpret_cast<const uint8_t*>(data);
  std::vector<uint8_t>& body = transfer->result.body;
  if (body.size() + bytes > transfer->maxBody) {
    body.insert(body.end(), first, first + (transfer->maxBody - body.size()));
    transfer->overflowed = true;
    return 0;  // anything but `bytes` makes curl abort with a write error
  }
  body.insert(body.end(), first, first + bytes);
  return bytes;
}

}  // namespace

struct CurlHttpTransport::Impl {
  HttpClientLimits limits;
  std::string userAgent;
  std::function<void()> finishedHook;  // set before the worker starts, never changed
  CURLM* multi = nullptr;

  // Shared with the worker, under `mutex`.
  std::mutex mutex;
  std::condition_variable settled;                  // signalled whenever a transfer leaves the worker
  std::deque<std::unique_ptr<Transfer>> queued;     // started, not yet picked up by the worker
  std::deque<std::unique_ptr<Transfer>> finished;   // finished, not yet collected
  std::set<uint64_t> inFlight;                      // picked up by the worker
  std::set<uint64_t> cancelled;                     // in flight, to be dropped by the worker
  bool stopping = false;
  bool interrupted = false;                         // collect no longer waits

  std::thread worker;  // main thread only

  void run();
  CURL* makeHandle(Transfer& transfer) const;
  void finish(std::unique_ptr<Transfer> transfer, CURLcode result);
  void forget(uint64_t id) {
    inFlight.erase(id);
    cancelled.erase(id);
    settled.notify_all();
  }
};

CURL* CurlHttpTransport::Impl::makeHandle(Transfer& transfer) const {
  CURL* easy = curl_easy_init();
  if (!easy) return nullptr;
  curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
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
  curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
  return easy;
}

void CurlHttpTransport::Impl::finish(std::unique_ptr<Transfer> transfer, CURLcode code) {
  HttpTransferResult& result = transfer->result;
  if (transfer->overflowed) {
    result.errorMessage = "body larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
  } else if (code == CURLE_FILESIZE_EXCEEDED) {
    result.errorMessage = "announced body larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
  } else if (code != CURLE_OK) {
    result.errorMessage = transfer->errorBuffer[0] ? transfer->errorBuffer : curl_easy_strerror(code);
  } else if (result.statusCode < 200 || result.statusCode > 299) {
    result.errorMessage = "status " + std::to_string(result.statusCode);
  }
  result.succeeded = code == CURLE_OK && result.statusCode >= 200 && result.statusCode <= 299;
  {
    std::lock_guard<std::mutex> lock(mutex);
    const bool dropped = cancelled.count(result.id) != 0;
    forget(result.id);
    if (dropped) return;
    finished.push_back(std::move(transfer));
  }
  if (finishedHook) finishedHook();
}

// The worker: one multi handle drives every transfer at once; curl_multi_wakeup breaks the wait
// whenever the main thread starts, cancels or stops, so stopping never waits on a server.
void CurlHttpTransport::Impl::run() {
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
      for (auto& transfer : incoming) inFlight.insert(transfer->result.id);
      toCancel = cancelled;
    }
    for (auto it = active.begin(); it != active.end();) {
      if (toCancel.count(it->second->result.id)) {
        uint64_t id = it->second->result.id;
        it = drop(it);
        std::lock_guard<std::mutex> lock(mutex);
        forget(id);
      } else {
        ++it;
      }
    }
    for (auto& transfer : incoming) {
      if (toCancel.count(transfer->result.id)) {
        std::lock_guard<std::mutex> lock(mutex);
        forget(transfer->result.id);
        continue;
      }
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
      CURLcode code = message->data.result;
      std::unique_ptr<Transfer> transfer = std::move(it->second);
      curl_easy_getinfo(it->first, CURLINFO_RESPONSE_CODE, &transfer->result.statusCode);
      drop(it);
      finish(std::move(transfer), code);
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  while (!active.empty()) drop(active.begin());
}

CurlHttpTransport::CurlHttpTransport(HttpClientLimits limits, std::string userAgent, std::function<void()> finished)
    : impl_(std::make_unique<Impl>()) {
  initCurlOnce();
  impl_->limits = limits;
  impl_->userAgent = std::move(userAgent);
  impl_->finishedHook = std::move(finished);
  impl_->multi = curl_multi_init();
  if (!impl_->multi) ENGINE_LOGE(kTag, "cannot create a transfer handle; every request will fail");
}

CurlHttpTransport::~CurlHttpTransport() {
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

void CurlHttpTransport::start(uint64_t id, const std::string& url) {
  Impl& d = *impl_;
  auto transfer = std::make_unique<Transfer>();
  transfer->url = url;
  transfer->result.id = id;
  transfer->maxBody = d.limits.maxBodyBytes;
  if (!d.multi) {
    transfer->result.errorMessage = "no transfer handle";
    {
      std::lock_guard<std::mutex> lock(d.mutex);
      d.finished.push_back(std::move(transfer));
    }
    if (d.finishedHook) d.finishedHook();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.queued.push_back(std::move(transfer));
  }
  // Started with the first request, so a run that never downloads has no extra thread.
  if (!d.worker.joinable()) d.worker = std::thread([&d] { d.run(); });
  curl_multi_wakeup(d.multi);
}

void CurlHttpTransport::cancel(uint64_t id) {
  Impl& d = *impl_;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    auto matches = [&](const std::unique_ptr<Transfer>& t) { return t->result.id == id; };
    std::erase_if(d.queued, matches);
    std::erase_if(d.finished, matches);
    if (d.inFlight.count(id)) d.cancelled.insert(id);
  }
  if (d.multi) curl_multi_wakeup(d.multi);
}

void CurlHttpTransport::collect(std::vector<HttpTransferResult>& out, bool wait) {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> lock(d.mutex);
  // Each transfer ends within its own time-outs, so this wait is bounded too; a run that is
  // ending cuts it short.
  if (wait) d.settled.wait(lock, [&] { return d.interrupted || (d.queued.empty() && d.inFlight.empty()); });
  for (auto& transfer : d.finished) out.push_back(std::move(transfer->result));
  d.finished.clear();
}

void CurlHttpTransport::interruptWaits() {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.mutex);
  d.interrupted = true;
  d.settled.notify_all();
}

}  // namespace engine
