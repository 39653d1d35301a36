/*
 * Checks which addresses a web view accepts and how a live view appears in the state, then how the
 * desktop backend starts an external opener. The first test goes through WebView with a backend
 * that records its loads; the second calls the desktop backend directly, with a small shell script
 * as the opener, and reads back what the script wrote.
 */
#include "engine/base/JsonWriter.h"
#include "engine/webview/WebView.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <rapidjson/document.h>
#include <thread>

#include "engine/app/Engine.h"
#include "engine/backends/desktop/DesktopWebViewBackend.h"
#include "engine/backends/headless/HeadlessWebViewBackend.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "tests/services/TempDir.h"

using engine::WebView;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::logSetEchoToStderr(false);
    engine_ = std::make_unique<engine::Engine>();
  }
  void TearDown() override {
    engine_.reset();
    engine::logSetEchoToStderr(true);
  }
  std::unique_ptr<engine::Engine> engine_;
};

TEST_F(WebViewTest, LoadsOnlyWebAddressesAndListsLiveViews) {
  auto backend = std::make_unique<engine::HeadlessWebViewBackend>();
  // Taken before the move, since ownership passes on with the unique_ptr; the pointer is good only
  // while that backend exists.
  auto* loads = backend.get();
  WebView::setBackend(std::move(backend));

  engine::Ref<WebView> view = WebView::create();
  ASSERT_TRUE(view);
  view->setContentSize({1280, 700});
  view->setPosition(640, 350);
  view->setScalesPageToFit(true);
  struct Case {
    const char* url;
    bool loaded;
  };
  const Case cases[] = {
      {"https://example.org/games?lang=en", true},
      {"HTTP://example.org/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http://", false},
      {"", false},
      {" http://example.org/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(view->loadURL(c.url), c.loaded) << c.url;
  // The five refused addresses came after this one and left the view's address as it was.
  EXPECT_EQ(view->url(), "HTTP://example.org/");
  ASSERT_EQ(loads->loads().size(), 2u);
  EXPECT_EQ(loads->loads()[0].url, "https://example.org/games?lang=en");
  EXPECT_EQ(loads->loads()[0].viewId, view->viewId());

  engine::JsonWriter writer;
  WebView::writeViewsState(writer);
  rapidjson::Document state;
  state.Parse(writer.text().data());
  ASSERT_TRUE(state.IsArray());
  ASSERT_EQ(state.Size(), 1u);
  EXPECT_STREQ(state[0]["url"].GetString(), "HTTP://example.org/");
  EXPECT_TRUE(state[0]["scalesPageToFit"].GetBool());
  EXPECT_EQ(state[0]["loads"].Size(), 2u);
  EXPECT_EQ(state[0]["position"][0].GetDouble(), 640);
  EXPECT_EQ(state[0]["size"][1].GetDouble(), 700);
  // A width of 1280 centred on x = 640 starts at 640 - 1280 / 2 = 0.
  EXPECT_EQ(state[0]["screenOrigin"][0].GetDouble(), 0) << "the position is the page's centre";

  view = nullptr;
  // The pool can still hold a reference after ours is dropped, so it is drained before the list of
  // live views is checked.
  engine::AutoreleasePool::instance().drain();
  EXPECT_TRUE(WebView::liveViews().empty());
}

// The address reaches the opener as one argument, untouched, and nothing else runs.
TEST_F(WebViewTest, DesktopBackendHandsTheAddressToTheOpenerAsOneArgument) {
  TempDir dir;
  const std::string opener = dir.file("opener.sh");
  const std::string record = dir.file("opened.txt");
  const std::string marker = dir.file("pwned");
  // Writes the argument count and the first argument. An address split at its space would give a
  // count other than 1, and since the script appends, a second run would show as an extra line.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << record << "'\n";
  chmod(opener.c_str(), 0755);

  engine::DesktopWebViewBackend backend(opener);
  // A shell given this text would split it at the space and run touch, which creates the marker
  // file.
  const std::string url = "http://example.org/a b?q='x';touch " + marker + ";$(touch " + marker + ")";
  EXPECT_TRUE(backend.load(1, url));
  // The opener is a process of its own, so its record may not exist yet when load returns.
  // collectOpeners is called until none is left running, for 5 s at most.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (backend.runningOpeners() > 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    backend.collectOpeners();
  }
  EXPECT_EQ(backend.runningOpeners(), 0u);
  EXPECT_EQ(readFile(record), "1|" + url + "\n");
  EXPECT_FALSE(std::ifstream(marker).good());

  engine::DesktopWebViewBackend missing(dir.file("no-such-opener"));
  // Emptied first, so that the single entry checked below can only come from the failed load.
  engine::logClearJournal();
  EXPECT_FALSE(missing.load(2, "http://example.org/"));
  ASSERT_EQ(engine::logJournal().size(), 1u);
  EXPECT_EQ(engine::logJournal()[0].tag, "webview");
}

}  // namespace
