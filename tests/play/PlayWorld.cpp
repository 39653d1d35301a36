/*
 * Gives each play test its own temporary directory, string tables and loopback server, and an
 * engine that moves only when the test steps it. SetUp() makes the directories and an engine
 * without a renderer; makeEngine() replaces it with one that draws and has a scene, which the
 * touch and layer helpers need. Touches are given in scene points and turned into frame pixels,
 * and time passes in frames of 1/60 s. The server answers on its own threads, so its replies and
 * hit counts are shared under a mutex.
 */
#include "PlayWorld.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "engine/app/SceneManager.h"
#include "engine/backends/desktop/CurlHttpTransport.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/image/Image.h"
#include "engine/platform/Platform.h"
#include "engine/render/SoftwareRenderBackend.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TouchListener.h"
#include "engine/textures/Texture.h"

namespace fs = std::filesystem;

std::vector<uint8_t> pngBytes(int width, int height) {
  std::string pattern = (fs::temp_directory_path() / "dotgame-png-XXXXXX").string();
  // Reserves a unique name, which matters because server threads may make pictures at the same
  // time. The picture goes to that name with .png added, so both files are removed at the end.
  int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  std::string path = pattern + ".png";
  engine::Image image;
  // Four bytes per pixel, all 180: a 200x100 picture takes 80,000 bytes.
  image.initWithPixels(width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 180));
  image.saveToFile(path);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ignored;
  fs::remove(path, ignored);
  fs::remove(pattern, ignored);
  return bytes;
}

