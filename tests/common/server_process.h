/*
 * run_program runs the binary named by OMBRISK_BINARY with the given arguments, feeding it input
 * from an in-memory file and collecting standard output and error in two more, then waits for it
 * to exit. Because memory files don't fill up the way pipes do, the child never blocks, and the
 * parent reads everything after the exit.
 */
#pragma once
// Runs the built program with given arguments and standard input, collecting what it writes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

// Passed to posix_spawn, so the child inherits this process's environment, including variables set
// with setenv.
extern char** environ;

namespace ombrisk::test {

struct ProcessRun {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

inline int memory_file(std::string_view bytes) {
  // MFD_CLOEXEC keeps the descriptor out of the child except through the dup2 onto 0, 1 and 2,
  // since the copies do not carry the flag.
  const int fd = memfd_create("ombrisk-test", MFD_CLOEXEC);
  if (fd >= 0 && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    (void)n;
  }
  // Rewound so the child reads its input from the start.
  if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Rewinds first, because the child left the shared offset at the end of what it wrote.
inline std::string read_all(int fd) {
  std::string out;
  ::lseek(fd, 0, SEEK_SET);
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// Starts the program; its input, output and error are in-memory files, so nothing blocks.
inline pid_t spawn_program(const std::vector<std::string>& args, int in, int out, int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  std::vector<std::string> all{OMBRISK_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, OMBRISK_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline int wait_exit(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  // A child killed by a signal gives -1, like a failed spawn.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline ProcessRun run_program(const std::vector<std::string>& args, std::string_view input) {
  const int in = memory_file(input), out = memory_file(""), err = memory_file("");
  ProcessRun run;
  run.status = wait_exit(spawn_program(args, in, out, err));
  run.out = read_all(out);
  run.err = read_all(err);
  ::close(in), ::close(out), ::close(err);
  return run;
}

}  // namespace ombrisk::test
