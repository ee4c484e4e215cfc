#pragma once
// The contact-support commands: the window with its context, the details shown, sending.
#include "app/app_context.h"
#include "base/result.h"
#include "support/support_request.h"

namespace ombrisk {

struct ShowSupportArgs {
  Context context;
};
struct SendSupportArgs {
  Request request;
};
Result<ShowSupportArgs> decode_show_support(const Json& args);
Result<SendSupportArgs> decode_send_support(const Json& args);

void show_support_task(AppContext& ctx, const Call& call, Responder reply);
void support_details(AppContext& ctx, const Call& call, Responder reply);
void send_support_task(AppContext& ctx, const Call& call, Responder reply);

}  // namespace ombrisk
