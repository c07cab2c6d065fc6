/*
 * Builds the argument and environment arrays for a child process, starts it with its output sent
 * to two files, blocks until it ends and reads the files back. There is no time limit, so a
 * program that hangs also hangs the test.
 */
#include "support/run_program.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string_view>

#include "support/temp_dir.hpp"

extern char** environ;

namespace cvl::test {

ProcessResult run_program(const std::string& exe, std::vector<std::string> args,
                          const std::string& display, const std::filesystem::path& cwd) {
  // By convention the first argument is the program itself.
  args.insert(args.begin(), exe);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    // Both variables are dropped, so an empty `display` really leaves the child without one.
    if (!v.starts_with("DISPLAY=") && !v.starts_with("WAYLAND_DISPLAY=")) env_store.emplace_back(v);
  }
  if (!display.empty()) env_store.push_back("DISPLAY=" + display);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string out_path = (cwd / "stdout").string(), err_path = (cwd / "stderr").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Actions run in the order added: the output files are opened before the directory changes, so a
  // relative `cwd` gives the same paths here and in the reads below.
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = -1;
  ProcessResult r;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    // Marks the test failed without stopping it; the caller gets code -1 and empty output.
    ADD_FAILURE() << "cannot start " << exe;
    return r;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

}  // namespace cvl::test
