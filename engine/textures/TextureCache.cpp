/*
 * Loads pictures by name into a map of textures keyed by full path, and remembers failures so that
 * a broken picture is not read again each time it is asked for. A prefetch decodes on a worker
 * thread and leaves a future in pending_; the next load of that path takes the result, which
 * leaves only the upload to be done. Without such a result, load decodes the file itself through
 * the same shrinking step. Removal also forgets failures and drops decodes made ahead.
 */
#include "engine/textures/TextureCache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/image/Image.h"
#include "engine/textures/Texture.h"

namespace engine {
// Shrunk to what covers a frame of coverWidth x coverHeight when opaque and larger than that.
TextureCache::Decoded TextureCache::fitToCover(Image image, int coverWidth, int coverHeight) {
  Decoded out{std::move(image)};
  out.width = out.image.width();
  out.height = out.image.height();
  if (coverWidth <= 0 || coverHeight <= 0 || out.width <= 0 || out.height <= 0) return out;
  // The larger ratio makes both sides reach the frame: 1600 x 1200 for a cover of 800 x 480 gives
  // max(0.5, 0.4) = 0.5, so 800 x 600. The smaller one would leave the height at 480 and the width
  // at 640, short of the frame.
  const double scale = std::max(double(coverWidth) / out.width, double(coverHeight) / out.height);
  if (scale >= 1) return out;
  out.image.shrinkOpaqueTo(static_cast<int>(std::ceil(out.width * scale)), static_cast<int>(std::ceil(out.height * scale)));
  return out;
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
  // This is not entered in failed_, so the same name can load once a backend is set.
  if (!backend_) {
    ENGINE_LOGE("texture", "no renderer to upload %s", path.c_str());
    return nullptr;
  }
  Decoded decoded;
  if (auto ahead = pending_.find(path); ahead != pending_.end()) {
    // Blocks until the worker has finished. A future gives its result once, so the entry is erased
    // straight after.
    decoded = ahead->second.get();
    pending_.erase(ahead);
  }
  if (decoded.image.empty()) {
    Image image;
    if (image.initWithFile(path)) decoded = fitToCover(std::move(image), coverWidth_, coverHeight_);
  }
  Texture* texture = decoded.image.empty()
                         ? nullptr
                         : Texture::create(*backend_, std::move(decoded.image), path, decoded.width, decoded.height);
  if (!texture) {  // Image or Texture logged why
    // The name stops a repeat before the file lookup; the path stops the same file asked for under
    // another name.
    failed_.insert(name);
    failed_.insert(path);
    return nullptr;
  }
  textures_[path] = texture;
  return texture;
}

void TextureCache::prefetch(const std::string& name) {
  if (fetchAhead_) {
    fetchAhead_(name);
    return;
  }
  if (!prefetching_ || !backend_ || failed_.count(name)) return;
  std::string path = FileSystem::instance().fullPath(name);
  if (path.empty() || textures_.count(path) || failed_.count(path) || pending_.count(path)) return;
  // One decode at a time, in the order asked: two at once would only hold two pictures' memory
  // at once, and the first is needed first.
  auto done = std::make_shared<std::promise<void>>();
  // Puts this decode's future at the tail of the queue and takes the former tail, which the worker
  // waits for before it starts.
  std::shared_future<void> previous = std::exchange(lastDecode_, done->get_future().share());
  pending_[path] = std::async(std::launch::async, [path, w = coverWidth_, h = coverHeight_, previous, done] {
    struct Finished {
      std::promise<void>& promise;
      // Runs on either return, a failed decode included, so the next decode in line is released.
      ~Finished() { promise.set_value(); }
    } finished{*done};
    if (previous.valid()) previous.wait();
    LogSilence quiet;  // a failure is met again, and logged, by load()
    Image image;
    if (!image.initWithFile(path)) return Decoded{};
    return fitToCover(std::move(image), w, h);
  });
}

bool TextureCache::decodingAhead(const std::string& name) const {
  auto found = pending_.find(FileSystem::instance().fullPath(name));
  return found != pending_.end() && found->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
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
  // Held in a local so that the map entry is gone before the cache's reference is released.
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
