/*
 * Journals each load with its clipped address, whose length is measured before the move, and
 * reports success.
 */
#include "engine/backends/headless/HeadlessWebViewBackend.h"

namespace engine {

bool HeadlessWebViewBackend::load(int viewId, const std::string& url) {
  Load load{viewId, clippedForJournal(url, 4096)};
  const size_t bytes = load.url.size();
  loads_.push(std::move(load), bytes);
  return true;
}

}  // namespace engine
