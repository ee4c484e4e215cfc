/*
 * Builds the network settings by starting from NetConfig's compiled-in values and overwriting each
 * field whose environment variable holds a usable value. Both base addresses then lose any
 * trailing slashes, whether they came from the defaults or from an override. Nothing is cached, so
 * each call sees the environment as it is at that moment.
 */
#include "platform/net_config.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace ombrisk {
namespace {

void override_text(const char* name, std::string& value) {
  const char* v = std::getenv(name);
  if (v && *v) value = v;
}

void override_limit(const char* name, std::chrono::milliseconds& value) {
  const char* v = std::getenv(name);
  if (!v) return;
  const std::string_view text(v);
  long long ms = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // The whole text must parse as a decimal count above zero. "1500" sets 1.5 seconds, while
  // "1500ms", "-5", "0" or an empty value keep the default.
  if (ec == std::errc() && end == text.data() + text.size() && ms > 0)
    value = std::chrono::milliseconds(ms);
}

// A base address ends without a slash, so paths join with one.
void trim_slash(std::string& url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
}

}  // namespace

NetConfig net_config() {
  NetConfig c;
  override_text("OMBRISK_CHANGELOG_URL", c.changelog_url);
  override_text("OMBRISK_SUPPORT_URL", c.support_url);
  override_text("OMBRISK_SUPPORT_EMAIL", c.support_email);
  override_text("OMBRISK_CA_FILE", c.ca_file);
  override_limit("OMBRISK_CHANGELOG_TIMEOUT_MS", c.changelog_time_limit);
  override_limit("OMBRISK_SUPPORT_TIMEOUT_MS", c.support_time_limit);
  trim_slash(c.changelog_url);
  trim_slash(c.support_url);
  return c;
}

}  // namespace ombrisk
