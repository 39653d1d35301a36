// The host core as the window, the page and a script use it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/Script.h"
#include "engine/app/Engine.h"
#include "engine/app/SceneManager.h"
#include "engine/backends/Backends.h"
#include "engine/backends/sdl/SdlWindow.h"
#include "engine/base/Log.h"
#include "engine/net/HttpTransport.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/MoveTo.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchListener.h"
#include "host/FramePacer.h"
#include "host/Input.h"
#include "tests/engine/RecordingBackend.h"

namespace {

using engine::WindowEvent;
using host::FramePacer;

constexpr int kWidth = 640, kHeight = 384;

// An engine drawing into nothing at the window's size, with one scene whose listener claims
// every touch and notes each end of one.
class HostCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<engine::Engine>(std::make_unique<enginetest::RecordingBackend>(kWidth, kHeight));
    engine::SceneManager::instance().setDesignResolution(1280, 768, engine::ResolutionPolicy::FixedHeight);
    scene_ = engine::Scene::create();
    engine::SceneManager::instance().runFirstScene(scene_);
    auto* listener = engine::TouchListener::create();
    listener->onBegan = [](engine::Touch*, engine::TouchEvent*) { return true; };
    listener->onEnded = [this](engine::Touch*, engine::TouchEvent*) { ends_.push_back("ended"); };
    listener->onCancelled = [this](engine::Touch* touch, engine::TouchEvent*) {
      ends_.push_back("cancelled");
      cancelledAt_ = touch->location();
    };
    engine::EventDispatcher::instance().addTouchListener(listener, scene_);
    engine_->frame(kFrame);
  }
  // Window pixels (top left, y down) in scene points.
  static engine::Vec2 points(float x, float y) {
    const float scale = engine::SceneManager::instance().pointsToPixels();
    return {x / scale, (kHeight - y) / scale};
  }
  static constexpr double kFrame = 1.0 / 60;
  std::unique_ptr<engine::Engine> engine_;
  engine::Scene* scene_ = nullptr;
  std::vector<std::string> ends_;
  engine::Vec2 cancelledAt_;
};

std::unique_ptr<engine::SdlWindow> openWindow() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto window = engine::SdlWindow::open("test", kWidth, kHeight);
  if (window) window->pollEvents();  // whatever the window's opening queued
  return window;
}

void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

// Leaving the foreground with a finger down cancels it once, where it last was, whether the
// window was minimised or a script said so; without a finger nothing is cancelled.
TEST_F(HostCoreTest, LeavingTheForegroundCancelsAFingerOnceWhereItLastWas) {
  auto window = openWindow();
  ASSERT_TRUE(window);
  for (const bool scripted : {false, true}) {
    for (const bool fingerDown : {true, false}) {
      SCOPED_TRACE(std::string(scripted ? "scripted background" : "minimise") + (fingerDown ? ", finger down" : ", none"));
      ends_.clear();
      std::vector<WindowEvent> input;
      if (scripted) {
        std::vector<desktop::ScriptEvent> script;
        std::string error;
        const std::string text = std::string(fingerDown ? "0 down 100 100\n0 move 120 110\n" : "") + "0 background\n";
        ASSERT_TRUE(desktop::Script::parse(text, "s.txt", script, error)) << error;
        for (const desktop::ScriptEvent& line : script) {
          WindowEvent event;
          ASSERT_TRUE(desktop::asInput(line, event));
          input.push_back(event);
        }
      } else {
        if (fingerDown) {
          SDL_Event down{};
          down.type = SDL_MOUSEBUTTONDOWN;
          down.button.button = SDL_BUTTON_LEFT;
          down.button.x = down.button.y = 100;
          push(down);
          SDL_Event move{};
          move.type = SDL_MOUSEMOTION;
          move.motion.x = 120;
          move.motion.y = 110;
          push(move);
        }
        SDL_Event minimise{};
        minimise.type = SDL_WINDOWEVENT;
        minimise.window.event = SDL_WINDOWEVENT_MINIMIZED;
        minimise.window.windowID = SDL_GetWindowID(window->handle());
        push(minimise);
        input = window->pollEvents();
      }
      EXPECT_TRUE(host::deliver(*engine_, input));
      engine_->frame(kFrame);
      if (!fingerDown) {
        EXPECT_TRUE(ends_.empty());
      } else {
        EXPECT_EQ(ends_, std::vector<std::string>{"cancelled"});
        EXPECT_FLOAT_EQ(cancelledAt_.x, points(120, 110).x);
        EXPECT_FLOAT_EQ(cancelledAt_.y, points(120, 110).y);
      }
      // Back again: the finger that was down is gone, and nothing more ends.
      EXPECT_TRUE(host::deliver(*engine_, WindowEvent{WindowEvent::Kind::Restored}));
      engine_->frame(kFrame);
      if (!scripted) {
        SDL_Event up{};
        up.type = SDL_MOUSEBUTTONUP;
        up.button.button = SDL_BUTTON_LEFT;
        up.button.x = up.button.y = 130;
        push(up);
        EXPECT_TRUE(window->pollEvents().empty());
      }
      EXPECT_EQ(ends_.size(), fingerDown ? 1u : 0u);
    }
  }
}

