#pragma once
// One HTTP request as the game hands it to HttpClient::send: what to fetch and who is told.
#include <functional>
#include <string>

namespace engine {

class HttpClient;
struct HttpResponse;

enum class HttpMethod { Get };

// Runs on the main thread, at the start of the frame after the transfer ended.
using HttpCompletion = std::function<void(HttpClient& client, const HttpResponse& response)>;

struct HttpRequest {
  std::string url;  // only http:// and https:// are fetched; anything else fails
  HttpMethod type = HttpMethod::Get;
  std::string tag;  // the caller's own label, handed back with the response
  HttpCompletion completion;  // may be empty
  // Whoever must be told; HttpClient::cancelRequestsFor(owner) in its destructor drops every
  // completion still pending for it. Null: nobody to cancel, the completion must stay valid.
  const void* owner = nullptr;
};

}  // namespace engine
