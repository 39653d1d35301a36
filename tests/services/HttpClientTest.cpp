#include "engine/base/JsonWriter.h"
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

#include "engine/backends/desktop/CurlHttpTransport.h"
#include "engine/backends/headless/TableHttpTransport.h"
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
      ++slowArrived_;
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
    // A stop() before the accept loop runs is lost and the join would wait for ever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    closing_ = true;
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Requests for /slow that reached the server so far.
  int slowArrived() const { return slowArrived_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> closing_{false};
  std::atomic<int> slowArrived_{0};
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
bool pumpUntil(HttpClient& client, Done done, std::chrono::milliseconds deadline = std::chrono::milliseconds(8000)) {
  const auto end = Clock::now() + deadline;
  while (!done()) {
    if (Clock::now() > end) return false;
    client.dispatchCompletions();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::unique_ptr<HttpClient> curlClient(engine::HttpClientLimits limits = {}) {
  return std::make_unique<HttpClient>(std::make_unique<engine::CurlHttpTransport>(limits));
}

// The real transport, holding back what it finished until the client collects, so a test can
// wait for transfers to end (settle) before it acts, instead of sleeping and hoping.
class SettlingTransport : public engine::HttpTransport {
 public:
  void start(uint64_t id, const std::string& url) override { inner_.start(id, url); }
  void cancel(uint64_t id) override {
    inner_.cancel(id);
    std::erase_if(held_, [&](const engine::HttpTransferResult& r) { return r.id == id; });
  }
  void collect(std::vector<engine::HttpTransferResult>& out, bool wait) override {
    inner_.collect(held_, wait);
    for (auto& result : held_) out.push_back(std::move(result));
    held_.clear();
  }
  // Returns once every transfer started so far has ended.
  void settle() { inner_.collect(held_, true); }

 private:
  engine::CurlHttpTransport inner_;
  std::vector<engine::HttpTransferResult> held_;
};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::logSetEchoToStderr(false); }
  void TearDown() override { engine::logSetEchoToStderr(true); }

  // Sends one GET and waits for its completion.
  std::optional<HttpResponse> fetch(HttpClient& client, const std::string& url) {
    std::optional<HttpResponse> result;
    client.send({url, engine::HttpMethod::Get, "img.png",
                 [&](HttpClient&, const HttpResponse& response) { result = response; }, nullptr});
    if (!pumpUntil(client, [&] { return result.has_value(); })) ADD_FAILURE() << "no completion for " << url;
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
  auto owned = curlClient();
  HttpClient& client = *owned;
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

// Waiting for transfers (as headless runs do) puts each outcome on the frame after its send,
// whatever the machine's speed; the completion runs there, on the main thread, once.
TEST_F(HttpClientTest, WaitingClientCompletesOnTheFrameAfterTheSend) {
  auto client = curlClient();
  client->setWaitsForTransfers(true);
  std::thread::id ranOn;
  int calls = 0;
  std::vector<uint8_t> body;
  client->send({server.url("/ok"), engine::HttpMethod::Get, "t", [&](HttpClient&, const HttpResponse& response) {
                  ranOn = std::this_thread::get_id();
                  body = response.body;
                  ++calls;
                }});
  EXPECT_EQ(calls, 0) << "a completion runs only at the start of a frame";
  client->dispatchCompletions();
  EXPECT_EQ(calls, 1);
  for (int i = 0; i < 5; ++i) client->dispatchCompletions();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(std::string(body.begin(), body.end()), "hello");
}

// A run that is ending interrupts the wait for a server that holds its request (from another
// thread: the stop signal's), and waits no more after that; what finishes still completes.
TEST_F(HttpClientTest, InterruptedWaitReturnsAtOnceAndForGood) {
  auto client = curlClient();
  client->setWaitsForTransfers(true);
  int slowCalls = 0;
  auto slow = [&](HttpClient&, const HttpResponse&) { ++slowCalls; };
  const int arrivedBefore = server.slowArrived();
  client->send({server.url("/slow"), engine::HttpMethod::Get, "slow", slow});
  std::thread stopper([&] {
    while (server.slowArrived() == arrivedBefore) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    client->interruptWaits();
  });
  client->dispatchCompletions();  // would wait the 5 s the server holds the request
  stopper.join();
  EXPECT_EQ(slowCalls, 0);
  client->send({server.url("/slow"), engine::HttpMethod::Get, "slow", slow});
  client->dispatchCompletions();  // returns without waiting
  EXPECT_EQ(slowCalls, 0);
  EXPECT_EQ(client->pendingCount(), 2u);
  bool ok = false;
  client->send({server.url("/ok"), engine::HttpMethod::Get, "ok", [&](HttpClient&, const HttpResponse& r) { ok = r.succeeded; }});
  EXPECT_TRUE(pumpUntil(*client, [&] { return ok; }));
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
  auto owned = std::make_unique<SettlingTransport>();
  SettlingTransport& transport = *owned;
  HttpClient client(std::move(owned));
  int goneCalls = 0, keptCalls = 0;
  Receiver kept(client);
  kept.calls = &keptCalls;
  {
    auto gone = std::make_unique<Receiver>(client);
    gone->calls = &goneCalls;
    gone->fetch(server.url("/ok"));  // finished, waiting for the next frame
    kept.fetch(server.url("/ok"));
    transport.settle();
    gone->fetch(server.url("/slow"));  // still running when cancelled
  }
  EXPECT_EQ(client.pendingCount(), 1u);
  ASSERT_TRUE(pumpUntil(client, [&] { return keptCalls == 1; }));
  EXPECT_EQ(client.pendingCount(), 0u);
  EXPECT_EQ(goneCalls, 0);
}

// What a cancelled completion holds is let go at once and on the main thread, while its
// transfer is still running on the transport's side.
TEST_F(HttpClientTest, CancelledCompletionIsDestroyedAtOnceOnTheMainThread) {
  struct Witness {
    std::vector<std::thread::id>* destroyedOn = nullptr;
    ~Witness() {
      if (destroyedOn) destroyedOn->push_back(std::this_thread::get_id());
    }
  };
  std::vector<std::thread::id> destroyedOn;
  auto client = curlClient();
  auto witness = std::make_shared<Witness>();
  witness->destroyedOn = &destroyedOn;
  int owner = 0;
  client->send({server.url("/slow"), engine::HttpMethod::Get, "", [witness](HttpClient&, const HttpResponse&) {}, &owner});
  witness.reset();
  ASSERT_TRUE(destroyedOn.empty()) << "the request holds its completion";
  client->cancelRequestsFor(&owner);
  EXPECT_EQ(destroyedOn, (std::vector<std::thread::id>{std::this_thread::get_id()}));
}

// The headless transport answers from its table on the chosen frame, and everything else as
// offline, without a network.
TEST_F(HttpClientTest, TableTransportAnswersOnTheChosenFrame) {
  auto owned = std::make_unique<engine::TableHttpTransport>();
  owned->answer("http://pictures.test/icon.png", 200, {1, 2, 3});
  owned->answer("http://pictures.test/gone.png", 404);
  owned->setDelayFrames(3);
  engine::TableHttpTransport& table = *owned;
  HttpClient client(std::move(owned));
  std::vector<std::string> outcomes;
  for (const char* url : {"http://pictures.test/icon.png", "http://pictures.test/gone.png", "http://elsewhere.test/"}) {
    client.send({url, engine::HttpMethod::Get, "", [&](HttpClient&, const HttpResponse& response) {
                   outcomes.push_back(response.succeeded ? std::to_string(response.body.size()) + " bytes"
                                                         : response.errorMessage);
                 }});
  }
  client.dispatchCompletions();
  client.dispatchCompletions();
  EXPECT_TRUE(outcomes.empty());
  client.dispatchCompletions();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"3 bytes", "status 404", "offline"}));
  EXPECT_EQ(table.requested().size(), 3u);
}

