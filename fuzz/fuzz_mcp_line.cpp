// One protocol line through parsing, dispatch and argument reading; the reply must be one line
// of valid JSON. Tools stop after reading their arguments, so no image is touched.
#include <stdlib.h>

#include <cstdint>
#include <string_view>

#include "base/utf8.h"
#include "mcp/rpc.h"
#include "mcp/tools/arguments.h"
#include "mcp/transport.h"

namespace {

using namespace ombrisk::mcp;
using ombrisk::fail;
using ombrisk::Json;

ToolOutcome read_only_info(const Json& args) {
  auto path = absolute_path_arg(args, "path");
  if (auto* p = std::get_if<std::filesystem::path>(&path)) return Json(p->string());
  return fail(std::string(kPathRequired));
}

ToolOutcome read_only_compress(const Json& args) {
  auto request = read_compress_request(args);
  if (!request) return fail(request.error());
  auto size = resize_for(request->width, request->height, 400, 300);
  Json r = Json::object();
  r["width"] = size ? size->first : 0;
  r["colors"] = request->settings.colors;
  r["level"] = request->settings.dither_level;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Logging and the preferences gate find no data folder and stay silent.
  setenv("APPDATA", "/dev/null/ombrisk-fuzz", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (!ombrisk::is_valid_utf8(line)) return 0;
  const Tools tools{read_only_info, read_only_compress};
  auto reply = reply_to_line(line, [&](const Json& m) { return handle_rpc_message(m, tools); });
  if (reply) {
    if (reply->find('\n') != std::string::npos || !ombrisk::is_valid_utf8(*reply)) abort();
    if (!parse_json_line(*reply).ok()) abort();
  }
  return 0;
}
