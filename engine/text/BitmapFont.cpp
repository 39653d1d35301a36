/*
 * Turns the text of a font descriptor into tables of glyphs, kernings and page pictures, and
 * caches the parsed fonts. Parsing goes line by line: splitLine cuts a line into a tag and pairs,
 * LineReader checks the values, and parse stores them. The common line has to come first, since it
 * sets the page count that page and char lines are checked against. A parse error empties the
 * font, so a failed parse leaves no half-filled tables behind.
 */
#include "engine/text/BitmapFont.h"

#include <charconv>
#include <limits>
#include <string>

#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"

namespace engine {
namespace {

constexpr const char* kTag = "font";
// Far above any real font, low enough that no count can make us allocate much.
constexpr long kMaxPages = 64;
// One more than kMaxCodePoint, so a count may be as large as the whole range of code points.
constexpr long kMaxCount = 0x110000;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr int kMaxPixels = 1 << 16;

struct Pair {
  std::string_view key;
  std::string_view value;
};

// The carriage return counts as a space so that lines ending in CRLF don't carry it into their
// last value.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits `tag key=value key="quoted value" ...`. False when a quote is not closed.
bool splitLine(std::string_view line, std::string_view& tag, std::vector<Pair>& pairs) {
  pairs.clear();
  size_t i = 0;
  while (i < line.size() && isSpace(line[i])) ++i;
  size_t start = i;
  while (i < line.size() && !isSpace(line[i])) ++i;
  // A blank line gives an empty tag, which parse skips. Tag and pairs are views into the line, so
  // they last only as long as the text does.
  tag = line.substr(start, i - start);
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    if (i >= line.size()) break;
    start = i;
    while (i < line.size() && !isSpace(line[i]) && line[i] != '=') ++i;
    // A key with no '=' after it is kept with an empty value.
    Pair pair{line.substr(start, i - start), {}};
    if (i < line.size() && line[i] == '=') {
      ++i;
      if (i < line.size() && line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        // The quotes are dropped and spaces inside them kept: file="a b.png" gives the value a
        // b.png.
        pair.value = line.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        start = i;
        while (i < line.size() && !isSpace(line[i])) ++i;
        pair.value = line.substr(start, i - start);
      }
    }
    pairs.push_back(pair);
  }
  return true;
}

// Looks up and checks the values of one line, logging failures with the path and line number. It
// holds references, so the path and the pairs must outlive it.
class LineReader {
 public:
  LineReader(const std::string& path, int lineNumber, const std::vector<Pair>& pairs)
      : path_(path), line_(lineNumber), pairs_(pairs) {}

  // The first of several equal keys wins. The result points into the pairs, so it is good only
  // until the next splitLine.
  const std::string_view* find(std::string_view key) const {
    for (const Pair& pair : pairs_)
      if (pair.key == key) return &pair.value;
    return nullptr;
  }

  // A whole integer in [low, high]; a missing key is an error only when `required`.
  bool number(std::string_view key, long low, long high, long& out, bool required = true) const {
    const std::string_view* value = find(key);
    if (!value) {
      // The caller's value stays in `out` and so serves as the default.
      if (!required) return true;
      return fail("missing " + std::string(key));
    }
    long parsed = 0;
    const char* end = value->data() + value->size();
    auto [ptr, error] = std::from_chars(value->data(), end, parsed);
    // from_chars stops at the first character it can't use, so "12px" parses as 12 and is caught
    // by ptr != end. An empty value or one too big for a long sets the error code.
    if (error != std::errc() || ptr != end) return fail(std::string(key) + " is not a whole number");
    if (parsed < low || parsed > high) return fail(std::string(key) + " out of range");
    out = parsed;
    return true;
  }

  bool fail(const std::string& what) const {
    ENGINE_LOGE(kTag, "%s:%d: %s", path_.c_str(), line_, what.c_str());
    return false;
  }

 private:
  const std::string& path_;
  int line_;
  const std::vector<Pair>& pairs_;
};

}  // namespace

