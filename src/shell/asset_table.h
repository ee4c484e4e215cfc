#pragma once
// The pages compiled into the program: each file deflate-compressed, found by its path.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ombrisk::shell {

struct Asset {
  std::string_view path;  // "/index.html", "/assets/index-1a2b.js"
  std::string_view mime;
  const unsigned char* data = nullptr;  // raw deflate
  std::size_t size = 0;
  std::size_t raw_size = 0;
};

// Generated at build time from the built pages.
std::span<const Asset> asset_table();

// The asset for a request path ("/" is the main page); none when there is no such file.
const Asset* find_asset(std::string_view path);

// The file's bytes; none when the stored data is damaged.
std::optional<std::string> inflate_asset(const Asset& asset);

}  // namespace ombrisk::shell
