#pragma once
// A colour with straight alpha, 0..1 per channel (values outside are clamped when drawn).
#include <algorithm>
#include <cmath>

#include "engine/math/Color4B.h"

namespace engine {

struct Color4F {
  float r = 1;
  float g = 1;
  float b = 1;
  float a = 1;

  constexpr Color4F() = default;
  constexpr Color4F(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
  constexpr bool operator==(const Color4F&) const = default;

  // Rounded to the nearest 0-255 step.
  Color4B toColor4B() const {
    auto channel = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {channel(r), channel(g), channel(b), channel(a)};
  }
};

}  // namespace engine
