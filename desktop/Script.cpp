/*
 * Reads a script's text line by line into timed events, and translates the input verbs among them
 * into window events. Each line is stripped of its comment, then words are taken off its front in
 * turn: the time, the verb and what that verb needs. Anything left over is an error. The events
 * gather in a local list that replaces the caller's only when the last line has passed.
 */
#include "desktop/Script.h"

#include <charconv>
#include <cmath>

namespace desktop {
namespace {

// Counting '\r' as space lets files with CRLF line ends parse the same. '\n' is absent because
// lines are split before this is used.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Takes the next word off the front of `text`.
std::string_view nextWord(std::string_view& text) {
  // At the end of the line the word comes back empty, which callers report as a missing or
  // malformed part.
  text = trim(text);
  size_t end = 0;
  while (end < text.size() && !isSpace(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

// from_chars also reads "inf" and "nan", hence the finite test. A NaN time would otherwise pass
// both the negative and the order checks, as every such comparison with it is false.
template <typename Number>
bool parseFinite(std::string_view word, Number& out) {
  if (word.empty()) return false;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
  return error == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

struct VerbName {
  const char* name;
  ScriptVerb verb;
};

constexpr VerbName kVerbs[] = {
    {"down", ScriptVerb::Down},        {"move", ScriptVerb::Move},
    {"up", ScriptVerb::Up},            {"cancel", ScriptVerb::Cancel},
    {"back", ScriptVerb::Back},        {"background", ScriptVerb::Background},
    {"foreground", ScriptVerb::Foreground}, {"state", ScriptVerb::State},
    {"screenshot", ScriptVerb::Screenshot}, {"quit", ScriptVerb::Quit},
};

}  // namespace

bool Script::parse(std::string_view text, const std::string& name, std::vector<ScriptEvent>& events,
                   std::string& error) {
  std::vector<ScriptEvent> parsed;
  int lineNumber = 0;
  double lastTime = 0;
  size_t position = 0;
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    // A last line without a newline runs to the end of the text; `position` then lands one past
    // the size and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    // Blank and comment lines count too, so the number in a message matches what an editor shows.
    ++lineNumber;
    const auto fail = [&](const std::string& what) {
      error = name + ":" + std::to_string(lineNumber) + ": " + what;
      return false;
    };
    // The cut comes before any word is read, so a '#' cannot be part of a file name either.
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    if (line.find('\0') != std::string_view::npos) return fail("contains a NUL byte");

    ScriptEvent event;
    event.line = lineNumber;
    const std::string_view timeWord = nextWord(line);
    if (!parseFinite(timeWord, event.time) || event.time < 0) {
      // Appended rather than "'" + std::string(...): GCC 12 at -O3 warns of an overlap in that
      // operator+ that cannot happen (-Wrestrict), and warnings are errors.
      std::string message = "'";
      message.append(timeWord).append("' is not a time in seconds");
      return fail(message);
    }
    // Equal times are allowed, and such events keep their order in the file.
    if (event.time < lastTime) return fail("time " + std::string(timeWord) + " is earlier than the line before");
    lastTime = event.time;

    const std::string_view verbWord = nextWord(line);
    const VerbName* verb = nullptr;
    for (const VerbName& candidate : kVerbs)
      if (verbWord == candidate.name) verb = &candidate;
    if (!verb) return fail(verbWord.empty() ? "missing verb" : "unknown verb '" + std::string(verbWord) + "'");
    event.verb = verb->verb;

    switch (event.verb) {
      case ScriptVerb::Down:
      case ScriptVerb::Move:
      case ScriptVerb::Up:
      case ScriptVerb::Cancel: {
        // The two initialisers run left to right, so the first word is X. A missing word is empty
        // and fails the parse below.
        const std::string_view xWord = nextWord(line), yWord = nextWord(line);
        if (!parseFinite(xWord, event.x) || !parseFinite(yWord, event.y))
          return fail(std::string(verb->name) + " needs X Y in pixels");
        break;
      }
      case ScriptVerb::State:
      case ScriptVerb::Screenshot:
        // Inner spaces stay in the name: "state my run.json" gives "my run.json". Clearing `line`
        // then satisfies the check for leftovers.
        event.file = std::string(trim(line));
        line = {};
        if (event.file.empty()) return fail(std::string(verb->name) + " needs a FILE");
        break;
      default:
        break;
    }
    // "down 10 20 30" stops here with "unexpected '30' after down".
    if (!trim(line).empty()) return fail("unexpected '" + std::string(trim(line)) + "' after " + verb->name);
    parsed.push_back(std::move(event));
  }
  events = std::move(parsed);
  return true;
}

// On false `input` is left as it was. The switch names every verb and has no default, so a
// compiler can warn when a new verb is not handled here.
bool asInput(const ScriptEvent& event, engine::WindowEvent& input) {
  using Kind = engine::WindowEvent::Kind;
  switch (event.verb) {
    case ScriptVerb::Down: input = {Kind::PointerDown, event.x, event.y}; return true;
    case ScriptVerb::Move: input = {Kind::PointerMove, event.x, event.y}; return true;
    case ScriptVerb::Up: input = {Kind::PointerUp, event.x, event.y}; return true;
    case ScriptVerb::Cancel: input = {Kind::PointerCancel, event.x, event.y}; return true;
    case ScriptVerb::Back: input = {Kind::Back}; return true;
    case ScriptVerb::Background: input = {Kind::Minimised}; return true;
    case ScriptVerb::Foreground: input = {Kind::Restored}; return true;
    case ScriptVerb::State:
    case ScriptVerb::Screenshot:
    case ScriptVerb::Quit: return false;
  }
  return false;
}

}  // namespace desktop
