/*
 * Runs http_send against the local HTTPS server for redirects, trust limited to a given CA file, a
 * body size cap and an overall time limit, and checks http_status_text naming codes from its
 * table, unknown ones included.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include "platform/local_https_server.h"

using namespace ombrisk;
using ombrisk::testing::LocalHttpsServer;

namespace {

// A GET with a 5 second limit, trusting only the given CA file.
HttpRequest get(const std::string& url, const std::string& ca_file) {
  HttpRequest r;
  r.url = url;
  r.ca_file = ca_file;
  r.time_limit = std::chrono::milliseconds(5000);
  return r;
}

}  // namespace

TEST(HttpStatus, NamesTheStatusFromItsOwnTable) {
  EXPECT_EQ(http_status_text(404), "404 Not Found");
  EXPECT_EQ(http_status_text(200), "200 OK");
  EXPECT_EQ(http_status_text(418), "418 I'm a teapot");
  EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

TEST(HttpClient, FollowsSecureRedirectsButNeverDownToPlainHttp) {
  LocalHttpsServer server;
  const std::string hop = server.url("hop");
  auto followed = http_send(get(hop + "/x", server.ca_file()));
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(followed->status, 200);
  EXPECT_NE(followed->body.find("# Changelog"), std::string::npos);

  // The refused hop is an error without a status, not a 302 answer.
  auto refused = http_send(get(server.url("downgrade") + "/x", server.ca_file()));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("http"), std::string::npos) << refused.error();
}

TEST(HttpClient, ChecksCertificatesAgainstTheConfiguredFileOnly) {
  LocalHttpsServer server;
  EXPECT_TRUE(http_send(get(server.url("log"), server.ca_file())).ok());
  // With no CA file, the run's self-signed certificate is not trusted and the request fails.
  auto untrusted = http_send(get(server.url("log"), ""));
  ASSERT_FALSE(untrusted.ok());
  EXPECT_FALSE(untrusted.error().empty());
}

TEST(HttpClient, StopsReadingABodyPastItsCap) {
  LocalHttpsServer server;
  HttpRequest r = get(server.url("big"), server.ca_file());
  // A 1 MiB cap (1 << 20 = 1048576 bytes), the number the error text quotes.
  r.max_body = 1 << 20;
  auto response = http_send(r);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  // Going past the cap still gives an ok response with status 200; the overflow is reported in
  // body_error and the body is kept within the cap.
  ASSERT_TRUE(response->body_error);
  EXPECT_EQ(*response->body_error, "the reply is larger than 1048576 bytes");
  EXPECT_LE(response->body.size(), r.max_body);
}

TEST(HttpClient, TimeLimitCoversTheWholeExchange) {
  LocalHttpsServer server;
  HttpRequest r = get(server.url("stall"), server.ca_file());
  r.time_limit = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  auto response = http_send(r);
  ASSERT_FALSE(response.ok());
  EXPECT_NE(response.error().find("timed out"), std::string::npos) << response.error();
  // The 300 ms limit must end the stalled exchange well under 2 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
