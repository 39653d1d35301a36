/*
 * Checks the bitmap font parser from both sides. One test parses a well-formed font and reads back
 * its metrics, page paths, glyphs and kernings; the other feeds in a table of broken fonts and
 * wants each refused with a single logged error naming the offending line. The inputs are joined
 * from shared header strings plus lines of their own, so the line numbers expected depend on how
 * many lines those strings hold. The log journal outlives a single parse, so it is emptied before
 * each test and again before each broken font.
 */
#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/text/BitmapFont.h"

using engine::BitmapFont;

namespace {

const std::string kInfo = "info face=\"Roboto Medium\" size=36 bold=0 italic=0 charset=\"\" unicode=1 padding=0,0,0,0\n";
// The limits the glyph cases lean on: a page is 256 wide, and pages=2 makes 0 and 1 the valid page
// ids.
const std::string kCommon = "common lineHeight=43 base=34 scaleW=256 scaleH=128 pages=2 packed=0 alphaChnl=1\n";
const std::string kPages = "page id=0 file=\"font_0.png\"\npage id=1 file=\"font 1.png\"\n";

class BitmapFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::logSetEchoToStderr(false);
    engine::logClearJournal();
  }
  void TearDown() override { engine::logSetEchoToStderr(true); }
};

TEST_F(BitmapFontTest, ParsesAWholeFont) {
  // Mixes what a reader must tolerate: a CRLF ending, padded columns, a char without chnl and an
  // unknown last line. Glyph 1046 ends at 239 + 17 = 256, exactly on the page edge, which still
  // counts as inside.
  const std::string text = kInfo + kCommon + kPages +
                           "chars count=3\r\n"
                           "char id=32   x=0 y=0 width=0 height=0 xoffset=0 yoffset=34 xadvance=9 page=0 chnl=15\n"
                           "char id=49 x=10 y=20 width=17 height=26 xoffset=-1 yoffset=8 xadvance=20 page=1 chnl=15\n"
                           "char id=1046 x=239 y=100 width=17 height=28 xoffset=1 yoffset=7 xadvance=19 page=0\n"
                           "kernings count=1\n"
                           "kerning first=49 second=1046 amount=-2\n"
                           "someday newkey=1\n";
  BitmapFont font;
  ASSERT_TRUE(font.parse(text, "fonts/roboto_white_36/font.fnt"));
  EXPECT_EQ(font.lineHeight(), 43);
  EXPECT_EQ(font.base(), 34);
  // Page names come back joined to the directory of the path given to parse().
  EXPECT_EQ(font.pages(), (std::vector<std::string>{"fonts/roboto_white_36/font_0.png",
                                                    "fonts/roboto_white_36/font 1.png"}));
  // The character '1' is code point 49, the second char line.
  const engine::BitmapGlyph* one = font.glyph('1');
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->x, 10);
  EXPECT_EQ(one->y, 20);
  EXPECT_EQ(one->width, 17);
  EXPECT_EQ(one->height, 26);
  EXPECT_EQ(one->xOffset, -1);
  EXPECT_EQ(one->yOffset, 8);
  EXPECT_EQ(one->xAdvance, 20);
  EXPECT_EQ(one->page, 1);
  ASSERT_NE(font.glyph(1046), nullptr);  // Cyrillic
  EXPECT_EQ(font.glyph('A'), nullptr);
  EXPECT_EQ(font.kerning('1', 1046), -2);
  // Kerning belongs to an ordered pair, so the reverse order has none and gives 0.
  EXPECT_EQ(font.kerning(1046, '1'), 0);
  EXPECT_EQ(engine::logErrorCount(), 0);
}

TEST_F(BitmapFontTest, RefusesBrokenFontsNamingTheLine) {
  const std::string head = kInfo + kCommon + kPages;  // lines 1 to 4
  struct Case {
    const char* what;
    std::string text;
    // File and line as the log message shows them, without the directory.
    const char* where;
  };
  const Case cases[] = {
      {"no common line", kInfo + "chars count=0\n", "f.fnt:2"},
      {"page before common", kInfo + kPages + kCommon, "f.fnt:2"},
      {"negative line height", kInfo + "common lineHeight=-4 base=3 pages=1\npage id=0 file=\"a.png\"\n", "f.fnt:2"},
      {"no pages", kInfo + "common lineHeight=4 base=3 pages=0\n", "f.fnt:2"},
      {"absurd page count", kInfo + "common lineHeight=4 base=3 pages=100000\n", "f.fnt:2"},
      {"page id out of range", kInfo + kCommon + "page id=2 file=\"x.png\"\n", "f.fnt:3"},
      {"page never named", kInfo + kCommon + "page id=0 file=\"x.png\"\n", "f.fnt:3"},
      {"page without file", kInfo + kCommon + "page id=0\n", "f.fnt:3"},
      {"huge count", head + "chars count=99999999999\n", "f.fnt:5"},
      {"negative width", head + "char id=65 x=0 y=0 width=-3 height=5 xoffset=0 yoffset=0 xadvance=4\n", "f.fnt:5"},
      {"glyph off its page",
       head + "char id=65 x=250 y=0 width=10 height=5 xoffset=0 yoffset=0 xadvance=4 page=0\n", "f.fnt:5"},
      {"char page out of range",
       head + "char id=65 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=4 page=2\n", "f.fnt:5"},
      {"missing key", head + "char id=65 x=0 y=0 width=1 height=1 xoffset=0 xadvance=4\n", "f.fnt:5"},
      {"not a number", head + "char id=6x5 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=4\n", "f.fnt:5"},
      {"code point too big",
       head + "char id=1114112 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=4\n", "f.fnt:5"},
      {"unclosed quote", kInfo + kCommon + "page id=0 file=\"x.png\n", "f.fnt:3"},
      {"bad kerning", head + "kerning first=65 second=66\n", "f.fnt:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::logClearJournal();
    BitmapFont font;
    EXPECT_FALSE(font.parse(c.text, "dir/f.fnt"));
    // A refused font stays empty, even when its common and page lines were read without trouble
    // before the bad line.
    EXPECT_TRUE(font.pages().empty());
    EXPECT_EQ(font.lineHeight(), 0);
    const auto journal = engine::logJournal();
    // Exactly one entry: a failure is reported once, not again by the callers up the chain. The
    // assertion also guards the index below.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].tag, "font");
    // The closing colon makes the line number match whole, so f.fnt:5 is not found in f.fnt:52.
    EXPECT_NE(journal[0].message.find(std::string("dir/") + c.where + ":"), std::string::npos) << journal[0].message;
  }
}

}  // namespace
