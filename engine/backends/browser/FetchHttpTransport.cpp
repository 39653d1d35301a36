/*
 * Runs downloads through the page's JavaScript and holds their outcomes until collect() takes
 * them. An id stays in underWay from start() until its outcome is reported or cancel() removes it,
 * and that set decides whether a report still counts. The page reports through a plain C function,
 * which finds its transport in activeTransport, set by the latest constructor.
 */
#include "engine/backends/browser/FetchHttpTransport.h"

#include <emscripten.h>

#include <cctype>
#include <set>
#include <utility>

// Ids cross into JavaScript as doubles, which hold them exactly (they count up from 1).
extern "C" {
void web_fetch_start(double id, const char* url, int connectMs, int totalMs, int maxBytes);
void web_fetch_cancel(double id);
}

namespace engine {
namespace {
// The one transport whose fetches are under way; the page's callbacks find it here.
FetchHttpTransport* activeTransport = nullptr;

bool isHttpAddress(const std::string& url) {
  auto startsWith = [&](const char* prefix) {
    const std::string p(prefix);
    if (url.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}
}  // namespace

struct FetchHttpTransport::Impl {
  HttpClientLimits limits;
  std::set<uint64_t> underWay;
  std::vector<HttpTransferResult> finished;
};

FetchHttpTransport::FetchHttpTransport(HttpClientLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
  activeTransport = this;
}

FetchHttpTransport::~FetchHttpTransport() {
  for (uint64_t id : impl_->underWay) web_fetch_cancel(static_cast<double>(id));
  // A transport made later may hold the slot by now, and must keep it.
  if (activeTransport == this) activeTransport = nullptr;
}

void FetchHttpTransport::start(uint64_t id, const std::string& url) {
  if (!isHttpAddress(url)) {
    // Refused before the browser sees it, as the desktop refuses other schemes.
    impl_->finished.push_back({id, false, 0, {}, "only http and https addresses are fetched"});
    return;
  }
  // Entered before the fetch starts, since finished() drops a report whose id is not here.
  impl_->underWay.insert(id);
  const auto& limits = impl_->limits;
  // The page takes milliseconds, so a limit of 5 seconds goes over as 5000.
  web_fetch_start(static_cast<double>(id), url.c_str(), static_cast<int>(limits.connectTimeoutSeconds * 1000),
                  static_cast<int>(limits.transferTimeoutSeconds * 1000), static_cast<int>(limits.maxBodyBytes));
}

void FetchHttpTransport::cancel(uint64_t id) {
  if (impl_->underWay.erase(id)) web_fetch_cancel(static_cast<double>(id));
  // A transfer that ended but was not yet collected is dropped too.
  std::erase_if(impl_->finished, [id](const HttpTransferResult& r) { return r.id == id; });
}

void FetchHttpTransport::collect(std::vector<HttpTransferResult>& out, bool) {
  for (auto& result : impl_->finished) out.push_back(std::move(result));
  impl_->finished.clear();
}

void FetchHttpTransport::finished(HttpTransferResult result) {
  // Drops reports for cancelled ids, and a second report for the same id.
  if (!impl_->underWay.erase(result.id)) return;
  impl_->finished.push_back(std::move(result));
}

}  // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void web_fetch_finished(double id, int ok, int status, const uint8_t* bytes,
                                                        int length, const char* message) {
  if (!engine::activeTransport) return;
  engine::HttpTransferResult result;
  result.id = static_cast<uint64_t>(id);
  result.succeeded = ok != 0;
  result.statusCode = status;
  if (length > 0) result.body.assign(bytes, bytes + length);
  result.errorMessage = message ? message : "";
  engine::activeTransport->finished(std::move(result));
}
