#pragma once
// A fresh little world for each test: its own asset root and writable directory under a
// temporary folder, and an engine of its own (without a renderer until the test starts one), so
// an empty key-value store, no localisation instance, no observers, headless audio with an empty
// journal and the device language given by the test. Everything goes with the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "GameApplication.h"
#include "engine/app/Engine.h"

namespace engine {
class Layer;
class RenderBackend;
class Node;
}  // namespace engine

class GameTestEnvironment : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `text` as the asset `name` (folders are created).
  void writeAsset(const std::string& name, const std::string& text);
  // Copies the committed string tables into the asset root.
  void copyStringTables();
  // Copies the small fixture sound to each of `names` in the asset root.
  void addSounds(std::initializer_list<const char*> names);
  // A new engine on the same directories: what a new start of the game sees.
  void restart();
  void setDeviceLocale(const std::string& locale);

  // Writes a plain RGBA picture of `width` x `height` pixels as the PNG asset `name`.
  void writePicture(const std::string& name, int width, int height);
  // The splash picture and the background music the launch asks for.
  void addLaunchAssets();

  // An engine on the headless renderer with a frame of width x height pixels, and the game
  // launched on it (as the host does). closeGame() (also run by TearDown) takes both down.
  void launchGame(int width, int height);
  void closeGame();
  // An engine as the game's launch leaves it (1280 x 768 fixed-height design resolution,
  // the "medium" and "sounds" search paths) but without the game: a running scene holding an
  // empty layer, stage_, for the test's nodes. Content scale 1, so a picture's pixels are
  // points; with a frame 768 pixels high a pixel is a point too.
  void startEngine(int width, int height);
  // The dot pictures, the number font and the click.
  void addDotAssets();
  // Every background and finished picture of the catalogue as a small plain picture
  // (backgrounds 64 x 48, pictures 50 x 30 pixels).
  void addPictureAssets();
  // A touch in scene points, through the engine as a device would send it (one frame runs).
  void touch(engine::TouchPhase phase, float x, float y);

  // Runs frames of 1/60 s until `seconds` of frame time have passed.
  void runFor(double seconds);
  // The class of the running scene's first layer ("SplashScreen", "GameLayer"); the name of
  // the running scene itself while a transition runs.
  static std::string runningLayerClass();

  // Log lines under `tag` since the test began, joined by newlines.
  static std::string journalLines(const std::string& tag);

  // Replaces the engine by a fresh one drawing on `renderer` (null: none), on this test's
  // directories and device language.
  void makeEngine(std::unique_ptr<engine::RenderBackend> renderer);

  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<GameApplication> application_;
  engine::Layer* stage_ = nullptr;
  std::filesystem::path root_;
  std::filesystem::path assets_;
  std::string locale_;
};
