#pragma once
// Text in a bitmap font (a BMFont text .fnt file and its page pictures, which load through the
// texture cache). Anchor (0.5, 0.5). The content size is the size of the laid-out text in
// points: the widest line by the number of lines times the font's line height.
#include <memory>
#include <string>
#include <vector>

#include "engine/base/RefVector.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextAlignment.h"

namespace engine {

class BitmapFont;
class Texture;

class BitmapLabel : public Node {
 public:
  // `maxLineWidth` in points wraps lines at spaces (0: no wrapping); `imageOffset` shifts every
  // glyph, in points. Null (one log line) when the font or its page cannot be loaded.
  static BitmapLabel* create(const std::string& text, const std::string& fontFile, float maxLineWidth = 0,
                             TextAlignment alignment = TextAlignment::Left, Vec2 imageOffset = {});
  bool initWithFont(const std::string& text, const std::string& fontFile, float maxLineWidth,
                    TextAlignment alignment, Vec2 imageOffset);

  void setText(const std::string& text);
  const std::string& text() const { return text_; }
  void setHorizontalAlignment(TextAlignment alignment);
  // Where the text sits vertically in its box; the box is the text's own size, so this only
  // matters once the content size is set larger.
  void setVerticalAlignment(VerticalTextAlignment alignment);
  void setContentSize(Size size) override;

  void draw(RenderQueue& queue) override;

 protected:
  BitmapLabel();
  ~BitmapLabel() override;
  std::string stateTextureName() const override;
  const std::string* stateText() const override { return &text_; }

 private:
  struct Quad {
    Rect rect;  // points, in the label's space
    Rect uv;    // 0..1, v from the top
    int page;
  };
  void layout();

  std::shared_ptr<const BitmapFont> font_;
  RefVector<Texture> pages_;
  std::string text_;
  std::string fontFile_;
  float maxLineWidth_ = 0;
  TextAlignment alignment_ = TextAlignment::Left;
  VerticalTextAlignment verticalAlignment_ = VerticalTextAlignment::Top;
  Vec2 imageOffset_;
  Size textSize_;
  bool boxed_ = false;  // content size set from outside
  std::vector<Quad> quads_;
};

}  // namespace engine
