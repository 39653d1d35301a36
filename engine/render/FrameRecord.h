#pragma once
// One frame's draw calls as a list, so that a backend can draw less than it was given: nothing
// for a call that is fully transparent, nothing under an opaque quad that covers the whole
// frame, and, against the frame before, only the pixels that changed. Main thread only.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/RenderBackend.h"

namespace engine {

class FrameRecord {
 public:
  struct Draw {
    const BackendTexture* texture;  // null for colour only; alive until the frame is drawn
    uint64_t textureSerial;         // 0 for colour only
    size_t firstVertex, vertexCount, firstIndex, indexCount;
    PixelRect bounds;  // the pixels it can touch, within the frame; empty when none
  };

  FrameRecord(int frameWidth, int frameHeight) : width_(frameWidth), height_(frameHeight) {}

  void reset(uint8_t r, uint8_t g, uint8_t b);
  // Keeps a copy of the call; a call whose every vertex is transparent, or that lies wholly
  // outside the frame, is dropped (it would change no pixel). A textured call dropped for being
  // transparent is kept aside in transparentDraws: it may be about to fade in.
  void add(const BackendTexture* texture, std::span<const RenderVertex> vertices, std::span<const uint32_t> indices);
  // Drops every call, and every earlier quad of the same call, drawn before the last opaque
  // quad that covers the whole frame: its pixels overwrite theirs.
  void dropHidden();
  // Whether dropHidden found such a quad: it is then the first thing drawn, and the clear
  // colour never shows.
  bool coveredWhole() const { return coveredWhole_; }

  // Draws the recorded calls (after beginFrame, before endFrame) into `backend`; with `clip`,
  // only those that can touch a pixel inside one of its rectangles.
  void replay(RenderBackend& backend, std::span<const PixelRect> clip = {}) const;

  const uint8_t* clearColour() const { return clear_; }
  const std::vector<Draw>& draws() const { return draws_; }
  const std::vector<Draw>& transparentDraws() const { return transparent_; }
  std::span<const RenderVertex> vertices(const Draw& draw) const;
  std::span<const uint32_t> indices(const Draw& draw) const;

  // The pixels that differ between two frames of the same size, as rectangles that do not
  // overlap: empty when the frames are alike, the whole frame when most of it changed. Within a
  // call drawn again, only its triangles that differ count, and each triangle counts row by row,
  // so a long slanted line costs a band along it, not its bounding box.
  // `rowHeight` is the height of those rows: where each piece costs more than its pixels (a GPU
  // behind it) the frame's height makes them side by side pieces of one row.
  static constexpr int kRowHeight = 16;
  static std::vector<PixelRect> changed(const FrameRecord& before, const FrameRecord& after,
                                        int rowHeight = kRowHeight);

 private:
  class ChangedPixels;
  bool coversFrame(const Draw& draw, size_t quadIndex) const;
  bool sameDraw(const Draw& mine, const FrameRecord& other, const Draw& theirs) const;
  bool sameTriangle(const Draw& mine, size_t t, const FrameRecord& other, const Draw& theirs, size_t u) const;
  // Adds what differs between two versions of one call: the pixels of the triangles that differ,
  // or of both calls whole when they sample different textures.
  void changedTriangles(const Draw& mine, const FrameRecord& other, const Draw& theirs, ChangedPixels& pixels) const;

  int width_, height_;
  uint8_t clear_[3] = {0, 0, 0};
  std::vector<RenderVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<Draw> draws_;
  std::vector<Draw> transparent_;  // vertices and indices in the same lists as the drawn calls'
  bool coveredWhole_ = false;
};

// The frame being recorded beside the one last shown, for a backend whose pixels stay from one
// frame to the next and that draws again only where the two differ.
class RetainedFrame {
 public:
  RetainedFrame(int frameWidth, int frameHeight)
      : width_(frameWidth), height_(frameHeight), drawing_(frameWidth, frameHeight), shown_(frameWidth, frameHeight) {}

  FrameRecord& drawing() { return drawing_; }
  // Ends the recording: drops what is hidden and finds what differs from the frame shown (with
  // FrameRecord::changed's `rowHeight`), the whole frame until one has been drawn.
  const std::vector<PixelRect>& finish(int rowHeight = FrameRecord::kRowHeight);
  // After the backend has drawn what finish found: the recorded frame is the one shown now.
  void shown();
  // What the last finish found (empty when the frame changed nothing).
  const std::vector<PixelRect>& changed() const { return changed_; }
  bool changedWhole() const { return changed_.size() == 1 && changed_.front() == PixelRect{0, 0, width_, height_}; }

 private:
  int width_, height_;
  FrameRecord drawing_, shown_;
  bool shownValid_ = false;  // false until a frame has been drawn whole
  std::vector<PixelRect> changed_;
};

}  // namespace engine
