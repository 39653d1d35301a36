/*
 * Turns a UTF-8 string into textured quads from a bitmap font and hands them to the render queue.
 * layout rebuilds the whole of quads_ whenever the text, an alignment or the box changes, so draw
 * only reads the finished list. It makes two passes: the first puts glyphs on lines and wraps
 * them, the second places each line once the box size is known. Font metrics are in pixels and are
 * divided by the content scale factor to give points, with y growing upwards.
 */
#include "engine/render/DisplayMetrics.h"
#include "engine/scene/BitmapLabel.h"

#include <algorithm>
#include <map>
#include <new>

#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/scene/RenderQueue.h"
#include "engine/text/BitmapFont.h"
#include "engine/textures/Texture.h"
#include "engine/textures/TextureCache.h"

namespace engine {
namespace {

// UTF-8 to code points; a malformed byte becomes U+FFFD so a bad string still lays out.
std::vector<uint32_t> decodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow: 0xC3 gives 1, 0xE2 gives 2 and 0xF0
    // gives 3. A stray continuation byte such as 0x80 gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // The second test catches a sequence cut off by the end of the string, which keeps the loop
    // below within bounds.
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask drops the length bits of the lead byte. For 0xC3 0xA9 it leaves 3, and (3 << 6) |
    // 0x29 gives 0xE9.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: 0xC3
      // followed by 'A' gives U+FFFD and then 'A'.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace

BitmapLabel* BitmapLabel::create(const std::string& text, const std::string& fontFile, float maxLineWidth,
                                 TextAlignment alignment, Vec2 imageOffset) {
  return autoreleasedIfInitialised(new (std::nothrow) BitmapLabel(),
                                   [&](BitmapLabel& label) { return label.initWithFont(text, fontFile, maxLineWidth, alignment, imageOffset); });
}

BitmapLabel::BitmapLabel() = default;

BitmapLabel::~BitmapLabel() = default;

bool BitmapLabel::initWithFont(const std::string& text, const std::string& fontFile, float maxLineWidth,
                               TextAlignment alignment, Vec2 imageOffset) {
  if (!Node::init()) return false;
  font_ = BitmapFontCache::instance().load(fontFile);
  if (!font_) return false;
  for (const std::string& pageName : font_->pages()) {
    Texture* page = TextureCache::instance().load(pageName);
    if (!page) return false;  // the texture cache named the page
    // Pages keep the font's order, because a glyph's page number is used as an index into pages_.
    pages_.pushBack(page);
  }
  setAnchorPoint({0.5f, 0.5f});
  fontFile_ = fontFile;
  text_ = text;
  maxLineWidth_ = maxLineWidth;
  alignment_ = alignment;
  imageOffset_ = imageOffset;
  layout();
  return true;
}

void BitmapLabel::setText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  layout();
}

void BitmapLabel::setHorizontalAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  layout();
}

void BitmapLabel::setVerticalAlignment(VerticalTextAlignment alignment) {
  verticalAlignment_ = alignment;
  layout();
}

// Fixes the box from here on: later text changes align the text inside it and no longer resize the
// node.
void BitmapLabel::setContentSize(Size size) {
  boxed_ = true;
  Node::setContentSize(size);
  layout();
}

