#pragma once
// Small images written for the image-command tests, and readers for what the commands reply.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "app/reply.h"
#include "engine/save/dpi.h"
#include "engine/save/png.h"

namespace ombrisk::test {

// An 8-pixel transparent border (with varying colour underneath) around a red left half and a
// blue right half: three distinct colours, trim box [8, 8, width - 16, height - 16].
inline Pixels framed_two_colours(std::uint32_t width, std::uint32_t height) {
  Pixels px(4 * width * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &px[4 * (y * width + x)];
      const bool border = x < 8 || y < 8 || x >= width - 8 || y >= height - 8;
      if (border) {
        p[0] = static_cast<std::uint8_t>(x * 7);
        p[1] = static_cast<std::uint8_t>(y * 5);
        p[2] = 9;
        p[3] = 0;
      } else {
        const bool left = x < width / 2;
        p[0] = left ? 255 : 0;
        p[1] = 0;
        p[2] = left ? 0 : 255;
        p[3] = 255;
      }
    }
  }
  return px;
}

// A smooth opaque gradient: many colours, so palettes have work to do.
inline Pixels gradient(std::uint32_t width, std::uint32_t height) {
  Pixels px(4 * width * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &px[4 * (y * width + x)];
      p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
      p[2] = static_cast<std::uint8_t>((x + y) * 127 / (width + height));
      p[3] = 255;
    }
  }
  return px;
}

inline void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                      const Pixels& pixels, std::optional<double> dpi = std::nullopt) {
  auto png = encode_png_rgba({pixels, width, height}, Compression::Fast);
  ASSERT_TRUE(png.ok()) << png.error();
  Bytes bytes = dpi ? png_with_dpi(*png, *dpi, *dpi) : *png;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Frame {
  std::uint32_t length = 0;
  std::string stats_text;
  Json stats;
  Bytes image;
};

// Splits a render reply into its parts, failing the test on a malformed frame.
inline Frame parse_frame(const Reply& reply) {
  Frame f;
  const Bytes* b = std::get_if<Bytes>(&reply);
  if (!b) {
    ADD_FAILURE() << "not bytes: "
                  << (std::holds_alternative<ReplyError>(reply) ? std::get<ReplyError>(reply).text
                                                                : "json");
    return f;
  }
  if (b->size() < 4) {
    ADD_FAILURE() << "frame too short";
    return f;
  }
  f.length = (*b)[0] | ((*b)[1] << 8) | ((*b)[2] << 16) | (std::uint32_t{(*b)[3]} << 24);
  if (b->size() < 4 + f.length) {
    ADD_FAILURE() << "length beyond the frame";
    return f;
  }
  f.stats_text.assign(b->begin() + 4, b->begin() + 4 + f.length);
  f.stats = Json::parse(f.stats_text);
  f.image.assign(b->begin() + 4 + f.length, b->end());
  return f;
}

inline bool has_chunk(const Bytes& png, std::string_view type) {
  return std::search(png.begin(), png.end(), type.begin(), type.end()) != png.end();
}

// Width and height from a PNG's IHDR.
inline std::pair<std::uint32_t, std::uint32_t> png_size(const Bytes& png) {
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{png.at(at)} << 24) | (png.at(at + 1) << 16) | (png.at(at + 2) << 8) |
           png.at(at + 3);
  };
  return {be32(16), be32(20)};
}

inline Json default_settings() {
  return Json::parse(
      R"({"method":"pngquant","colors":256,"dither":true,"ditherLevel":1.0,"speed":4,"compression":"fast"})");
}

}  // namespace ombrisk::test
