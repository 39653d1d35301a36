/*
 * Checks two text parsers of the desktop host: command line options and timed input scripts. Both
 * fill an output argument and return true, or return false with a one-line message and leave the
 * output as it was. The tests for good input read back the parsed fields; those for bad input run
 * through tables pairing an input with the message it must cause. Output is filled with a
 * recognisable value before each failing call, so a parser that wrote to it too early would be
 * caught.
 */
#include <gtest/gtest.h>

#include "desktop/OptionParser.h"
#include "desktop/Script.h"

using desktop::Options;
using desktop::OptionParser;
using desktop::Script;
using desktop::ScriptEvent;
using desktop::ScriptVerb;

namespace {

// Lets the tests write arguments as a braced list. The lists begin with the first option, with no
// program name in front.
bool parseOptions(std::vector<std::string> args, Options& options, std::string& error) {
  return OptionParser::parse(args, options, error);
}

TEST(OptionParser, ReadsEveryOptionInBothForms) {
  Options options;
  std::string error;
  // Mixes the two forms, "--size 800x480" and "--assets=/a".
  ASSERT_TRUE(parseOptions({"--headless", "--size", "800x480", "--assets=/a", "--data-dir", "/d", "--locale",
                            "ru_RU.UTF-8", "--epoch=1700000000", "--script", "s.txt", "--frames", "2", "--state",
                            "st.json", "--screenshot=shot.png", "--list-pictures"},
                           options, error))
      << error;
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.width, 800);
  EXPECT_EQ(options.height, 480);
  // The fallback turns an option that was not read into an ordinary mismatch instead of an access
  // to an empty optional.
  EXPECT_EQ(options.assetsDir.value_or(""), "/a");
  EXPECT_EQ(options.dataDir.value_or(""), "/d");
  EXPECT_EQ(options.locale.value_or(""), "ru_RU.UTF-8");
  EXPECT_EQ(options.epochSeconds.value_or(0), 1700000000);
  EXPECT_EQ(options.scriptPath, "s.txt");
  EXPECT_EQ(options.frames.value_or(0), 2);
  EXPECT_EQ(options.statePath, "st.json");
  EXPECT_EQ(options.screenshotPath, "shot.png");
  EXPECT_TRUE(options.listPictures);

  Options defaults;
  ASSERT_TRUE(parseOptions({}, defaults, error));
  EXPECT_FALSE(defaults.headless);
  EXPECT_EQ(defaults.width, 1366);
  EXPECT_EQ(defaults.height, 768);
  EXPECT_FALSE(defaults.assetsDir || defaults.frames || defaults.epochSeconds || defaults.locale);
  // Tells a size that was asked for from the default one, which width and height alone cannot.
  EXPECT_FALSE(defaults.sizeGiven);
  EXPECT_TRUE(options.sizeGiven);

  // The largest screens made, either way up; -h is --help.
  for (const char* size : {"7680x4320", "4320x7680"}) ASSERT_TRUE(parseOptions({"--size", size}, defaults, error));
  ASSERT_TRUE(parseOptions({"-h"}, defaults, error));
  EXPECT_TRUE(defaults.help);
}

