/*
 * Serves newline-delimited JSON-RPC. LineReader splits a descriptor's input into lines, and
 * serve_lines checks each line for UTF-8 before passing it to reply_to_line. That function parses
 * the line and hands each message, or each element of a batch array, to the handler, then compacts
 * the replies into one output line.
 */
#include "mcp/transport.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/utf8.h"
#include "mcp/rpc.h"
#include "platform/file_write.h"

namespace ombrisk::mcp {

namespace {

// Removes one LF and, only after it, one CR; a lone trailing CR stays.
std::string_view strip_line_ending(std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return line;
}

// Reads whole lines from a descriptor; the last line may lack its line feed.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // False at end of input or on a read error.
  bool next(std::string& line) {
    line.clear();
    for (;;) {
      // Searching from scanned_ skips bytes already checked, so a long line that arrives in many
      // chunks is not rescanned.
      const auto nl = buffer_.find('\n', scanned_);
      if (nl != std::string::npos) {
        line.assign(buffer_, start_, nl + 1 - start_);
        start_ = scanned_ = nl + 1;
        return true;
      }
      // Bytes already handed out are dropped before reading more, so the buffer holds only the
      // pending partial line.
      buffer_.erase(0, start_);
      start_ = 0;
      scanned_ = buffer_.size();
      if (eof_) {
        if (buffer_.empty()) return false;
        // At end of input the unterminated remainder is the last line. buffer_ is empty
        // afterwards, so the next call returns false.
        line.swap(buffer_);
        buffer_.clear();
        scanned_ = 0;
        return true;
      }
      char chunk[65536];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) {
        eof_ = true;
      } else {
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
    }
  }

 private:
  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;    // first byte not yet handed out
  std::size_t scanned_ = 0;  // bytes already searched for a line feed
  bool eof_ = false;
};

}  // namespace

std::optional<std::string> reply_to_line(std::string_view line, const MessageHandler& handle) {
  line = strip_line_ending(line);
  if (is_blank(line)) return std::nullopt;
  auto parsed = parse_json_line(line);
  // A line that is not JSON gets a parse-error reply with a null id.
  if (!parsed) return to_compact(rpc_error(nullptr, -32700, "Parse error: " + parsed.error()));
  const Json& message = parsed.value();
  if (message.is_array()) {
    Json replies = Json::array();
    for (const Json& element : message) {
      if (auto reply = handle(element)) replies.push_back(std::move(*reply));
    }
    // A batch where no message needs a reply, including an empty array, yields no line at all.
    if (replies.empty()) return std::nullopt;
    return to_compact(replies);
  }
  auto reply = handle(message);
  if (!reply) return std::nullopt;
  return to_compact(*reply);
}

void serve_lines(int in_fd, int out_fd, const MessageHandler& handle) {
  LineReader reader(in_fd);
  std::string line;
  while (reader.next(line)) {
    // The first line that is not valid UTF-8 ends the loop, and no later line is served.
    if (!is_valid_utf8(line)) return;
    if (auto reply = reply_to_line(line, handle)) {
      reply->push_back('\n');
      (void)write_all(out_fd, *reply);
    }
  }
}

}  // namespace ombrisk::mcp
