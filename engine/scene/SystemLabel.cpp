/*
 * Renders a string into a texture when the text changes, then draws that texture as one tinted
 * quad. initWithText() and setText() both go through render(), which replaces the texture and
 * content size only once every step that can fail has succeeded. They store text_ after that, so a
 * failed setText() leaves text and picture matching.
 */
#include "engine/render/DisplayMetrics.h"
#include "engine/scene/SystemLabel.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/base/Log.h"
#include "engine/base/StateWriting.h"
#include "engine/image/Image.h"
#include "engine/scene/RenderQueue.h"
#include "engine/text/SystemFont.h"
#include "engine/textures/Texture.h"

namespace engine {
namespace {

// More than a label can show legibly; the text renderer's time and stack grow with the length.
constexpr size_t kMaxShownBytes = 1024;

// The text as drawn: cut at a character boundary with an ellipsis when it is too long.
std::string shownText(const std::string& text) {
  if (text.size() <= kMaxShownBytes) return text;
  // text[end] is the first byte left out. If it is a UTF-8 continuation byte, the cut would split
  // a character, so it moves back: a two-byte character at bytes 1023 and 1024 is dropped whole,
  // with end at 1023.
  size_t end = kMaxShownBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "\u2026";
}

}  // namespace

SystemLabel* SystemLabel::create(const std::string& text, const std::string& fontName, float fontSize) {
  return autoreleasedIfInitialised(new (std::nothrow) SystemLabel(),
                                   [&](SystemLabel& label) { return label.initWithText(text, fontName, fontSize); });
}

SystemLabel::SystemLabel() = default;

SystemLabel::~SystemLabel() = default;

bool SystemLabel::initWithText(const std::string& text, const std::string& fontName, float fontSize) {
  if (!Node::init()) return false;
  setAnchorPoint({0.5f, 0.5f});
  fontName_ = fontName;
  fontSize_ = fontSize;
  // render() reads fontName_ and fontSize_, so both must be set first.
  if (!render(text)) return false;
  text_ = text;
  return true;
}

bool SystemLabel::setText(const std::string& text) {
  if (text == text_) return true;
  if (!render(text)) return false;
  text_ = text;
  return true;
}

bool SystemLabel::render(const std::string& text) {
  Texture* texture = nullptr;
  if (!text.empty()) {
    RenderBackend* backend = DisplayMetrics::current().renderer;
    if (!backend) {
      ENGINE_LOGE("label", "no renderer for the text \"%s\"", shownText(text).c_str());
      return false;
    }
    Image image;
    // Rounds to whole pixels and never below 1: 17.5 becomes 18, while 0.3 would round to 0 and
    // becomes 1.
    int pixels = std::max(1, static_cast<int>(std::lround(fontSize_)));
    if (!SystemFont::renderText(fontName_, pixels, shownText(text), image)) return false;  // logged there
    texture = Texture::create(*backend, std::move(image), "");
    if (!texture) return false;
  }
  // Empty text arrives here with a null texture, which drops the previous picture without needing
  // a renderer.
  texture_ = texture;
  setContentSize(texture_ ? texture_->sizeInPoints() : Size());
  return true;
}

void SystemLabel::draw(RenderQueue& queue) {
  if (!texture_) return;
  Size size = contentSize();
  queue.addQuad(texture_.get(), Rect(0, 0, size.width, size.height), Rect(0, 0, 1, 1), Color4B(color(), 255));
}

void SystemLabel::writeStateFields(JsonWriter& writer) const {
  writer.Key("font");
  writer.String(fontName_.c_str());
  writer.Key("fontSize");
  writeStateNumber(writer, fontSize_);
  writer.Key("color");
  writer.StartArray();
  writer.Int(color().r);
  writer.Int(color().g);
  writer.Int(color().b);
  writer.EndArray();
}

}  // namespace engine
