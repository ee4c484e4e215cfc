#pragma once
// Reading the settings record from JSON: an object by field name, or an array in field order.
#include "base/json.h"
#include "base/result.h"
#include "engine/settings.h"

namespace ombrisk {

Result<Settings> deserialize_settings(const Json& value);

}  // namespace ombrisk
