#pragma once
// load_image_file: the only way image files enter the engine.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "engine/image.h"
#include "engine/load/decoders.h"

namespace ombrisk {

// The decoded image (RGBA, straight alpha) and what the file said about it.
struct LoadedImage : Image {
  Bytes bytes;             // the whole file as read
  std::string format;      // PNG, JPEG, GIF, WEBP, BMP, TIFF, AVIF or HEIC
  std::optional<Dpi> dpi;  // both axes within [10, 10000]
  bool has_alpha = false;
  bool web_displayable = false;
};

Result<LoadedImage> load_image_file(const std::filesystem::path& path);

// The same, for bytes already in memory (the fuzzers and load_image_file share it).
// `memory_limit` as for the decoders.
Result<LoadedImage> load_image_bytes(Bytes bytes, std::uint64_t memory_limit = kDecodeMemoryLimit);

}  // namespace ombrisk
