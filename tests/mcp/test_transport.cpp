#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "mcp/transport.h"

namespace ombrisk::mcp {
namespace {

// An in-memory file descriptor holding the given bytes, read from the start.
int memory_fd(std::string_view bytes) {
  const int fd = memfd_create("mcp-test", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string contents(int fd) {
  std::string out;
  ::lseek(fd, 0, SEEK_SET);
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// Echoes each request's id; notifications get nothing.
std::optional<Json> echo_id(const Json& m) {
  if (!m.is_object() || !m.contains("id")) return std::nullopt;
  Json r = Json::object();
  r["id"] = m["id"];
  return r;
}

std::string serve(std::string_view input) {
  const int in = memory_fd(input), out = memory_fd("");
  serve_lines(in, out, echo_id);
  std::string written = contents(out);
  ::close(in);
  ::close(out);
  return written;
}

TEST(Transport, LineEndingsBlankLinesAndLastLineWithoutFeed) {
  EXPECT_EQ(serve("{\"id\":1}\n{\"id\":2}\r\n\n  \t\n\r\n{\"id\":3}"),
            "{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n");
  // A lone carriage return at the very end stays and is white space around the value.
  EXPECT_EQ(serve("{\"id\":4}\r"), "{\"id\":4}\n");
  EXPECT_EQ(serve(""), "");
}

TEST(Transport, InvalidUtf8EndsTheLoopWithoutReply) {
  EXPECT_EQ(serve("{\"id\":1}\n{\"id\":\"\xFF\"}\n{\"id\":3}\n"), "{\"id\":1}\n");
  // The check covers the whole line, also bytes outside strings.
  EXPECT_EQ(serve("\xC0\n{\"id\":3}\n"), "");
}

TEST(Transport, ParseErrorsAndBatchesAnsweredOnOneLine) {
  EXPECT_EQ(serve("x\n[{\"id\":1},{\"m\":0},{\"id\":2}]\n[]\n"),
            "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse "
            "error: expected value at line 1 column 1\"}}\n[{\"id\":1},{\"id\":2}]\n");
}

TEST(Transport, LongLinesAndManyShortOnes) {
  const std::string big = "{\"id\":\"" + std::string(300000, 'a') + "\"}";
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "{\"id\":" + std::to_string(i) + "}\n";
  const std::string out = serve(big + "\n" + many);
  EXPECT_EQ(out.substr(0, big.size() + 1), big + "\n");
  EXPECT_EQ(out.substr(big.size() + 1), many);
}

}  // namespace
}  // namespace ombrisk::mcp
