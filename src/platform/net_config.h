#pragma once
// Where the program's network calls go, and how long they may take. Compiled-in values, each
// overridable through the environment (for a staging service, a private CA, or a local server):
//   OMBRISK_CHANGELOG_URL         base address of the code host holding the change logs
//   OMBRISK_SUPPORT_URL           base address of the product web site (contact endpoint)
//   OMBRISK_SUPPORT_EMAIL         the address named in support failure messages
//   OMBRISK_CA_FILE               a PEM file of trusted certificates, in place of the system store
//   OMBRISK_CHANGELOG_TIMEOUT_MS  whole-exchange limit of a change-log fetch
//   OMBRISK_SUPPORT_TIMEOUT_MS    whole-exchange limit of a support message
#include <chrono>
#include <string>

namespace ombrisk {

struct NetConfig {
  std::string changelog_url = "https://gitlab.com";
  std::string support_url = "https://ombrisk.app";
  std::string support_email = "support@ombrisk.app";
  std::string ca_file;  // empty: the system's store
  std::chrono::milliseconds changelog_time_limit{15000};
  std::chrono::milliseconds support_time_limit{60000};
};

// The compiled-in values with the environment's overrides applied; read afresh on each call.
// Blank overrides and limits that are not positive whole numbers are ignored.
NetConfig net_config();

}  // namespace ombrisk
