#pragma once
// A scripted session: one event per line, "SECONDS VERB ARGS", '#' starting a comment.
// Times are frame time from launch, never decreasing. Verbs: down X Y, move X Y, up X Y,
// cancel X Y (window pixels, origin top left, y down), back, background, foreground,
// state FILE, screenshot FILE (FILE is the rest of the line), quit.
// Parsing only: the host decides when each event is due.
#include <string>
#include <string_view>
#include <vector>

#include "engine/backends/sdl/SdlWindow.h"

namespace desktop {

enum class ScriptVerb { Down, Move, Up, Cancel, Back, Background, Foreground, State, Screenshot, Quit };

struct ScriptEvent {
  double time = 0;
  ScriptVerb verb = ScriptVerb::Quit;
  float x = 0, y = 0;  // touch verbs
  std::string file;    // state and screenshot
  int line = 0;        // 1-based, for messages
};

// The input verbs (the touches, back, background and foreground) as the platform's events, so a
// script reaches the engine as a window's input does; false for the host's own verbs.
bool asInput(const ScriptEvent& event, engine::WindowEvent& input);

class Script {
 public:
  // Fills `events` in file order, or returns false with `error` set to one line
  // "<name>:<line>: <what is wrong>" and `events` untouched.
  static bool parse(std::string_view text, const std::string& name, std::vector<ScriptEvent>& events,
                    std::string& error);
};

}  // namespace desktop