TEST(OptionParser, RefusesBadArgumentsInOneLine) {
  struct Case {
    std::vector<std::string> args;
    // A part of the message that must appear somewhere in it.
    const char* mentions;
  };
  // A single dash makes "-x" a stray argument, not an unknown option, and "--state=" with nothing
  // after it counts as having no value. In the sizes, 8193x100 is refused although it has far
  // fewer pixels than the accepted 7680x4320, so a side has a limit of its own whatever the area.
  const Case cases[] = {
      {{"--fullscreen"}, "unknown option '--fullscreen'"},
      {{"-x"}, "unexpected argument '-x'"},
      {{"picture.png"}, "unexpected argument"},
      {{"--size"}, "needs a value WxH"},
      {{"--size", "800"}, "'800' is not a size"},
      {{"--size", "0x480"}, "is not a size"},
      {{"--size", "800x-1"}, "is not a size"},
      {{"--size", "99999x480"}, "is not a size"},
      {{"--size", "16384x16384"}, "is not a size"},
      {{"--size", "8193x100"}, "is not a size"},
      {{"--size", "8192x8192"}, "is not a size"},
      {{"--size", "800x480x2"}, "is not a size"},
      {{"--frames", "0"}, "positive"},
      {{"--frames", "2.5"}, "positive"},
      {{"--epoch", "soon"}, "seconds"},
      {{"--epoch", "-5"}, "seconds"},
      {{"--state="}, "needs a value FILE"},
      {{"--headless=yes"}, "takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Options options;
    // Set beforehand to show that a failed parse neither resets nor overwrites the options.
    options.frames = 7;
    std::string error;
    EXPECT_FALSE(parseOptions(c.args, options, error));
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(options.frames.value_or(0), 7);  // untouched on failure
  }
}

TEST(OptionParser, UsageHasOneLinePerOption) {
  const std::string usage = OptionParser::usage();
  for (const char* name : {"--headless", "--size", "--assets", "--data-dir", "--locale", "--epoch", "--script",
                           "--frames", "--state", "--screenshot", "--list-pictures", "--help", "--version"}) {
    // The two spaces in front and the one behind make the name match as a whole entry, not as part
    // of a longer name or of a description.
    const size_t at = usage.find(std::string("  ") + name + " ");
    ASSERT_NE(at, std::string::npos) << name;
    // Searching on from one past the first hit finds a second entry, if there is one.
    EXPECT_EQ(usage.find(std::string("  ") + name + " ", at + 1), std::string::npos) << name;
  }
}

TEST(Script, ParsesEveryVerb) {
  // Covers the loose parts of the format: a comment line, a blank line, repeated spaces, a
  // trailing comment, a CRLF ending and a last line without a newline. Equal times are allowed,
  // and "2e0" is the same time as the "2" before it.
  const char* text =
      "# a session\n"
      "\n"
      "0 down 10 20.5\n"
      "0.5   move  11 -3   # dragged out of the window\r\n"
      "0.5 up 12 22\n"
      "1 cancel 0 0\n"
      "1.25 back\n"
      "2 background\n"
      "2e0 foreground\n"
      "3 state out/state one.json\n"
      "3 screenshot shot.png\n"
      "4 quit";
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(Script::parse(text, "s.txt", events, error)) << error;
  // Fatal, because the loop below indexes the ten expected verbs by event number.
  ASSERT_EQ(events.size(), 10u);
  const ScriptVerb verbs[] = {ScriptVerb::Down, ScriptVerb::Move, ScriptVerb::Up, ScriptVerb::Cancel,
                              ScriptVerb::Back, ScriptVerb::Background, ScriptVerb::Foreground,
                              ScriptVerb::State, ScriptVerb::Screenshot, ScriptVerb::Quit};
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].verb, verbs[i]) << i;
  EXPECT_EQ(events[0].line, 3);
  EXPECT_FLOAT_EQ(events[0].y, 20.5f);
  EXPECT_DOUBLE_EQ(events[1].time, 0.5);
  EXPECT_FLOAT_EQ(events[1].y, -3.0f);
  // A file name runs on past spaces to the end of the line.
  EXPECT_EQ(events[7].file, "out/state one.json");
  EXPECT_DOUBLE_EQ(events[9].time, 4.0);
  EXPECT_EQ(events[9].line, 12);
}

TEST(Script, RefusesBadLinesNamingThem) {
  struct Case {
    const char* text;
    const char* error;
  };
  // "1e999" is too large for a double and "nan" is no usable time, so both are refused like a
  // word. Verbs are case sensitive. In the last case the comment is removed first, which leaves
  // screenshot without a file.
  const Case cases[] = {
      {"0 down 1 2\nsoon quit\n", "s.txt:2: 'soon' is not a time"},
      {"-1 quit\n", "s.txt:1: '-1' is not a time"},
      {"nan quit\n", "s.txt:1: 'nan' is not a time"},
      {"1e999 quit\n", "s.txt:1: '1e999' is not a time"},
      {"2 back\n1 quit\n", "s.txt:2: time 1 is earlier"},
      {"1\n", "s.txt:1: missing verb"},
      {"1 jump 3 4\n", "s.txt:1: unknown verb 'jump'"},
      {"1 DOWN 3 4\n", "s.txt:1: unknown verb 'DOWN'"},
      {"\n\n1 down 3\n", "s.txt:3: down needs X Y"},
      {"1 move 3 y\n", "s.txt:1: move needs X Y"},
      {"1 up 3 inf\n", "s.txt:1: up needs X Y"},
      {"1 up 3 4 5\n", "s.txt:1: unexpected '5' after up"},
      {"1 quit now\n", "s.txt:1: unexpected 'now' after quit"},
      {"1 state\n", "s.txt:1: state needs a FILE"},
      {"1 screenshot   # none\n", "s.txt:1: screenshot needs a FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // One placeholder event. The count must still be 1 afterwards, so the valid first line of a
    // script like "0 down 1 2", "soon quit" must not reach the caller.
    std::vector<ScriptEvent> events(1);
    std::string error;
    EXPECT_FALSE(Script::parse(c.text, "s.txt", events, error));
    // Finding the text at position 0 means the message starts with it; more may follow, as after
    // "time 1 is earlier".
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(events.size(), 1u);
  }
}

}  // namespace
