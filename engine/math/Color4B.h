/*
 * Adds an alpha byte to the three colour channels, with opaque white as the default.
 */
#pragma once
// A colour with straight alpha, 0-255 per channel.
#include <cstdint>

#include "engine/math/Color3B.h"

namespace engine {

struct Color4B {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;
  uint8_t a = 255;

  constexpr Color4B() = default;
  constexpr Color4B(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
      : r(red), g(green), b(blue), a(alpha) {}
  // Channels are copied without multiplying by alpha: white with alpha 128 stays 255, 255, 255,
  // 128.
  constexpr Color4B(Color3B c, uint8_t alpha) : r(c.r), g(c.g), b(c.b), a(alpha) {}
  constexpr bool operator==(const Color4B&) const = default;
};

}  // namespace engine