void BitmapLabel::layout() {
  quads_.clear();
  if (!font_) return;
  float factor = DisplayMetrics::current().contentScaleFactor;
  float lineHeight = static_cast<float>(font_->lineHeight()) / factor;

  struct Placed {
    const BitmapGlyph* glyph;
    float x;  // pen position of the glyph, points
  };
  // lines and widths grow together and start with one entry, so back() and max_element are valid
  // for empty text, which measures one line high.
  std::vector<std::vector<Placed>> lines(1);
  std::vector<float> widths(1, 0.0f);
  float pen = 0;
  uint32_t previous = 0;
  for (uint32_t cp : decodeUtf8(text_)) {
    if (cp == '\n') {
      widths.back() = pen;
      lines.emplace_back();
      widths.push_back(0);
      pen = 0;
      previous = 0;
      continue;
    }
    const BitmapGlyph* glyph = font_->glyph(cp);
    if (!glyph) continue;  // no picture for it in this font
    // A previous of 0 marks the start of a line, where there is no pair to kern.
    if (previous) pen += static_cast<float>(font_->kerning(previous, cp)) / factor;
    float advance = static_cast<float>(glyph->xAdvance) / factor;
    // An empty line takes its first glyph even when that is wider than the limit, as wrapping
    // could not make it fit. With a limit of 35 and advances of 10, the fourth glyph wraps because
    // 30 + 10 > 35.
    if (maxLineWidth_ > 0 && pen + advance > maxLineWidth_ && !lines.back().empty()) {
      // Wrap at the last space of the line when there is one, else before this glyph.
      auto& line = lines.back();
      size_t cut = line.size();
      for (size_t k = line.size(); k-- > 0;) {
        if (line[k].glyph->id == ' ') {
          cut = k;
          break;
        }
      }
      std::vector<Placed> carried;
      if (cut < line.size()) {
        // Moves the glyphs after the space so that the first starts at 0. With advances of 10 and
        // a limit of 45, "ab cd" wraps at 'd': 'c' moves from 30 to 0, the pen goes from 40 to 10,
        // and the old line is 20 wide. When the space is the last glyph, nothing is carried and
        // the pen returns to 0.
        float shift = cut + 1 < line.size() ? line[cut + 1].x : pen;
        for (size_t k = cut + 1; k < line.size(); ++k) carried.push_back({line[k].glyph, line[k].x - shift});
        widths.back() = line[cut].x;
        pen -= shift;
        line.resize(cut);
      } else {
        widths.back() = pen;
        pen = 0;
      }
      // This may reallocate lines, so the reference line must not be used from here on.
      lines.push_back(std::move(carried));
      widths.push_back(0);
      previous = 0;
      if (glyph->id == ' ' && lines.back().empty()) continue;  // no leading space on the new line
    }
    lines.back().push_back({glyph, pen});
    pen += advance;
    previous = cp;
  }
  widths.back() = pen;

  float textWidth = *std::max_element(widths.begin(), widths.end());
  float textHeight = lineHeight * static_cast<float>(lines.size());
  textSize_ = {textWidth, textHeight};
  // Calls the base version, since the override would mark the label as boxed and call layout
  // again.
  if (!boxed_) Node::setContentSize(textSize_);
  Size box = contentSize();
  // top is the y of the first line's upper edge. Centred text 40 high in a box of 100 gets (100 +
  // 40) / 2 = 70, leaving 30 above and below.
  float top = textHeight;
  switch (verticalAlignment_) {
    case VerticalTextAlignment::Top: top = box.height; break;
    case VerticalTextAlignment::Center: top = (box.height + textHeight) * 0.5f; break;
    case VerticalTextAlignment::Bottom: top = textHeight; break;
  }

  for (size_t i = 0; i < lines.size(); ++i) {
    // Negative when the line is wider than the box: it then sticks out on the left if
    // right-aligned, and on both sides if centred.
    float slack = box.width - widths[i];
    float x0 = alignment_ == TextAlignment::Left ? 0 : alignment_ == TextAlignment::Center ? slack * 0.5f : slack;
    float lineTop = top - lineHeight * static_cast<float>(i);
    for (const Placed& placed : lines[i]) {
      const BitmapGlyph& g = *placed.glyph;
      // Glyphs without a picture, such as a space, have already moved the pen in the first pass.
      // Checking the page here lets draw index pages_ without a test.
      if (g.width <= 0 || g.height <= 0 || g.page < 0 || static_cast<size_t>(g.page) >= pages_.size()) continue;
      const Texture* page = pages_[static_cast<size_t>(g.page)];
      float w = static_cast<float>(g.width) / factor;
      float h = static_cast<float>(g.height) / factor;
      float x = x0 + placed.x + static_cast<float>(g.xOffset) / factor + imageOffset_.x;
      // yOffset runs down from the line's top to the glyph's top, and taking off h gives the lower
      // edge that the rectangle needs.
      float y = lineTop - static_cast<float>(g.yOffset) / factor - h + imageOffset_.y;
      auto pw = static_cast<float>(page->pixelWidth());
      auto ph = static_cast<float>(page->pixelHeight());
      // The scale factor plays no part here: glyph and page are both measured in pixels.
      Rect uv(static_cast<float>(g.x) / pw, static_cast<float>(g.y) / ph, static_cast<float>(g.width) / pw,
              static_cast<float>(g.height) / ph);
      quads_.push_back({Rect(x, y, w, h), uv, g.page});
    }
  }
}

void BitmapLabel::draw(RenderQueue& queue) {
  Color4B tint(color(), 255);
  for (const Quad& q : quads_) queue.addQuad(pages_[static_cast<size_t>(q.page)], q.rect, q.uv, tint);
}

std::string BitmapLabel::stateTextureName() const {
  return pages_.empty() ? std::string() : FileSystem::instance().assetName(pages_.front()->path());
}

}  // namespace engine
