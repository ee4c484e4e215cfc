#pragma once
// encode_image: the one entry of the encoder (method step, then writer).
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "engine/image.h"
#include "engine/settings.h"

namespace ombrisk {

// Advanced by every newer render, open and close; an encode whose ticket no longer equals it
// gives up at its next checkpoint.
using GenerationCounter = std::atomic<std::uint64_t>;
using SharedGeneration = std::shared_ptr<GenerationCounter>;

// A private counter holding 0, for encodes that must never be superseded (use with ticket 0).
SharedGeneration new_generation_cell();

inline bool is_stale(const GenerationCounter& generation, std::uint64_t ticket) {
  return generation.load(std::memory_order_relaxed) != ticket;
}

struct RenderStats {
  std::uint64_t bytes = 0;
  std::optional<std::uint32_t> colors;
  std::optional<std::uint8_t> quality;
  std::uint64_t millis = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const RenderStats&, const RenderStats&) = default;
};

struct EncodeError {
  enum class Kind { Superseded, QualityTooLow, Message };
  Kind kind = Kind::Message;
  std::string message;

  static EncodeError superseded() { return {Kind::Superseded, {}}; }
  static EncodeError quality_too_low() { return {Kind::QualityTooLow, {}}; }
  static EncodeError text(std::string m) { return {Kind::Message, std::move(m)}; }
  friend bool operator==(const EncodeError&, const EncodeError&) = default;
};

std::string encode_error_string(const EncodeError& e);

struct IndexedImage {
  std::vector<Rgba> palette;          // at most 256 entries
  std::vector<std::uint8_t> indices;  // one per pixel
};
struct OriginalPixels {};
using MethodOutput = std::variant<IndexedImage, Pixels, OriginalPixels>;

struct Encoded {
  Bytes bytes;
  RenderStats stats;
};

Result<Encoded, EncodeError> encode_image(const Pixels& pixels, std::uint32_t width,
                                          std::uint32_t height, const Settings& settings,
                                          const SharedGeneration& generation, std::uint64_t ticket);

}  // namespace ombrisk
