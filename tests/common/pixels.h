#pragma once
// Small RGBA fixtures for the pixel-method tests.
#include <initializer_list>

#include "engine/image.h"

namespace ombrisk::test {

Pixels pixels_of(std::initializer_list<Rgba> list) {
  Pixels p;
  for (const Rgba& c : list) p.insert(p.end(), {c.r, c.g, c.b, c.a});
  return p;
}

Rgba at(const Pixels& p, std::size_t i) {
  return {p[i * 4], p[i * 4 + 1], p[i * 4 + 2], p[i * 4 + 3]};
}

}  // namespace ombrisk::test
