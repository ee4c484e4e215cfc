// The window-state file as anyone may have edited it: whatever it holds, reading gives sane
// states, and what is read writes out and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/window_state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ombrisk::WindowStates states = ombrisk::parse_window_states(text);
  for (const auto& [label, s] : states) {
    if (!ombrisk::window_state_remembered(label) || !(s.width >= 1) || !(s.height >= 1))
      std::abort();
  }
  if (ombrisk::parse_window_states(ombrisk::window_states_text(states)) != states) std::abort();
  return 0;
}
