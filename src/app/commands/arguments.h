#pragma once
// Reading a command's arguments from its JSON object, with the shell's error texts. Keys a
// command does not use are ignored; optional arguments may be absent or null. Each command
// declares its arguments record and decoder at the top of its own file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json.h"
#include "base/result.h"
#include "engine/settings.h"

namespace ombrisk {

std::string command_not_found_error(std::string_view command);
std::string missing_arg_error(std::string_view command, std::string_view key);
std::string invalid_arg_error(std::string_view command, std::string_view key,
                              std::string_view reason);

// Reads one command's keys in order, keeping the first failure.
class ArgReader {
 public:
  ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

  bool ok() const { return !error_; }
  Err<std::string> error() const { return fail(*error_); }

  std::uint64_t u64(std::string_view key);
  std::optional<std::uint64_t> optional_u64(std::string_view key);
  std::string text(std::string_view key);
  // A string that is a path from outside: one holding a NUL is refused.
  std::string path(std::string_view key);
  bool boolean(std::string_view key);
  Json any(std::string_view key);
  // A record read by its own reader, whose error is named under the key.
  template <class Reader>
  auto record(std::string_view key, Reader read) -> std::decay_t<decltype(*read(Json()))> {
    const Json* v = required(key);
    if (!v) return {};
    auto out = read(*v);
    if (!out) {
      error_ = invalid_arg_error(command_, key, out.error());
      return {};
    }
    return std::move(*out);
  }

  Settings settings(std::string_view key);
  std::optional<Settings> optional_settings(std::string_view key);

 private:
  const Json* find(std::string_view key) const;
  const Json* required(std::string_view key);
  const Json* optional(std::string_view key);
  void wrong(std::string_view key, const Json& v, std::string_view expected);
  Settings read_settings(std::string_view key, const Json& v);

  std::string_view command_;
  const Json& args_;
  std::optional<std::string> error_;
};

}  // namespace ombrisk
