#pragma once
// Stand-in SVG documents for art that has not been delivered yet, so the game always has every
// file. Each is plainly marked: magenta dashes and the word "PLACEHOLDER". Pure functions.
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/DotGrid.h"

namespace assetgen {

class Placeholder {
 public:
  // An 800 x 480 picture: a grey blob with the word, or, when `outline` is given, the polygon
  // through those dots (so a picture with fixed dots keeps them on its edge).
  static std::string picture(const std::string& word, const std::vector<GridPoint>& outline);
  // A 2048 x 1024 scene tinted by the theme's name.
  static std::string background(const std::string& folder);
  // An interface image at a size that suits where the game draws it.
  static std::string interface(const std::string& assetName);
  // The size an interface placeholder gets, in pixels.
  static std::pair<int, int> interfaceSize(const std::string& assetName);
};

}  // namespace assetgen
