#pragma once
// A throw-away asset root with small generated pictures, for tests that load files; install()
// it once the engine exists.
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/files/FileSystem.h"
#include "engine/image/Image.h"

namespace enginetest {

class AssetDir {
 public:
  AssetDir() {
    root_ = std::filesystem::temp_directory_path() / ("engine-core-" + std::to_string(getpid()) + "-" +
                                                      std::to_string(counter()++));
    std::filesystem::create_directories(root_);
  }
  ~AssetDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Writes a PNG of one colour at `name` under the root; returns the full path.
  std::string picture(const std::string& name, int width, int height, uint8_t r = 200, uint8_t g = 0, uint8_t b = 0) {
    std::filesystem::path path = root_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = r;
      rgba[i + 1] = g;
      rgba[i + 2] = b;
      rgba[i + 3] = 255;
    }
    engine::Image image;
    image.initWithPixels(width, height, std::move(rgba));
    image.saveToFile(path.string());
    return path.string();
  }
  std::string root() const { return root_.string(); }
  // Makes this the running engine's asset root.
  void install() const { engine::FileSystem::instance().setAssetRoot(root_.string()); }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path root_;
};

}  // namespace enginetest
