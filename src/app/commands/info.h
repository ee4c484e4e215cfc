#pragma once
// Facts about the program and the machine.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "base/result.h"
#include "engine/settings.h"

namespace ombrisk {

void app_info(AppContext& ctx, const Call& call, Responder reply);
void capabilities(AppContext& ctx, const Call& call, Responder reply);
void take_pending_open(AppContext& ctx, const Call& call, Responder reply);

}  // namespace ombrisk
