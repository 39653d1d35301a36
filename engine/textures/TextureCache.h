#pragma once
// Textures by full path, loaded on first use and kept until removed. Main thread only.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class RenderBackend;
class Texture;

class TextureCache {
 public:
  static TextureCache& instance();

  TextureCache();
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The backend that uploads pictures; the engine sets it (null detaches and empties the cache).
  void setRenderBackend(RenderBackend* backend);

  // The cached texture for `name` (resolved through the file utilities), loading it on first
  // use. The cache keeps a reference; callers that keep the texture retain it. Null when it is
  // missing, cannot be decoded or uploaded: one log line names the file the first time, and
  // later requests for it fail quietly until removeTexture forgets the failure (a file that is
  // written anew, such as a download, is removed before it is loaded again).
  Texture* load(const std::string& name);
  // Null when not cached.
  Texture* find(const std::string& name) const;
  // Drops the cache's reference for an asset name or a full path, and forgets a failed load of
  // it; textures still shown by sprites live on until those let go. Unknown names are ignored.
  void removeTexture(const std::string& nameOrPath);
  void removeAll();

  // Asset names ("medium/dot_blue.png") of every cached texture, sorted.
  std::vector<std::string> names() const;
  size_t size() const { return textures_.size(); }

 private:
  std::string keyFor(const std::string& nameOrPath) const;

  RenderBackend* backend_ = nullptr;
  std::map<std::string, Ref<Texture>> textures_;  // by full path
  // Names and full paths that failed to load: one broken picture that every dot asks for would
  // otherwise log once per dot and be read and decoded again each time.
  std::set<std::string> failed_;
};

}  // namespace engine
