#pragma once
// Sound playback behind the player's switches, and small text conversions. Static functions;
// main thread only. Sound names are asset names with their extension ("click_01.mp3"); nothing
// is added to them.
#include <sstream>
#include <string>
#include <vector>

class Utils {
 public:
  Utils() = delete;

  // Starts `fileName` as looping background music, unless music is switched off, in which case
  // nothing changes (music already playing goes on).
  static void playBackgroundMusic(std::string fileName);
  // Stops every effect and plays `fileName` once; returns the audio engine's effect id. With
  // sound effects switched off it returns 0 and leaves playing effects alone.
  static unsigned playSound(std::string fileName);
  // Stops every effect and the background music (keeping the music's data), whatever the
  // switches say.
  static void stopAllSounds();

  // Splits `text` at each `delimiter` the way a line reader does (a trailing delimiter makes no
  // empty last field) and converts each field like atoi: leading spaces, a sign, digits up to
  // the first other character; a field without a number gives 0, one outside int is clamped.
  static std::vector<int> getArrayFromString(std::string text, char delimiter);

  // The larger of the two; `a` when they are equal.
  template <typename T>
  static T getMax(T a, T b) {
    return a < b ? b : a;
  }
};

namespace dotgame {

// Decimal text of a value as a stream writes it ("7", "-15").
template <typename T>
std::string to_string(const T& value) {
  std::ostringstream stream;
  stream << value;
  return stream.str();
}

}  // namespace dotgame
