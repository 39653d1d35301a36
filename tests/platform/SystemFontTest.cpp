#include <gtest/gtest.h>

#include "engine/app/Engine.h"
#include "engine/base/Log.h"
#include "engine/image/Image.h"
#include "engine/text/SystemFont.h"

using engine::SystemFont;

namespace {

TEST(SystemFont, UnknownFamiliesFallBackToASansWithCyrillic) {
  engine::Engine engine;  // the font cache is the run's
  const std::string known = SystemFont::resolve("DejaVu Sans");
  ASSERT_FALSE(known.empty());
  EXPECT_EQ(SystemFont::resolve("No Such Family 1234"), known);
}

TEST(SystemFont, RendersWhiteCoverageLineByLine) {
  engine::Engine engine;
  engine::Image one, two, empty;
  ASSERT_TRUE(SystemFont::renderText("Arial", 24, "Привет", one));
  ASSERT_TRUE(SystemFont::renderText("Arial", 24, "Привет\nмир", two));
  EXPECT_GT(one.width(), 24);
  EXPECT_GT(two.height(), one.height() * 3 / 2);
  bool inked = false;
  for (size_t i = 0; i < one.pixels().size(); i += 4) {
    EXPECT_EQ(one.pixels()[i], 255);
    EXPECT_EQ(one.pixels()[i + 1], 255);
    inked = inked || one.pixels()[i + 3] == 255;
  }
  EXPECT_TRUE(inked);
  ASSERT_TRUE(SystemFont::renderText("Arial", 24, "", empty));
  EXPECT_TRUE(empty.empty());
}

}  // namespace

// fontconfig keeps blocks of its own configuration parsing unreachable (inside libfontconfig,
// not in our calls); the leak checker of the sanitizer build is told to ignore them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
