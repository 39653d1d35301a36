#pragma once
// Textures by full path, loaded on first use and kept until removed. Main thread only.
#include <map>
#include <string>
#include <vector>

namespace engine {

class RenderBackend;
class Texture;

class TextureCache {
 public:
  static TextureCache& instance();

  // The backend that uploads pictures; the engine sets it (null detaches and empties the cache).
  void setRenderBackend(RenderBackend* backend);

  // The cached texture for `name` (resolved through the file utilities), loading it on first
  // use. The cache keeps a reference; callers that keep the texture retain it. Null (one log
  // line naming the file) when it is missing, cannot be decoded or uploaded.
  Texture* load(const std::string& name);
  // Null when not cached.
  Texture* find(const std::string& name) const;
  // Drops the cache's reference for an asset name or a full path; textures still shown by
  // sprites live on until those let go. Unknown names are ignored.
  void removeTexture(const std::string& nameOrPath);
  void removeAll();

  // Asset names ("medium/dot_blue.png") of every cached texture, sorted.
  std::vector<std::string> names() const;
  size_t size() const { return textures_.size(); }

 private:
  std::string keyFor(const std::string& nameOrPath) const;

  RenderBackend* backend_ = nullptr;
  std::map<std::string, Texture*> textures_;  // full path -> retained texture
};

}  // namespace engine
