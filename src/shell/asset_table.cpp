/*
 * Finds assets by a linear search over the generated table, and inflates one into a string of its
 * recorded size.
 */
#include "shell/asset_table.h"

#include <libdeflate.h>

#include <memory>

namespace ombrisk::shell {

const Asset* find_asset(std::string_view path) {
  // An empty path, like "/", names the main page.
  if (path == "/" || path.empty()) path = "/index.html";
  for (const Asset& a : asset_table()) {
    if (a.path == path) return &a;
  }
  return nullptr;
}

std::optional<std::string> inflate_asset(const Asset& asset) {
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!d) return std::nullopt;
  std::string out(asset.raw_size, '\0');
  std::size_t got = 0;
  // A result shorter than raw_size counts as damage, as does any decompression failure.
  if (libdeflate_deflate_decompress(d.get(), asset.data, asset.size, out.data(), out.size(),
                                    &got) != LIBDEFLATE_SUCCESS ||
      got != asset.raw_size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace ombrisk::shell
