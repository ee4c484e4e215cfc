/*
 * Reads and writes the per-window geometry file as a JSON object keyed by window label. Parsing
 * keeps only object entries for remembered labels whose four numbers are present and within
 * bounds. Writing drops non-remembered labels the same way and replaces the file through
 * write_atomic.
 */
#include "app/window_state_file.h"

#include <array>
#include <fstream>
#include <iterator>
#include <span>

#include "base/json.h"
#include "platform/write_atomic.h"

namespace ombrisk {
namespace {

constexpr std::array<std::string_view, 2> kNotRemembered{"setup", "filename-tokens"};

// Sizes beyond any screen are a damaged file, not a window.
bool sane(double v, double lo) { return v >= lo && v <= 100000; }

}  // namespace

bool window_state_remembered(std::string_view label) {
  for (auto l : kNotRemembered) {
    if (l == label) return false;
  }
  return true;
}

WindowStates read_window_states(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_window_states(text);
}

WindowStates parse_window_states(std::string_view text) {
  WindowStates out;
  const auto json = parse_bounded_json(text);
  if (!json || !json->is_object()) return out;
  for (const auto& [label, v] : json->items()) {
    // Non-object values and labels such as "setup" are skipped without rejecting the rest of the
    // file.
    if (!v.is_object() || !window_state_remembered(label)) continue;
    // at() and get<double>() throw Json exceptions on a missing key or a non-number, and value()
    // throws on a wrongly typed flag; the catch drops only this entry. Absent flags take their
    // defaults.
    try {
      WindowState s;
      s.x = v.at("x").get<double>();
      s.y = v.at("y").get<double>();
      s.width = v.at("width").get<double>();
      s.height = v.at("height").get<double>();
      s.maximized = v.value("maximized", false);
      s.fullscreen = v.value("fullscreen", false);
      s.decorations = v.value("decorations", true);
      if (!sane(s.width, 1) || !sane(s.height, 1) || !sane(s.x, -100000) || !sane(s.y, -100000)) {
        continue;
      }
      out[label] = s;
    } catch (const Json::exception&) {
      // a damaged entry: that window starts at its own size
    }
  }
  return out;
}

std::string window_states_text(const WindowStates& states) {
  Json json = Json::object();
  for (const auto& [label, s] : states) {
    if (!window_state_remembered(label)) continue;
    json[label] = {{"x", s.x},
                   {"y", s.y},
                   {"width", s.width},
                   {"height", s.height},
                   {"maximized", s.maximized},
                   {"fullscreen", s.fullscreen},
                   {"decorations", s.decorations}};
  }
  return json.dump(2) + "\n";
}

Status write_window_states(const std::filesystem::path& file, const WindowStates& states) {
  const std::string text = window_states_text(states);
  std::error_code ec;
  // The error code is not checked here; a folder that could not be created shows up only through
  // write_atomic's result.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (auto error = write_atomic(
          file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
    return fail(error.message());
  return {};
}

}  // namespace ombrisk
