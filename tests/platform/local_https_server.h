#pragma once
// A local HTTPS server (https_server.py) with a certificate made for this run, trusted only by
// the clients that are given its CA file; and a scoped environment override to point the
// program's configuration at it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// posix_spawnp takes the environment explicitly; passing environ gives the child the test's
// current environment.
extern char** environ;

namespace ombrisk::testing {

class LocalHttpsServer {
 public:
  LocalHttpsServer() {
    // The pid plus a process-wide counter keeps folders of servers in one or several test
    // processes apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("ombrisk-https-" + std::to_string(::getpid()) + "-" + std::to_string(++counter()));
    std::filesystem::create_directories(dir_);
    const std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
    const std::string make_cert =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    // On failure pid_ stays -1 and port_ 0, so no child is killed later and url() yields port 0.
    if (std::system(make_cert.c_str()) != 0) {
      ADD_FAILURE() << "openssl could not make a certificate";
      return;
    }
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the read end is closed in the child.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args{"python3", OMBRISK_TEST_DATA "/../platform/https_server.py", cert,
                                  key, log_file().string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Reads byte by byte up to the first newline, blocking until the server prints its port or
    // closes stdout; atoi turns a non-number into 0.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    if (pid_ < 0 || port_ <= 0) ADD_FAILURE() << "the local HTTPS server did not start";
  }

  ~LocalHttpsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  LocalHttpsServer(const LocalHttpsServer&) = delete;
  LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

  // The base address of one behaviour, with a tag that keeps this call's requests apart.
  std::string url(const std::string& kind) {
    // The tag grows per call: url("hop") twice gives "/hop.1" then "/hop.2", so requests() keeps
    // each call's traffic apart.
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + kind + "." + std::to_string(++tag_);
  }
  std::string ca_file() const { return (dir_ / "cert.pem").string(); }

  // The requests whose path begins with this base address's path, in arrival order.
  std::vector<nlohmann::json> requests(const std::string& base_url) const {
    const auto path = base_url.substr(base_url.find('/', std::string("https://").size()));
    std::vector<nlohmann::json> out;
    std::ifstream in(log_file());
    for (std::string line; std::getline(in, line);) {
      auto entry = nlohmann::json::parse(line);
      const auto p = entry["path"].get<std::string>();
      // Matches the path itself or anything below it, so "/hop.1" takes "/hop.1/x" but not
      // "/hop.10".
      if (p == path || p.starts_with(path + "/")) out.push_back(std::move(entry));
    }
    return out;
  }

 private:
  // One function-local static shared by all instances in the process.
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path log_file() const { return dir_ / "requests.jsonl"; }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int tag_ = 0;
};

// Sets environment variables for a scope; a missing value unsets one.
class ScopedEnv {
 public:
  // Each old value is saved before it is changed; the names are kept as pointers, so they must
  // outlive this object.
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace ombrisk::testing