TEST_F(HostCoreTest, CloseEndsTheProgramOnlyIfTheHostSaysSo) {
  const std::vector<WindowEvent> input{{WindowEvent::Kind::Close}, {WindowEvent::Kind::PointerDown, 10, 10}};
  EXPECT_FALSE(host::deliver(*engine_, input));
  EXPECT_EQ(engine_->secondsUntilFrameNeeded(), 0) << "what came after the close is queued all the same";
}

// The frame times after a frame, a stall, a sleep ended on time, early and late, and a return
// to the foreground.
TEST(FramePacerTest, TheTimeSleptPassesFirstAndNoFrameIsLongerThanTheCap) {
  constexpr double kInterval = 1.0 / 60;
  struct Case {
    const char* name;
    double sleptFor;  // what the engine said before the frame; 0: no sleep
    double elapsed;   // since the last frame began
    bool restarted;   // back in the foreground just before the frame
    double slept, frame;
  };
  const Case cases[] = {
      {"a frame", 0, 0.02, false, 0, 0.02},
      {"a stall", 0, 0.5, false, 0, FramePacer::kLongestFrame},
      {"a timer on time", 1.0, 1.0, false, 1.0 - kInterval, kInterval},
      {"woken early by input", 1.0, 0.3, false, 0.3 - kInterval, kInterval},
      {"a late timer", 1.0, 3.0, false, 1.0 - kInterval, FramePacer::kLongestFrame},
      {"back in the foreground", FramePacer::kNever, 60.0, true, 0, 0},
  };
  engine::logSetEchoToStderr(false);
  engine::Engine engine;
  engine::logSetEchoToStderr(true);
  // Nothing runs: the engine asks for a frame only when the case's sleep says so.
  engine::SceneManager::instance().runFirstScene(engine::Scene::create());
  engine.frame(kInterval);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePacer pacer(FramePacer::Mode::RealTime, 100);
    pacer.begin(100, kInterval);
    if (c.sleptFor > 0) {
      const FramePacer::Next next = pacer.next(engine, c.sleptFor);
      ASSERT_NE(next.kind, FramePacer::Next::Kind::Frame);
    }
    if (c.restarted) pacer.restart(100 + c.elapsed);
    const FramePacer::Steps steps = pacer.begin(100 + c.elapsed, kInterval);
    EXPECT_NEAR(steps.slept, c.slept, 1e-9);
    EXPECT_NEAR(steps.frame, c.frame, 1e-9);
  }
  FramePacer stepped(FramePacer::Mode::Stepped, 0);
  const FramePacer::Steps steps = stepped.begin(5, kInterval);
  EXPECT_EQ(steps.slept, 0);
  EXPECT_EQ(steps.frame, kInterval);
  EXPECT_EQ(stepped.next(engine).kind, FramePacer::Next::Kind::Frame) << "headless: never waits";
}

