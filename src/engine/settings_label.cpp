/*
 * Builds the cache-key text of a render from `Settings`. Each value is first limited or derived
 * into the amount a render uses, and values the chosen format or method ignores are written as
 * fixed texts. Colours, levels and tolerance yield the posterize levels, the blurize levels and
 * threshold, and the lossy tolerance. The derivations use separate float steps and explicit
 * rounding, and the dither level is printed from the float's exact binary value rather than
 * through library formatting.
 */
#include "engine/settings_label.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace ombrisk {
namespace {

std::uint32_t limited_colors(const Settings& s) {
  return std::clamp<std::uint32_t>(s.colors, 2, 256);
}

// Round half away from zero, then limit; NaN goes to the low end.
std::uint32_t round_limit(float x, std::uint32_t lo, std::uint32_t hi) {
  const float r = std::round(x);
  if (!(r >= static_cast<float>(lo))) return lo;
  if (r >= static_cast<float>(hi)) return hi;
  return static_cast<std::uint32_t>(r);
}

// The steps are kept as separate float operations so that no wider intermediate or fused
// multiply-add changes the result.
float colour_levels(std::uint32_t c) {
  // Example: 256 colours give 256 × 240 / 256 + 15 = 255; 2 colours give 16.875, rounded by
  // callers to 17.
  float x = static_cast<float>(c) * 240.0f;
  x = x * (1.0f / 256.0f);
  return x + 15.0f;
}

// Zero at 256 colours, rising as colours fall: 16 colours give 4 × scale.
float log2_scaled(std::uint32_t amount, float scale) {
  const float l = std::log2(static_cast<float>(amount));
  const float d = 8.0f - l;
  return d * scale;
}

// The decimal digits of m × 2^e for e >= 0.
std::string big_integer_text(std::uint32_t m, int e) {
  // Repeated doubling keeps each limb below 10^9, and the carry starts a new limb when needed.
  std::vector<std::uint32_t> limbs{m};  // base 10^9, least significant first
  for (int i = 0; i < e; ++i) {
    std::uint32_t carry = 0;
    for (auto& limb : limbs) {
      const std::uint64_t v = static_cast<std::uint64_t>(limb) * 2 + carry;
      limb = static_cast<std::uint32_t>(v % 1000000000u);
      carry = static_cast<std::uint32_t>(v / 1000000000u);
    }
    if (carry) limbs.push_back(carry);
  }
  std::string out = std::to_string(limbs.back());
  for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it) {
    std::string part = std::to_string(*it);
    // Lower limbs are padded to nine digits; the top limb is not.
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

}  // namespace

// Exactly two decimals, correctly rounded from the float's exact binary value, ties to even.
std::string two_decimals(float value) {
  if (std::isnan(value)) return "NaN";
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isinf(value)) return sign + "inf";

  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xff);
  std::uint32_t m = bits & 0x7fffff;
  // Subnormals have no implicit bit; a normal float has e = biased − 150, so 1.0f is 2^23 × 2^-23.
  int e = -149;
  if (biased != 0) {
    m |= 0x800000;
    e = biased - 150;
  }
  // |value| = m × 2^e exactly.
  if (e >= 0) return sign + big_integer_text(m, e) + ".00";

  std::uint64_t hundredths = 0;
  const int k = -e;
  const std::uint64_t scaled = static_cast<std::uint64_t>(m) * 100;  // < 2^31
  // Here 1 ≤ k ≤ 149. Example: 0.125f gives scaled = 100 × 2^23 and k = 26, so the quotient is 12
  // with rest exactly half; 12 is even and stays, giving "0.12". The same steps take 0.375 to 38.
  if (k <= 32) {
    hundredths = scaled >> k;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << k) - 1);
    const std::uint64_t half = std::uint64_t{1} << (k - 1);
    if (rest > half || (rest == half && (hundredths & 1))) ++hundredths;
  }  // beyond that the value is below half a hundredth and rounds to 0
  std::string frac = std::to_string(hundredths % 100);
  if (frac.size() < 2) frac.insert(0, "0");
  return sign + std::to_string(hundredths / 100) + "." + frac;
}

