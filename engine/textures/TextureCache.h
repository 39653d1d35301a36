#pragma once
// Textures by full path, loaded on first use and kept until removed. Pictures that will be
// needed soon can be decoded ahead of time on a worker thread, so that loading them later only
// hands the decoded pixels to the backend. Main thread only (the worker touches nothing else).
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/image/Image.h"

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
  // Starts decoding `name` on a worker when prefetching is on and it is neither cached, failed
  // nor already under way; the next load() of it takes the result (waiting for it if need be).
  // Decodes run one after another, in the order asked.
  // A picture that fails there is loaded again by load(), which logs as it always does.
  void prefetch(const std::string& name);
  // Off by default: a run that steps frames without pacing has no idle time to decode in.
  void setPrefetching(bool on) { prefetching_ = on; }
  bool prefetching() const { return prefetching_ || static_cast<bool>(fetchAhead_); }
  // For a host without threads whose files arrive over a network: prefetching is on, and
  // prefetch() only hands each name, as the game gave it, to `fetch` to be brought in ahead of
  // need, without looking the file up or decoding it. An empty function turns that off.
  void setFetchAhead(std::function<void(const std::string& name)> fetch) { fetchAhead_ = std::move(fetch); }
  // When set, an opaque picture larger than what covers a frame of this many pixels is kept
  // at the size that covers it (the texture still counts as its full size): no picture of the
  // game is drawn larger than that, so the pixels beyond would only be sampled away every
  // frame. 0 x 0 (the default) keeps every picture as it is.
  void setCoverSize(int width, int height) {
    coverWidth_ = width;
    coverHeight_ = height;
  }
  // Names (full paths) being decoded or decoded and not yet loaded; for tests.
  size_t prefetched() const { return pending_.size(); }
  // True while the worker has not finished decoding `name` for prefetch(): a load() now would
  // wait for it. False once it is decoded, and for a name never prefetched.
  bool decodingAhead(const std::string& name) const;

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
  // A decoded picture, and the size the texture counts as (its own before any shrinking).
  struct Decoded {
    Image image;
    int width = 0, height = 0;
  };
  static Decoded fitToCover(Image image, int coverWidth, int coverHeight);
  std::string keyFor(const std::string& nameOrPath) const;

  RenderBackend* backend_ = nullptr;
  std::map<std::string, Ref<Texture>> textures_;  // by full path
  // Names and full paths that failed to load: one broken picture that every dot asks for would
  // otherwise log once per dot and be read and decoded again each time.
  std::set<std::string> failed_;
  bool prefetching_ = false;
  std::function<void(const std::string&)> fetchAhead_;
  int coverWidth_ = 0, coverHeight_ = 0;
  std::map<std::string, std::future<Decoded>> pending_;  // full path -> the decode under way
  std::shared_future<void> lastDecode_;                  // ready once the last one asked for ended
};

}  // namespace engine
