/*
 * Holds a colour as three plain bytes, white unless set, compared channel by channel.
 */
#pragma once
// An opaque colour, 0-255 per channel.
#include <cstdint>

namespace engine {

struct Color3B {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;

  constexpr Color3B() = default;
  // Nothing clamps here: an int of 300 passed in parentheses wraps to 44.
  constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
  constexpr bool operator==(const Color3B&) const = default;

  static constexpr Color3B white() { return {255, 255, 255}; }
  static constexpr Color3B black() { return {0, 0, 0}; }
};

}  // namespace engine