std::uint32_t posterize_levels(const Settings& s) {
  // An explicit level count only needs limiting; otherwise it is derived from the colours.
  if (s.levels) return std::clamp<std::uint32_t>(*s.levels, 2, 256);
  return round_limit(colour_levels(limited_colors(s)), 2, 256);
}

BlurAmounts blurize_amounts(const Settings& s) {
  const std::uint32_t levels = posterize_levels(s);
  std::uint32_t base = limited_colors(s);
  // With explicit levels, the colour count is recovered by inverting `colour_levels`: 255 levels
  // give (240 × 256) / 240 = 256 colours. Example: 16 colours give L = 30 and T = round(4 × 3.2 +
  // 2) = 15.
  if (s.levels) {
    float x = static_cast<float>(levels) - 15.0f;
    x = x * 256.0f;
    x = x / 240.0f;
    base = round_limit(x, 2, 256);
  }
  const float t = log2_scaled(base, 3.2f) + 2.0f;
  return {levels, static_cast<std::uint8_t>(round_limit(t, 0, 255))};
}

std::uint8_t lossy_tolerance(const Settings& s) {
  // An explicit tolerance is capped at 32; a derived one is at most 14, which 2 colours give.
  if (s.tolerance) return std::min<std::uint8_t>(*s.tolerance, 32);
  return static_cast<std::uint8_t>(round_limit(log2_scaled(limited_colors(s), 2.0f), 0, 255));
}

// Default settings give "full|Png:Pngquant:256:true:1.00:4:0:0:Fast".
std::string settings_label(const Settings& s) {
  std::string label = s.trim ? "trim" : "full";
  if (s.resize)
    label += "@" + std::to_string(s.resize->first) + "x" + std::to_string(s.resize->second);
  label += "|";
  label += display_name(s.format);
  label += ":";

  const auto compression = std::string(display_name(s.compression));
  // Lossy encoders record only quality, capped at 100, and compression; method and dither are left
  // out.
  if (s.format == Format::Avif || (s.format == Format::Webp && s.lossy)) {
    const auto quality = std::min<std::uint32_t>(s.quality, 100);
    return label + "lossy:" + std::to_string(quality) + ":" + compression;
  }
  if (s.method == Method::Original) return label + "orig:" + compression;

  std::string part;
  switch (s.method) {
    case Method::Pngquant:
      part = std::to_string(limited_colors(s));
      break;
    case Method::Posterize:
      part = "L" + std::to_string(posterize_levels(s));
      break;
    case Method::Blurize: {
      const auto b = blurize_amounts(s);
      part = "L" + std::to_string(b.levels) + "T" + std::to_string(b.threshold);
      break;
    }
    case Method::Lossy:
      part = "T" + std::to_string(lossy_tolerance(s));
      break;
    case Method::Original:
      break;
  }
  // When no dither is recorded, the level is written as "0.00" whatever value was sent.
  const bool dither = s.dither && s.method != Method::Lossy;
  const bool quantizer = s.method == Method::Pngquant;
  label += display_name(s.method);
  label += ":" + part;
  label += dither ? ":true:" : ":false:";
  label += dither ? two_decimals(s.dither_level) : "0.00";
  // Speed is printed as sent, unclamped and possibly negative; min quality is capped at 100 and
  // posterize bits at 4, and all three are 0 for methods other than pngquant.
  label += ":" + std::to_string(quantizer ? s.speed : 0);
  label += ":" + std::to_string(quantizer ? std::min<std::uint32_t>(s.min_quality, 100) : 0);
  label += ":" + std::to_string(quantizer ? std::min<std::uint32_t>(s.posterize_bits, 4) : 0);
  return label + ":" + compression;
}

}  // namespace ombrisk