// After a frame: at once while something moves (paced while only slow actions do), else a sleep
// until the engine's next call or the host's deadline, else a wait for a wake-up.
TEST_F(HostCoreTest, TheLoopSleepsUntilTheNextCallOrDeadlineAndWaitsWhenNothingIsDue) {
  using Kind = FramePacer::Next::Kind;
  FramePacer pacer(FramePacer::Mode::RealTime, 0);
  auto next = [&](double deadline = FramePacer::kNever) { return pacer.next(*engine_, deadline); };
  EXPECT_EQ(next().kind, Kind::Wait);
  EXPECT_EQ(next().seconds, FramePacer::kNever);
  EXPECT_EQ(next(0.5).kind, Kind::Sleep);
  EXPECT_DOUBLE_EQ(next(0.5).seconds, 0.5);
  EXPECT_EQ(next(0.01).kind, Kind::Frame) << "too short to sleep";
  EXPECT_EQ(next(-1).kind, Kind::Frame) << "a deadline passed";

  scene_->scheduleOnce([](float) {}, "later", 2);
  engine_->frame(kFrame);
  EXPECT_EQ(next().kind, Kind::Sleep);
  EXPECT_NEAR(next().seconds, 2 - kFrame, 1e-4);
  EXPECT_DOUBLE_EQ(next(0.25).seconds, 0.25);

  engine::MoveTo* slow = engine::MoveTo::create(1, {10, 10});
  slow->setSlow(true);
  scene_->runAction(slow);
  EXPECT_EQ(next().kind, Kind::Frame);
  EXPECT_TRUE(next().paced);
  scene_->runAction(engine::MoveTo::create(1, {20, 20}));
  EXPECT_FALSE(next().paced);
}

// The time slept passes without a frame: nothing is counted, and the call the sleep was for
// comes in the frame after it, on time.
TEST_F(HostCoreTest, TheTimeSleptPassesWithoutAFrameAndTheCallComesOnTime) {
  int calls = 0;
  scene_->scheduleOnce([&](float) { ++calls; }, "later", 2);
  engine_->frame(kFrame);
  const long frames = engine_->frameCount();
  const double start = engine_->time();
  FramePacer pacer(FramePacer::Mode::RealTime, 0);
  const FramePacer::Next next = pacer.next(*engine_);
  ASSERT_EQ(next.kind, FramePacer::Next::Kind::Sleep);
  const FramePacer::Steps steps = pacer.begin(next.seconds, kFrame);
  engine_->passIdleTime(steps.slept);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(engine_->frameCount(), frames);
  engine_->frame(steps.frame);
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(engine_->time() - start, next.seconds, 1e-6);
}

// A finished transfer wakes the window's wait, as input would: a loopback port with nothing
// behind it refuses at once.
TEST(WindowWakeTest, AFinishedTransferWakesTheWindow) {
  auto window = openWindow();
  ASSERT_TRUE(window);
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(probe, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(probe);  // nothing listens there now
  engine::logSetEchoToStderr(false);
  engine::Backends table = engine::backends::desktop(*window, {"test", "0"});
  engine::logSetEchoToStderr(true);
  ASSERT_TRUE(table.http);
  window->pollEvents();
  table.http->start(1, "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/icon.png");
  std::vector<engine::HttpTransferResult> results;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (results.empty() && std::chrono::steady_clock::now() < until) {
    if (!window->waitForEvent(10)) break;
    window->pollEvents();
    table.http->collect(results, false);
  }
  ASSERT_EQ(results.size(), 1u) << "the wait ended without the transfer's result";
  EXPECT_FALSE(results[0].succeeded);
}

}  // namespace
