/*
 * Tests fetch_changelog against a local HTTPS server whose URL paths choose how it behaves. A
 * fixture points the command at that server through environment variables on each call. The tests
 * check that the release text comes back untouched, that bad version strings are refused before
 * any request, that each server failure has its own error text, and that a server whose
 * certificate is outside the given CA file counts as a failed connection.
 */
#include <gtest/gtest.h>

#include "app/harness.h"
#include "platform/local_https_server.h"

using namespace ombrisk;
using namespace ombrisk::testing;

namespace {

struct ChangelogTest : ::testing::Test {
  LocalHttpsServer server;
  Core core;

  Reply fetch(const std::string& base, const std::string& version,
              std::optional<std::string> ca_file) {
    // The 300 ms time limit keeps each failing request short.
    ScopedEnv env{{"OMBRISK_CHANGELOG_URL", base},
                  {"OMBRISK_CA_FILE", std::move(ca_file)},
                  {"OMBRISK_CHANGELOG_TIMEOUT_MS", "300"}};
    return core.call("fetch_changelog", {{"version", version}});
  }
  Reply fetch(const std::string& base, const std::string& version = "1.0.3") {
    return fetch(base, version, server.ca_file());
  }
};

}  // namespace

TEST_F(ChangelogTest, ReturnsTheReleaseTextUnchanged) {
  const std::string base = server.url("log");
  const Reply r = fetch(base);
  EXPECT_EQ(json_of(r), Json("\n\n# Changelog\n\n## 1.0.3 - 2026-12-10\n\n### Fixed\n"
                             "- Saving keeps the DPI.\n"))
      << "leading blank lines kept";
  const auto got = server.requests(base);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["method"], "GET");
  EXPECT_EQ(got[0]["path"],
            base.substr(base.find('/', 8)) + "/the-quorvane/ombrisk/-/raw/v1.0.3/CHANGELOG.md");
}

TEST_F(ChangelogTest, RefusesTextThatIsNotAVersionBeforeAnyRequest) {
  const std::string base = server.url("log");
  for (const char* v : {"1.0.3 beta", "", "../x", "1.0.3/", "1.0.3?x", "v1.0.3\n"}) {
    EXPECT_EQ(error_of(fetch(base, v)), "not a version number") << v;
  }
  // Every refused version was caught before reaching the server, so the server recorded nothing.
  EXPECT_TRUE(server.requests(base).empty());
  EXPECT_EQ(error_of(core.call("fetch_changelog", Json::object())),
            "invalid args `version` for command `fetch_changelog`: missing required key version");
}

TEST_F(ChangelogTest, EachFailureHasItsText) {
  struct Case {
    const char* kind;
    const char* text;  // the whole reply, or its beginning when it ends in ": "
  };
  const Case cases[] = {
      {"missing", "could not load the changelog (404 Not Found)"},
      {"odd", "could not load the changelog (599 <unknown status code>)"},
      {"signin", "the changelog was not returned"},
      {"big", "could not read the changelog: the reply is larger than 4194304 bytes"},
      {"stall", "could not load the changelog: "},
      {"close", "could not load the changelog: "},
      {"downgrade", "could not load the changelog: "},
  };
  for (const auto& c : cases) {
    const std::string text = error_of(fetch(server.url(c.kind)));
    const std::string want = c.text;
    // Transport failures end with a reason that varies, so only the prefix and a non-empty rest
    // are checked.
    if (want.ends_with(": ")) {
      EXPECT_TRUE(text.starts_with(want) && text.size() > want.size()) << c.kind << ": " << text;
    } else {
      EXPECT_EQ(text, want) << c.kind;
    }
  }
}

TEST_F(ChangelogTest, AServerOutsideTheTrustedCertificatesIsNoConnection) {
  // Without a CA file, the local server's certificate is not trusted.
  const std::string text = error_of(fetch(server.url("log"), "1.0.3", std::nullopt));
  EXPECT_TRUE(text.starts_with("could not load the changelog: ")) << text;
}
