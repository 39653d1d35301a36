#pragma once
// A fresh world for each play test: the headless services (store, audio, HTTP, web views and a
// clock that advances with frame time) over a temporary writable directory, the generated
// pictures and sounds, the fixture string tables pointing at a loopback HTTP server that the
// test controls, and an engine with an empty scene holding one host layer.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/math/Vec2.h"

namespace engine {
class Layer;
class RenderBackend;
class Node;
class Scene;
class TouchListener;
}  // namespace engine

// A real HTTP server on 127.0.0.1, on a port of its own, whose answers the test sets per path.
class LoopbackServer {
 public:
  enum class Answer { Picture, Failure, NotAPicture, Held };

  LoopbackServer();
  ~LoopbackServer();

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The answer for `path` from now on; a path without one gets 404. Picture answers carry a PNG
  // of width x height pixels.
  void answer(const std::string& path, Answer answer, int width = 0, int height = 0);
  // Lets held requests finish (as pictures of the size set).
  void release() { held_ = false; }
  int hits(const std::string& path);

 private:
  struct Reply {
    Answer answer = Answer::Failure;
    int width = 0;
    int height = 0;
  };

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, int> hits_;
  std::atomic<bool> held_{true};
  std::atomic<bool> closing_{false};
};

// A PNG of width x height pixels in one colour.
std::vector<uint8_t> pngBytes(int width, int height);

class PlayWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the fixture table of `language` ("en", "ru") into the asset root, addresses pointing
  // at the server, with `overrides` replacing values.
  void writeStringTable(const std::string& language, const std::map<std::string, std::string>& overrides = {});

  // An engine drawing into a width x height frame with the game's design resolution and content
  // scale, running a scene with one empty layer (host_). Replaces any engine made before.
  void makeEngine(int width = 1366, int height = 768);
  // A fresh engine drawing on `renderer` (null: none) over this test's directories, fetching
  // from the loopback server. SetUp makes one without a renderer.
  void newEngine(std::unique_ptr<engine::RenderBackend> renderer);
  void closeEngine();

  void step(int frames = 1);
  // Frames of 1/60 s until `seconds` of frame time have passed.
  void runFor(double seconds);
  // Steps frames (and lets real time pass for the server) until `done` holds; false after 5 s.
  bool runUntil(const std::function<bool()>& done);

  // Touches in scene points (y up).
  void touch(engine::TouchPhase phase, engine::Vec2 point);
  void tap(engine::Vec2 point);
  // The centre of `node`'s content box in scene points.
  static engine::Vec2 centreOf(const engine::Node* node);

  // A listener on a node under everything else on the host that claims every touch reaching
  // it; counts them in touchesBelow_.
  void listenBelow();

  // The asset name the sprite's texture was loaded from ends with `name`.
  static bool showsImage(const engine::Node* sprite, const std::string& name);
  static std::string journalLines(const std::string& tag);

  LoopbackServer server_;
  std::filesystem::path root_;
  std::filesystem::path assets_;
  std::unique_ptr<engine::Engine> engine_;
  engine::Scene* scene_ = nullptr;
  engine::Layer* host_ = nullptr;
  int touchesBelow_ = 0;
  int frameHeight_ = 0;
  std::string locale_ = "en_US.UTF-8";  // the device's, for the next engine made
};
