/*
 * Runs a dbus-daemon as a child process and learns where it listens by reading the address back
 * through a pipe. start() writes the configuration, forks, and waits for one full line from the
 * daemon before it hands the object out. The object owns the child from the fork on, and its
 * destructor terminates the process and waits for it to end.
 */
#include "private_bus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace cvl::test {

Result<std::unique_ptr<PrivateBus>> PrivateBus::start() {
  std::unique_ptr<PrivateBus> bus(new PrivateBus());
  const auto config = bus->dir_ / "bus.conf";
  write_file(config,
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n"
             "  <type>session</type>\n"
             "  <listen>unix:dir=" + bus->dir_.path().string() + "</listen>\n"
             "  <auth>EXTERNAL</auth>\n"
             "  <policy context=\"default\">\n"
             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
             "    <allow eavesdrop=\"true\"/>\n"
             "    <allow own=\"*\"/>\n"
             "  </policy>\n"
             "</busconfig>\n");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  const pid_t pid = ::fork();
  if (pid < 0) return fail(os_error_text(errno));
  if (pid == 0) {
    ::close(fds[0]);
    // The bus ends with the test program, even when that is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The address goes to fd 3 of the daemon.
    if (::dup2(fds[1], 3) < 0) ::_exit(127);
    const std::string conf = "--config-file=" + config.string();
    ::execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nosyslog", conf.c_str(), "--print-address=3",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // Stored before the wait, so a failure return further down destroys bus and thereby stops the
  // child.
  bus->pid_ = pid;
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (text.find('\n') == std::string::npos) {
    // Recomputed every round, so an address arriving in pieces shares one limit: after 3 s, poll
    // gets about 17000 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[512];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    // Zero is end of file. The parent has closed its own write end, so a daemon that exits early
    // ends the wait at once.
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  const auto nl = text.find('\n');
  if (nl == std::string::npos) return fail("dbus-daemon did not print its address");
  bus->address_ = text.substr(0, nl);
  return bus;
}

PrivateBus::~PrivateBus() {
  // pid_ is still -1 if no child was forked, and kill(-1) would signal every process this user may
  // signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

}  // namespace cvl::test
