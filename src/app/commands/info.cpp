#include <sys/sysinfo.h>

#include "app/commands/info.h"
#include "app/path_text.h"
#include "engine/load/heif.h"
#include "support/app_identity.h"

namespace ombrisk {
namespace {

// Total physical memory in bytes, 0 when it cannot be read.
std::uint64_t total_memory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

}  // namespace

void app_info(AppContext&, const Call&, Responder reply) {
  const AppIdentity id = app_identity();
  Json out = Json::object();
  out["version"] = id.app_version;
  out["os"] = id.os;
  out["installId"] = id.install_id;
  reply.json(std::move(out));
}

void capabilities(AppContext&, const Call&, Responder reply) {
  const std::uint64_t memory = total_memory();
  // The first call of the process runs the decoder probe here, before the reply.
  ensure_os_decoder_probe();
  const OsDecoderSupport support = os_decoder_support();
  Json out = Json::object();
  out["platform"] = "linux";
  out["imageOptim"] = false;
  out["totalMemory"] = memory;
  out["openHeic"] = support.heic;
  out["openAvif"] = support.avif;
  reply.json(std::move(out));
}

void take_pending_open(AppContext& ctx, const Call&, Responder reply) {
  std::optional<std::filesystem::path> path;
  {
    std::lock_guard lock(ctx.state.pending_open_mutex);
    path.swap(ctx.state.pending_open);
  }
  reply.json(path ? Json(path_text(*path)) : Json(nullptr));
}

}  // namespace ombrisk