bool BitmapFont::parse(std::string_view text, const std::string& path) {
  lineHeight_ = base_ = 0;
  pages_.clear();
  glyphs_.clear();
  kernings_.clear();

  const size_t slash = path.rfind('/');
  // Keeps the trailing slash: "fonts/a/font.fnt" gives "fonts/a/", and a path without a slash
  // gives an empty prefix.
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  bool haveCommon = false;
  // scaleW and scaleH stay 0 when the common line leaves them out, which turns off the bounds
  // check for that axis. With scaleW 256, a glyph at x 250 and width 10 is refused, as 260 > 256.
  long pageCount = 0, scaleW = 0, scaleH = 0;
  std::vector<Pair> pairs;
  std::string_view tag;
  int lineNumber = 0;
  // Undoes whatever earlier lines stored, and returns false so that error paths can return its
  // result directly.
  const auto failed = [this] {
    lineHeight_ = base_ = 0;
    pages_.clear();
    glyphs_.clear();
    kernings_.clear();
    return false;
  };

  size_t position = 0;
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(position, end - position);
    // When the last line has no newline this lands one past the end of the text, which ends the
    // loop.
    position = end + 1;
    ++lineNumber;
    // Built before the line is split, but it refers to `pairs` and so sees what splitLine puts
    // there.
    const LineReader reader(path, lineNumber, pairs);
    if (!splitLine(line, tag, pairs)) return reader.fail("unclosed quote"), failed();
    if (tag.empty() || tag == "info") continue;  // info only describes how the font was made

    if (tag == "common") {
      long lineHeight = 0, base = 0;
      if (!reader.number("lineHeight", 0, kMaxPixels, lineHeight) || !reader.number("base", 0, kMaxPixels, base) ||
          !reader.number("scaleW", 0, kMaxPixels, scaleW, false) ||
          !reader.number("scaleH", 0, kMaxPixels, scaleH, false) ||
          !reader.number("pages", 1, kMaxPages, pageCount))
        return failed();
      lineHeight_ = static_cast<int>(lineHeight);
      base_ = static_cast<int>(base);
      // An empty string marks a page not yet named; the check after the loop relies on it.
      pages_.assign(static_cast<size_t>(pageCount), std::string());
      haveCommon = true;
      continue;
    }
    if (!haveCommon && (tag == "page" || tag == "chars" || tag == "char" || tag == "kernings" || tag == "kerning"))
      return reader.fail("comes before the common line"), failed();

    if (tag == "page") {
      long id = 0;
      if (!reader.number("id", 0, pageCount - 1, id)) return failed();
      const std::string_view* file = reader.find("file");
      if (!file || file->empty()) return reader.fail("page without a file"), failed();
      pages_[static_cast<size_t>(id)] = dir + std::string(*file);
    } else if (tag == "chars" || tag == "kernings") {
      long count = 0;
      // The count is only checked for its range; the tables grow with the lines actually read.
      if (!reader.number("count", 0, kMaxCount, count)) return failed();
    } else if (tag == "char") {
      // Only `page` may be absent. Its default 0 is a valid index because the common line demands
      // at least one page.
      long id, x, y, width, height, xOffset, yOffset, xAdvance, page = 0;
      if (!reader.number("id", 0, kMaxCodePoint, id) || !reader.number("x", 0, kMaxPixels, x) ||
          !reader.number("y", 0, kMaxPixels, y) || !reader.number("width", 0, kMaxPixels, width) ||
          !reader.number("height", 0, kMaxPixels, height) ||
          !reader.number("xoffset", -kMaxPixels, kMaxPixels, xOffset) ||
          !reader.number("yoffset", -kMaxPixels, kMaxPixels, yOffset) ||
          !reader.number("xadvance", -kMaxPixels, kMaxPixels, xAdvance) ||
          !reader.number("page", 0, pageCount - 1, page, false))
        return failed();
      // A glyph reaching outside its page would show whatever lies next to it.
      if ((scaleW > 0 && x + width > scaleW) || (scaleH > 0 && y + height > scaleH))
        return reader.fail("glyph lies outside its page"), failed();
      // A repeated id replaces the earlier glyph completely, since every field is set again.
      BitmapGlyph& glyph = glyphs_[static_cast<uint32_t>(id)];
      glyph.id = static_cast<uint32_t>(id);
      glyph.x = static_cast<int>(x);
      glyph.y = static_cast<int>(y);
      glyph.width = static_cast<int>(width);
      glyph.height = static_cast<int>(height);
      glyph.xOffset = static_cast<int>(xOffset);
      glyph.yOffset = static_cast<int>(yOffset);
      glyph.xAdvance = static_cast<int>(xAdvance);
      glyph.page = static_cast<int>(page);
    } else if (tag == "kerning") {
      long first, second, amount;
      if (!reader.number("first", 0, kMaxCodePoint, first) || !reader.number("second", 0, kMaxCodePoint, second) ||
          !reader.number("amount", -kMaxPixels, kMaxPixels, amount))
        return failed();
      // The first code point fills the high 32 bits and the second the low 32, so the order of a
      // pair matters: 65 then 86 gives 65 * 2^32 + 86, not the key of 86 then 65. kerning() must
      // build its key the same way.
      kernings_[(uint64_t(first) << 32) | uint64_t(second)] = static_cast<int>(amount);
    }
    // Other lines (from newer versions of the tool) are not ours to judge.
  }
  if (!haveCommon) {
    ENGINE_LOGE(kTag, "%s:%d: no common line", path.c_str(), lineNumber);
    return failed();
  }
  // Page lines may come in any order, so gaps can be found only once all the text is read.
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].empty()) {
      ENGINE_LOGE(kTag, "%s:%d: page %zu is never named", path.c_str(), lineNumber, i);
      return failed();
    }
  }
  return true;
}

bool BitmapFont::loadFile(const std::string& name) {
  const std::optional<std::string> text = FileSystem::instance().readText(name, kMaxFileBytes, "font descriptor");
  if (!text) return false;
  return parse(*text, name);
}

const BitmapGlyph* BitmapFont::glyph(uint32_t id) const {
  auto it = glyphs_.find(id);
  return it == glyphs_.end() ? nullptr : &it->second;
}

int BitmapFont::kerning(uint32_t first, uint32_t second) const {
  auto it = kernings_.find((uint64_t(first) << 32) | uint64_t(second));
  return it == kernings_.end() ? 0 : it->second;
}

// A font that failed stays failed, null, so a broken font is read and reported once, not once
// per label that uses it.
std::shared_ptr<const BitmapFont> BitmapFontCache::load(const std::string& name) {
  std::string path = FileSystem::instance().fullPath(name);
  // Different names that resolve to one path share a font. A missing file has no path, so its
  // failure is remembered under the name.
  const std::string& key = path.empty() ? name : path;
  auto found = fonts_.find(key);
  // May be a null pointer stored by an earlier failure.
  if (found != fonts_.end()) return found->second;
  std::shared_ptr<BitmapFont> font;
  if (path.empty()) {
    ENGINE_LOGE("label", "no such font: %s", name.c_str());
  } else {
    font = std::make_shared<BitmapFont>();
    if (!font->loadFile(path)) font = nullptr;  // the font parser logged the line
  }
  fonts_[key] = font;
  return font;
}

}  // namespace engine