TEST_F(HttpClientTest, SlowServerTimesOutAndNeverHoldsUpQuitting) {
  engine::HttpClientLimits limits;
  limits.transferTimeoutSeconds = 1;
  {
    auto client = curlClient(limits);
    std::optional<HttpResponse> response = fetch(*client, server.url("/slow"));
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->succeeded);
    EXPECT_EQ(response->statusCode, 0);
  }
  bool called = false;
  auto client = curlClient();
  const int arrivedBefore = server.slowArrived();
  client->send({server.url("/slow"), engine::HttpMethod::Get, "", [&](HttpClient&, const HttpResponse&) { called = true; }});
  // Quit only once the server holds the request, so it is a transfer under way that must not wait.
  ASSERT_TRUE(pumpUntil(*client, [&] { return server.slowArrived() > arrivedBefore; }));
  const auto start = Clock::now();
  client.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(called);
}

TEST_F(HttpClientTest, CompletionMaySendAgainAndStateListsEveryRequest) {
  auto owned = curlClient();
  HttpClient& client = *owned;
  bool second = false;
  client.send({server.url("/missing"), engine::HttpMethod::Get, "first", [&](HttpClient& c, const HttpResponse&) {
                 c.send({server.url("/ok"), engine::HttpMethod::Get, "second",
                         [&](HttpClient&, const HttpResponse&) { second = true; }});
               }});
  ASSERT_TRUE(pumpUntil(client, [&] { return second; }));
  engine::JsonWriter writer;
  client.writeState(writer);
  rapidjson::Document state;
  state.Parse(writer.text().data());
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
