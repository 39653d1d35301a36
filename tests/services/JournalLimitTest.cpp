// Every journal kept for the state dump has a byte limit besides its count: a flood of calls
// with long strings (a path or an address made from a string table, a long log line) leaves its
// section of the state bounded, and the newest entry is still there.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/audio/AudioEngine.h"
#include "engine/backends/Backends.h"
#include "engine/backends/headless/TableHttpTransport.h"
#include "engine/base/JsonWriter.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/net/HttpClient.h"
#include "engine/webview/WebView.h"
#include "engine/webview/WebViewBackend.h"

namespace {

// Loads nothing and draws no address panel (which would render every address as text).
class QuietWebViews final : public engine::WebViewBackend {
 public:
  const char* name() const override { return "quiet"; }
  bool load(int, const std::string&) override { return true; }
  void close(int) override {}
  bool drawsPlaceholder() const override { return false; }
};

// The state section `name` as the dump writes it.
std::string section(engine::Engine& engine, const char* name) {
  engine::JsonWriter writer;
  engine.writeState(writer);
  rapidjson::Document state;
  state.Parse(writer.text().data(), writer.text().size());
  EXPECT_TRUE(state.IsObject() && state.HasMember(name)) << name;
  if (!state.IsObject() || !state.HasMember(name)) return "";
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> sectionWriter(out);
  state[name].Accept(sectionWriter);
  return std::string(out.GetString(), out.GetSize());
}

TEST(JournalLimits, aFloodOfLongEntriesLeavesEachSectionBoundedWithTheNewestKept) {
  engine::logSetEchoToStderr(false);
  const std::string tail(16 << 10, 'x');
  engine::Ref<engine::WebView> view;
  struct Case {
    const char* section;
    int calls;
    size_t bound;  // bytes of the section's JSON
    std::function<void(const std::string&)> add;
  };
  const std::vector<Case> cases = {
      {"log", 3000, (size_t{1} << 20) + (64 << 10),
       [](const std::string& text) { ENGINE_LOGW("flood", "%s", text.c_str()); }},
      {"audio", 1000, (size_t{1} << 20) + (64 << 10),
       [](const std::string& text) { engine::AudioEngine::instance().playEffect("/no/such/" + text + ".mp3"); }},
      {"http", 1000, (size_t{256} << 10) + (16 << 10),
       [](const std::string& text) {
         engine::HttpRequest request;
         request.url = "http://127.0.0.1/" + text;
         engine::HttpClient::shared().send(std::move(request));
       }},
      {"webViews", 1000, (size_t{64} << 10) + (16 << 10),
       [&view](const std::string& text) { view->loadURL("http://127.0.0.1/" + text); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    engine::Backends backends;
    backends.http = std::make_unique<engine::TableHttpTransport>();
    backends.webView = std::make_unique<QuietWebViews>();
    engine::Engine engine(std::move(backends));
    view = engine::WebView::create();
    ASSERT_TRUE(view);
    for (int i = 0; i < c.calls; ++i) c.add("entry-" + std::to_string(i) + "-" + tail);
    const std::string written = section(engine, c.section);
    EXPECT_LT(written.size(), c.bound);
    EXPECT_NE(written.find("entry-" + std::to_string(c.calls - 1) + "-"), std::string::npos);
    EXPECT_EQ(written.find("entry-0-"), std::string::npos);
    engine::HttpClient::shared().cancelAll();
    view = nullptr;
  }
  engine::logSetEchoToStderr(true);
}

}  // namespace
