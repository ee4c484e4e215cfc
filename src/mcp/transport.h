#pragma once
// The line transport: lines in, one reply line out per answered line.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/json_line.h"

namespace ombrisk::mcp {

using MessageHandler = std::function<std::optional<Json>(const Json& message)>;

// The reply to one input line (its line ending still attached or not), without the final line
// feed; nothing for a blank line or when no message needed an answer. Expects valid UTF-8.
std::optional<std::string> reply_to_line(std::string_view line, const MessageHandler& handle);

// Serves lines from in_fd until end of input, a read error or a line that is not valid UTF-8.
// Replies go to out_fd as whole lines; a failed write is ignored.
void serve_lines(int in_fd, int out_fd, const MessageHandler& handle);

}  // namespace ombrisk::mcp
