#include "engine/net/HttpClient.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <rapidjson/document.h>
#include <thread>

#include "engine/base/Log.h"

using engine::HttpClient;
using engine::HttpResponse;

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kLimit = 10 * 1024 * 1024;

// A real server on 127.0.0.1 for the test's lifetime, on a port of its own.
class LoopbackServer {
 public:
  LoopbackServer() {
    server_.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Answers after 5 s, or as soon as the test ends.
      for (int i = 0; i < 500 && !closing_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kLimit + 1, 'b'), "application/octet-stream");
    });
    // No length announced: only counting the bytes as they arrive can stop it.
    server_.Get("/bigstream", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset > kLimit + 2 * 65536) {
          sink.done();
          return true;
        }
        std::string chunk(65536, 's');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    server_.Get("/limit", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kLimit, 'e'), "application/octet-stream");
    });
    server_.Get("/to-ok", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    server_.Get("/to-ftp", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1:" + std::to_string(port_) + "/file");
    });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    // Bound and listening from here on: connections queue until the accept loop runs.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackServer() {
    closing_ = true;
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> closing_{false};
  int port_ = 0;
};

// A port on which nothing listens: bound (never listened on) to learn a free number, then closed.
int closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Steps frames until `done` or the deadline, as the engine's frame loop would.
template <typename Done>
bool pumpUntil(Done done, std::chrono::milliseconds deadline = std::chrono::milliseconds(8000)) {
  const auto end = Clock::now() + deadline;
  while (!done()) {
    if (Clock::now() > end) return false;
    engine::runFrameStartHooks(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::logSetEchoToStderr(false); }
  void TearDown() override { engine::logSetEchoToStderr(true); }

  // Sends one GET and waits for its completion.
  std::optional<HttpResponse> fetch(HttpClient& client, const std::string& url) {
    std::optional<HttpResponse> result;
    client.send({url, engine::HttpMethod::Get, "img.png",
                 [&](HttpClient&, const HttpResponse& response) { result = response; }, nullptr});
    if (!pumpUntil([&] { return result.has_value(); })) ADD_FAILURE() << "no completion for " << url;
    return result;
  }

  LoopbackServer server;
};

TEST_F(HttpClientTest, OutcomeOfEachKindOfTransfer) {
  struct Case {
    std::string url;
    bool succeeded;
    long status;
    size_t bodySize;
  };
  const Case cases[] = {
      {server.url("/ok"), true, 200, 5},
      {server.url("/missing"), false, 404, 12},  // the body of a failure still arrives
      {server.url("/to-ok"), true, 200, 5},
      {server.url("/limit"), true, 200, kLimit},  // exactly at the limit is fine
      {server.url("/big"), false, 200, 0},        // announced too large: refused before the body
      {server.url("/bigstream"), false, 200, kLimit},  // cut off at the limit
      {server.url("/to-ftp"), false, 302, 0},     // redirects only to http and https
      {server.url("/to-file"), false, 302, 0},
      {server.url("/loop"), false, 302, 0},       // at most 5 redirects
      {"http://127.0.0.1:" + std::to_string(closedPort()) + "/ok", false, 0, 0},
      {"file:///etc/hostname", false, 0, 0},
      {"not a url", false, 0, 0},
  };
  HttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<HttpResponse> response = fetch(client, c.url);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->succeeded, c.succeeded) << response->errorMessage;
    EXPECT_EQ(response->statusCode, c.status);
    EXPECT_EQ(response->body.size(), c.bodySize);
    EXPECT_EQ(response->errorMessage.empty(), c.succeeded);
    EXPECT_EQ(response->request.tag, "img.png");
    EXPECT_EQ(response->request.url, c.url);
  }
  EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(HttpClientTest, CompletionRunsOnTheMainThreadOnlyWhenFramesRun) {
  HttpClient client;
  std::thread::id ranOn;
  int calls = 0;
  std::vector<uint8_t> body;
  client.send({server.url("/ok"), engine::HttpMethod::Get, "t", [&](HttpClient&, const HttpResponse& response) {
                 ranOn = std::this_thread::get_id();
                 body = response.body;
                 ++calls;
               }});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // long enough for the transfer itself
  EXPECT_EQ(calls, 0) << "a completion runs only at the start of a frame";
  ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
  for (int i = 0; i < 5; ++i) engine::runFrameStartHooks(0.016);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(std::string(body.begin(), body.end()), "hello");
}

// A receiver that goes away cancels its requests; nothing reaches it afterwards, whether its
// transfer was still running or had already finished.
TEST_F(HttpClientTest, CancelledReceiverIsNeverCalled) {
  struct Receiver {
    explicit Receiver(HttpClient& c) : client(c) {}
    ~Receiver() { client.cancelRequestsFor(this); }
    void fetch(const std::string& url) {
      client.send({url, engine::HttpMethod::Get, "r", [this](HttpClient&, const HttpResponse&) { ++*calls; }, this});
    }
    HttpClient& client;
    int* calls = nullptr;
  };
  HttpClient client;
  int goneCalls = 0, keptCalls = 0;
  Receiver kept(client);
  kept.calls = &keptCalls;
  {
    auto gone = std::make_unique<Receiver>(client);
    gone->calls = &goneCalls;
    gone->fetch(server.url("/slow"));  // still running when cancelled
    gone->fetch(server.url("/ok"));    // finished, waiting for the next frame
    kept.fetch(server.url("/ok"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(client.pendingCount(), 1u);
  ASSERT_TRUE(pumpUntil([&] { return keptCalls == 1; }));
  EXPECT_EQ(client.pendingCount(), 0u);
  EXPECT_EQ(goneCalls, 0);
}

TEST_F(HttpClientTest, SlowServerTimesOutAndNeverHoldsUpQuitting) {
  engine::HttpClientLimits limits;
  limits.transferTimeoutSeconds = 1;
  {
    HttpClient client(limits);
    std::optional<HttpResponse> response = fetch(client, server.url("/slow"));
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->succeeded);
    EXPECT_EQ(response->statusCode, 0);
  }
  bool called = false;
  auto client = std::make_unique<HttpClient>();
  client->send({server.url("/slow"), engine::HttpMethod::Get, "", [&](HttpClient&, const HttpResponse&) { called = true; }});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = Clock::now();
  client.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(called);
}

TEST_F(HttpClientTest, CompletionMaySendAgainAndStateListsEveryRequest) {
  HttpClient client;
  bool second = false;
  client.send({server.url("/missing"), engine::HttpMethod::Get, "first", [&](HttpClient& c, const HttpResponse&) {
                 c.send({server.url("/ok"), engine::HttpMethod::Get, "second",
                         [&](HttpClient&, const HttpResponse&) { second = true; }});
               }});
  ASSERT_TRUE(pumpUntil([&] { return second; }));
  rapidjson::StringBuffer buffer;
  engine::JsonWriter writer(buffer);
  client.writeState(writer);
  rapidjson::Document state;
  state.Parse(buffer.GetString());
  ASSERT_TRUE(state.IsArray());
  ASSERT_EQ(state.Size(), 2u);
  EXPECT_STREQ(state[0]["tag"].GetString(), "first");
  EXPECT_STREQ(state[0]["state"].GetString(), "completed");
  EXPECT_EQ(state[0]["status"].GetInt(), 404);
  EXPECT_FALSE(state[0]["success"].GetBool());
  EXPECT_EQ(state[1]["url"].GetString(), server.url("/ok"));
  EXPECT_TRUE(state[1]["success"].GetBool());
}

}  // namespace
