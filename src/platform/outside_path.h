#pragma once
// Every path that comes as text from outside the program (a page's command, an MCP client's tool
// arguments) passes here before any file call sees it.
#include <filesystem>
#include <optional>
#include <string_view>

namespace ombrisk {

// How a refused path is described, after the argument's name.
inline constexpr std::string_view kPathHoldsNul = "must not contain a NUL byte";

// Nothing for a text holding a NUL byte: C calls end the name there, so the file checked and the
// file written could differ.
inline std::optional<std::filesystem::path> path_from_outside(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return std::filesystem::path(text);
}

}  // namespace ombrisk
