#pragma once
// What a finished transfer hands to its completion.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/HttpRequest.h"

namespace engine {

struct HttpResponse {
  HttpRequest request;  // as it was sent, with its tag
  // The transfer completed and the final status (after redirects) is 2xx.
  bool succeeded = false;
  long statusCode = 0;  // 0 when no HTTP response arrived (refused, timed out, blocked scheme)
  // The bytes received; a body over the client's limit is cut off there and the request fails.
  std::vector<uint8_t> body;  // as Image::initWithBytes takes it
  std::string errorMessage;  // why it failed; empty on success
};

}  // namespace engine
