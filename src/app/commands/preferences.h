#pragma once
#include <filesystem>
#include <optional>

#include "app/app_context.h"
#include "base/result.h"

namespace ombrisk {

struct SavePreferencesArgs {
  Json preferences;
};
Result<SavePreferencesArgs> decode_save_preferences(const Json& args);

void load_preferences(AppContext& ctx, const Call& call, Responder reply);
void save_preferences(AppContext& ctx, const Call& call, Responder reply);

// "preferences.json" in the user's program folder; nothing when that folder cannot be named.
std::optional<std::filesystem::path> preferences_path();

}  // namespace ombrisk
