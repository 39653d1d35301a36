#pragma once
// Text in a TrueType font found by family name (falling back to a sans font with Cyrillic),
// rendered into a texture of its own. Anchor (0.5, 0.5); the content size is the rendered
// picture's size in points. Tinted by its colour (white by default). A text over 1 KiB is drawn
// cut short with an ellipsis (text() still gives it whole).
#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture;

class SystemLabel : public Node {
 public:
  // `fontSize` in points. Null (one log line) when no font can be opened.
  static SystemLabel* create(const std::string& text, const std::string& fontName, float fontSize);
  bool initWithText(const std::string& text, const std::string& fontName, float fontSize);

  // Renders again; false (the old text kept) when rendering fails.
  bool setText(const std::string& text);
  const std::string& text() const { return text_; }

  void draw(RenderQueue& queue) override;

 protected:
  SystemLabel();
  ~SystemLabel() override;
  const std::string* stateText() const override { return &text_; }
  void writeStateFields(JsonWriter& writer) const override;

 private:
  bool render(const std::string& text);

  Ref<Texture> texture_;
  std::string text_;
  std::string fontName_;
  float fontSize_ = 0;
};

}  // namespace engine