LoopbackServer::LoopbackServer() {
  server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    Reply reply;
    {
      // Held only while the maps are used. The reply is copied out, so a request that waits below
      // does not block answer() or hits() in the test.
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted before the lookup, so requests that end in 404 are in hits() too.
      ++hits_[request.path];
      auto found = replies_.find(request.path);
      if (found == replies_.end()) {
        response.status = 404;
        return;
      }
      reply = found->second;
    }
    // Waits in short sleeps until release() is called or the server is being destroyed, then
    // answers like Picture.
    if (reply.answer == Answer::Held) {
      while (held_ && !closing_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    switch (reply.answer) {
      case Answer::Picture:
      case Answer::Held: {
        std::vector<uint8_t> png = pngBytes(reply.width, reply.height);
        response.set_content(std::string(png.begin(), png.end()), "image/png");
        break;
      }
      case Answer::Failure:
        response.status = 500;
        response.set_content("broken", "text/plain");
        break;
      case Answer::NotAPicture:
        // The content type claims a PNG, so only decoding the body can show that it is none.
        response.set_content("<html>not a picture</html>", "image/png");
        break;
    }
  });
  // Bound here and not in the thread, so the port is known when the constructor returns and
  // baseUrl() can be used at once.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // The socket already listens after the bind; waiting only keeps the first request from racing
  // the accept loop's start.
  for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

LoopbackServer::~LoopbackServer() {
  // Set before the stop: a handler still waiting on a held reply would otherwise never return, and
  // the join would wait for it.
  closing_ = true;
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::answer(const std::string& path, Answer answer, int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = Reply{answer, width, height};
}

int LoopbackServer::hits(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A path never asked for gives 0, because the map creates the entry.
  return hits_[path];
}

void PlayWorld::SetUp() {
  ASSERT_GT(server_.baseUrl().size(), std::string("http://127.0.0.1:").size());
  std::string pattern = (fs::temp_directory_path() / "dotgame-play-XXXXXX").string();
  // mkdtemp writes the final name into the pattern itself, which then becomes root_.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  assets_ = root_ / "assets";
  fs::create_directories(assets_ / "json");
  engine::logClearJournal();
  newEngine(nullptr);

  writeStringTable("en");
  writeStringTable("ru");
  // The two icons differ in size, so a test can tell from the picture which language's address was
  // fetched.
  server_.answer("/en/icon.png", LoopbackServer::Answer::Picture, 200, 100);
  server_.answer("/ru/icon.png", LoopbackServer::Answer::Picture, 150, 150);
}

void PlayWorld::TearDown() {
  // The engine goes first, while the directories it works in still exist.
  closeEngine();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void PlayWorld::writeStringTable(const std::string& language, const std::map<std::string, std::string>& overrides) {
  std::ifstream in(fs::path(PLAY_FIXTURE_DIR) / "json" / (language + ".json"));
  std::stringstream text;
  text << in.rdbuf();
  rapidjson::Document table;
  table.Parse(text.str().c_str());
  ASSERT_TRUE(table.IsObject()) << language;
  for (auto& member : table.GetObject()) {
    std::string value = member.value.GetString();
    auto override = overrides.find(member.name.GetString());
    // Replaced before the placeholder is looked for, so an override may contain @SERVER@ as well.
    if (override != overrides.end()) value = override->second;
    const std::string placeholder = "@SERVER@";
    if (auto at = value.find(placeholder); at != std::string::npos) value.replace(at, placeholder.size(), server_.baseUrl());
    // Passing the allocator makes the table keep its own copy; the local string is gone after this
    // pass.
    member.value.SetString(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), table.GetAllocator());
  }
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  table.Accept(writer);
  std::ofstream(assets_ / "json" / (language + ".json"), std::ios::binary) << buffer.GetString();
}

void PlayWorld::newEngine(std::unique_ptr<engine::RenderBackend> renderer) {
  // The old engine must be gone before the new one is built. The assignment below alone would
  // construct the new one while the old still lived.
  closeEngine();
  // Downloads go to the loopback server, each completion on whichever frame it lands: the tests
  // hold answers back while frames run.
  engine::Backends backends = engine::backends::headless(std::move(renderer));
  backends.http = std::make_unique<engine::CurlHttpTransport>();
  engine_ = std::make_unique<engine::Engine>(std::move(backends));
  engine::FileSystem& files = engine::FileSystem::instance();
  files.setAssetRoot(assets_.string());
  // The test's asset root holds only the string tables; pictures and sounds are found through
  // these two paths.
  files.addSearchPath(std::string(DOTGAME_ASSET_ROOT) + "/medium");
  files.addSearchPath(std::string(DOTGAME_ASSET_ROOT) + "/sounds");
  // The same directory for each engine of a test, so stored data outlives a change of engine.
  files.setWritableDir((root_ / "data").string());
  engine::Platform::setLocale(locale_);
}

void PlayWorld::makeEngine(int width, int height) {
  frameHeight_ = height;
  newEngine(std::make_unique<engine::SoftwareRenderBackend>(width, height));
  engine::SceneManager& scenes = engine::SceneManager::instance();
  scenes.setDesignResolution(1280, 768, engine::ResolutionPolicy::FixedHeight);
  engine::Size visible = scenes.visibleSize();
  // A 1366-point width gives min(0.937, 1) = 0.937; at 1024 it is min(1.25, 1) = 1. The visible
  // size depends on the design resolution, so that is set first.
  scenes.setContentScaleFactor(std::min(1280 / visible.width, 768 / visible.height));
  scene_ = engine::Scene::create();
  host_ = engine::Layer::create();
  scene_->addChild(host_);
  scenes.runFirstScene(scene_);
}

void PlayWorld::closeEngine() {
  engine_.reset();
  // These pointed into the scene that went with the engine.
  scene_ = nullptr;
  host_ = nullptr;
}

void PlayWorld::step(int frames) {
  for (int i = 0; i < frames; ++i) engine_->frame(1.0 / 60.0);
}

void PlayWorld::runFor(double seconds) {
  const double dt = 1.0 / 60.0;
  // The half frame absorbs rounding in the sum: 0.25 s gives exactly 15 frames, not a stray
  // sixteenth.
  for (double t = 0; t + dt / 2 < seconds; t += dt) engine_->frame(dt);
}

bool PlayWorld::runUntil(const std::function<bool()>& done) {
  // Real time, not frame time, since the server's answers do not follow the engine's clock.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    step();
  }
  return true;
}

void PlayWorld::touch(engine::TouchPhase phase, engine::Vec2 point) {
  const float s = engine::SceneManager::instance().pointsToPixels();
  // The engine counts y down from the top of the frame. At one pixel per point in a 768-pixel
  // frame, a point at y = 728 becomes pixel row 40.
  engine_->touch(phase, point.x * s, static_cast<float>(frameHeight_) - point.y * s);
}

void PlayWorld::tap(engine::Vec2 point) {
  // No frame runs between the two phases, so the press has no length and counts as a tap. The step
  // afterwards is already the first frame of whatever the tap started.
  touch(engine::TouchPhase::Began, point);
  touch(engine::TouchPhase::Ended, point);
  step();
}

engine::Vec2 PlayWorld::centreOf(const engine::Node* node) {
  engine::Size size = node->contentSize();
  return node->convertToWorldSpace({size.width / 2, size.height / 2});
}

void PlayWorld::listenBelow() {
  engine::Node* below = engine::Node::create();
  host_->addChild(below, -1000);
  engine::TouchListener* listener = engine::TouchListener::create();
  listener->onBegan = [this](engine::Touch*, engine::TouchEvent*) {
    ++touchesBelow_;
    // Claims the touch, so one that gets this far is counted once, when it begins.
    return true;
  };
  engine::EventDispatcher::instance().addTouchListener(listener, below);
}

bool PlayWorld::showsImage(const engine::Node* sprite, const std::string& name) {
  const auto* asSprite = dynamic_cast<const engine::Sprite*>(sprite);
  if (asSprite == nullptr || asSprite->texture() == nullptr) return false;
  const std::string& path = asSprite->texture()->path();
  // Compares only the end, because the path may carry the directory where the file was found.
  return path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
}

std::string PlayWorld::journalLines(const std::string& tag) {
  std::string lines;
  for (const engine::LogRecord& record : engine::logJournal()) {
    if (record.tag == tag) lines += record.message + "\n";
  }
  return lines;
}

// fontconfig keeps its configuration for the whole process; the labels of the web view and the
// gate load it once.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
