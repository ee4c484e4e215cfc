#pragma once
// The facts that describe this copy of the program, and its installation identifier.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/program.h"

namespace ombrisk {

struct AppIdentity {
  std::string app_version;
  std::string os;
  std::string install_id;  // empty when there is no folder to keep it in
};

// Reads "install-id" from the user's program folder, or makes and stores a fresh identifier when
// the file is missing or does not hold one. Never fails.
AppIdentity app_identity();
// The same with the folder given; nothing means it cannot be determined.
AppIdentity app_identity(const std::optional<std::filesystem::path>& folder);

// 32 hex digits, 8-4-4-4-12 with hyphens, that form in braces, or after "urn:uuid:" (any case).
bool is_accepted_uuid(std::string_view text);

}  // namespace ombrisk
