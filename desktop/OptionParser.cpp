/*
 * Turns the argument list into an Options value by looking each argument up in one table, which
 * says whether the option takes a value and also supplies the help text. A chain of name tests
 * then converts the value and stores it in a local Options. The caller's copy is replaced only
 * once the whole list has passed, so the first bad argument ends the parse with a message and
 * leaves earlier settings alone.
 */
#include "desktop/OptionParser.h"

#include <charconv>
#include <functional>
#include <string_view>

namespace desktop {
namespace {

// The largest screens made: beyond them a frame only costs gigabytes of buffers.
constexpr int kMaxSide = 8192;
// A second limit on the area, since two sides can each be legal and still be too much together:
// 8192x8192 is 67,108,864 pixels against the 33,177,600 allowed here. At the full width of 8192
// the height may reach 4050.
constexpr long kMaxPixels = 7680L * 4320L;

// Succeeds only if the number uses up the whole text, so "12x", " 12" and "+12" all fail, as does
// a value too large for Number. After "12x" `out` already holds 12 although the result is false,
// so callers parse into a local and copy it on success.
template <typename Number>
bool parseNumber(std::string_view text, Number& out) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Splits at the first 'x': "1366x768" gives 1366 and 768, while "1x2x3" fails because "2x3" is not
// wholly a number. Width and height are written only after every check has passed.
bool parseSize(std::string_view text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  int w = 0, h = 0;
  if (!parseNumber(text.substr(0, x), w) || !parseNumber(text.substr(x + 1), h)) return false;
  // The side limits come first, so the product is formed only from sides of 1 to 8192.
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || long(w) * h > kMaxPixels) return false;
  width = w;
  height = h;
  return true;
}

struct OptionInfo {
  const char* name;
  const char* value;  // null for a flag
  const char* help;
};

// Adding an option takes a row here and a branch in parse(): with the row alone it would be
// accepted and listed in the help, but its value would go nowhere.
constexpr OptionInfo kOptions[] = {
    {"--headless", nullptr, "no window, no audio device, unpaced frames; runs until stopped without --frames or --script"},
    {"--size", "WxH", "window or frame size in pixels (default 1366x768, less on a smaller screen)"},
    {"--assets", "DIR", "asset root (default: assets next to the executable, else ../share/dotgame)"},
    {"--data-dir", "DIR", "writable directory (default: $XDG_DATA_HOME/dotgame or ~/.local/share/dotgame)"},
    {"--locale", "NAME", "device locale, e.g. ru_RU.UTF-8 (default: LC_ALL, LC_MESSAGES, LANG)"},
    {"--epoch", "SECONDS", "calendar time the game sees at start, for reproducible runs"},
    {"--script", "FILE", "events to play, one 'SECONDS VERB ARGS' a line; the last one ends the run"},
    {"--frames", "N", "stop after N frames (a script then runs no longer than that)"},
    {"--state", "FILE", "write the state as JSON when the run ends"},
    {"--screenshot", "FILE", "write the last frame as PNG when the run ends"},
    {"--list-pictures", nullptr, "print the game's picture catalogue and exit"},
    {"--help", nullptr, "show this help and exit (also -h)"},
    {"--version", nullptr, "show the version and exit"},
};

}  // namespace

bool OptionParser::parse(std::span<const std::string> args, Options& out, std::string& error) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    // The conditional yields a new string, so `arg` does not alias the list and stays the same
    // when `i` moves on to the value below.
    const std::string& arg = args[i] == "-h" ? std::string("--help") : args[i];
    if (arg.rfind("--", 0) != 0 || arg == "--") {
      error = "unexpected argument '" + arg + "' (options start with --; see --help)";
      return false;
    }
    // Only the first '=' separates, so "--data-dir=a=b" gives the value "a=b". Without one, substr
    // takes the whole argument as the name.
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionInfo* known = nullptr;
    for (const OptionInfo& candidate : kOptions)
      if (name == candidate.name) known = &candidate;
    if (!known) {
      error = "unknown option '" + name + "' (see --help)";
      return false;
    }
    std::string value;
    if (!known->value) {
      if (equals != std::string::npos) {
        error = "option " + name + " takes no value";
        return false;
      }
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, even if it starts with "--". Advancing
      // `i` keeps the loop from reading it again as an option.
      value = args[++i];
    } else {
      error = "option " + name + " needs a value " + known->value;
      return false;
    }
    // Catches "--state=" as well as an empty following argument. An empty path in Options can
    // therefore only mean that the option was not given.
    if (known->value && value.empty()) {
      error = "option " + name + " needs a value " + known->value;
      return false;
    }
    const auto bad = [&](const char* expected) {
      error = "option " + name + ": '" + value + "' is not " + expected;
      return false;
    };
    if (name == "--headless") {
      options.headless = true;
    } else if (name == "--size") {
      if (!parseSize(value, options.width, options.height))
        return bad("a size WxH of at most 8192 pixels a side and 7680x4320 in all");
      options.sizeGiven = true;
    } else if (name == "--assets") {
      options.assetsDir = value;
    } else if (name == "--data-dir") {
      options.dataDir = value;
    } else if (name == "--locale") {
      options.locale = value;
    } else if (name == "--epoch") {
      int64_t seconds = 0;
      // The signed parse accepts a minus sign, so the range needs its own test.
      if (!parseNumber(value, seconds) || seconds < 0) return bad("a whole number of seconds since 1970");
      options.epochSeconds = seconds;
    } else if (name == "--script") {
      options.scriptPath = value;
    } else if (name == "--frames") {
      long frames = 0;
      if (!parseNumber(value, frames) || frames < 1) return bad("a positive whole number");
      options.frames = frames;
    } else if (name == "--state") {
      options.statePath = value;
    } else if (name == "--screenshot") {
      options.screenshotPath = value;
    } else if (name == "--list-pictures") {
      options.listPictures = true;
    } else if (name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    }
  }
  // An option given twice has simply been overwritten by now, so the last one counts.
  out = std::move(options);
  return true;
}

std::string OptionParser::usage() {
  std::string text = "Usage: dotgame [OPTION]...\nA dot-to-dot drawing game for small children.\n\n";
  for (const OptionInfo& option : kOptions) {
    std::string left = std::string("  ") + option.name + (option.value ? std::string(" ") + option.value : "");
    // Pads the left column so the descriptions line up. A longer entry would not be cut, only push
    // its description to the right.
    if (left.size() < 24) left.resize(24, ' ');
    text += left + " " + option.help + "\n";
  }
  text +=
      "\nIn the window the mouse is the finger, Escape is the back key (it closes the menu, or leaves\n"
      "the game from the play screen) and F11 toggles full screen. Without a display the window\n"
      "cannot open: the game says so and exits with status 1; use --headless there.\n"
      "Ctrl-C (SIGINT), SIGTERM or SIGHUP (the terminal closed) ends a run within a second as\n"
      "closing the window does, a download under way or not: the state and screenshot asked for are\n"
      "written and the store closed, then the game dies of the signal; a second signal ends it at\n"
      "once. A closed standard error (| head) only loses log lines. When the X server goes away the\n"
      "game says so, writes the state, closes the store and exits with 1. A bad option or script\n"
      "exits with 2.\n"
      "Without a sound card, or with a data directory it cannot write, the game says so in one\n"
      "warning and plays on, silent or keeping nothing after the run.\n"
      "The game as shipped makes no network request: the more-games addresses in its string tables\n"
      "are empty, and an empty address means no request and no button.\n";
  return text;
}

}  // namespace desktop
