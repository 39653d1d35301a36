#include "engine/textures/TextureCache.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/image/Image.h"
#include "engine/textures/Texture.h"

namespace engine {

TextureCache& TextureCache::instance() {
  static TextureCache cache;
  return cache;
}

TextureCache::TextureCache() = default;
TextureCache::~TextureCache() = default;

void TextureCache::setRenderBackend(RenderBackend* backend) {
  if (backend != backend_) removeAll();
  backend_ = backend;
}

std::string TextureCache::keyFor(const std::string& nameOrPath) const {
  if (textures_.count(nameOrPath)) return nameOrPath;
  return FileSystem::instance().fullPath(nameOrPath);
}

Texture* TextureCache::load(const std::string& name) {
  if (failed_.count(name)) return nullptr;
  std::string path = FileSystem::instance().fullPath(name);
  if (path.empty()) {
    ENGINE_LOGE("texture", "no such picture: %s", name.c_str());
    failed_.insert(name);
    return nullptr;
  }
  auto found = textures_.find(path);
  if (found != textures_.end()) return found->second.get();
  if (failed_.count(path)) return nullptr;
  if (!backend_) {
    ENGINE_LOGE("texture", "no renderer to upload %s", path.c_str());
    return nullptr;
  }
  Image image;
  bool decoded = false;
  if (auto ahead = pending_.find(path); ahead != pending_.end()) {
    image = ahead->second.get();
    pending_.erase(ahead);
    decoded = !image.empty();
  }
  if (!decoded) decoded = image.initWithFile(path);
  Texture* texture = decoded ? Texture::create(*backend_, std::move(image), path) : nullptr;
  if (!texture) {  // Image or Texture logged why
    failed_.insert(name);
    failed_.insert(path);
    return nullptr;
  }
  textures_[path] = texture;
  return texture;
}

void TextureCache::prefetch(const std::string& name) {
  if (!prefetching_ || !backend_ || failed_.count(name)) return;
  std::string path = FileSystem::instance().fullPath(name);
  if (path.empty() || textures_.count(path) || failed_.count(path) || pending_.count(path)) return;
  pending_[path] = std::async(std::launch::async, [path] {
    LogSilence quiet;  // a failure is met again, and logged, by load()
    Image image;
    if (!image.initWithFile(path)) image = Image();
    return image;
  });
}

Texture* TextureCache::find(const std::string& name) const {
  auto found = textures_.find(keyFor(name));
  return found == textures_.end() ? nullptr : found->second.get();
}

void TextureCache::removeTexture(const std::string& nameOrPath) {
  failed_.erase(nameOrPath);
  failed_.erase(FileSystem::instance().fullPath(nameOrPath));
  pending_.erase(FileSystem::instance().fullPath(nameOrPath));  // the file may be written anew
  auto found = textures_.find(keyFor(nameOrPath));
  if (found == textures_.end()) return;
  Ref<Texture> texture = std::move(found->second);
  textures_.erase(found);
}

void TextureCache::removeAll() {
  failed_.clear();
  pending_.clear();  // waits for decodes still under way
  std::map<std::string, Ref<Texture>> textures;
  textures.swap(textures_);
  for (auto& [path, texture] : textures) texture = nullptr;  // in path order
}

std::vector<std::string> TextureCache::names() const {
  std::vector<std::string> result;
  for (const auto& [path, texture] : textures_) result.push_back(FileSystem::instance().assetName(path));
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace engine
