// One instance per user: the second launch hands over its arguments and working directory to
// the first, over a real Unix socket in the test's own runtime folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>

#include "shell/single_instance.hpp"

namespace cvl::shell {
namespace {

// Handovers may arrive on another thread than the waiting test, so the list is guarded by the
// mutex. The wait tests the count itself: an arrival before the wait is not missed, a spurious
// wake-up does not end it, and false means that time ran out.
struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Handover> got;
  bool wait_for(std::size_t n, int ms) {
    std::unique_lock l(mu);
    return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return got.size() >= n; });
  }
  // The function keeps a pointer to this Inbox, so the Inbox must outlive the instance that uses
  // it. The tests declare it first, so it is destroyed last.
  std::function<void(Handover)> sink() {
    return [this](Handover h) {
      std::lock_guard l(mu);
      got.push_back(std::move(h));
      cv.notify_all();
    };
  }
};

// The name keeps tests of one process apart and the process id keeps simultaneous runs apart, so
// none meets another's lock or socket.
std::string unique_id(const char* what) {
  return std::string("com.corvalinth.test.") + what + "." + std::to_string(::getpid());
}

TEST(SingleInstance, SecondLaunchHandsOverAndFirstHearsIt) {
  Inbox inbox;
  std::string id = unique_id("handover");
  SingleInstance first(id, inbox.sink());
  auto a = first.acquire({{"/bin/corvalinth"}, "/"});
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(*a, SingleInstance::Outcome::Primary);

  SingleInstance second(id, nullptr);
  // The accented name checks that arguments outside ASCII arrive unchanged.
  auto b = second.acquire({{"/bin/corvalinth", "--autostart", "ñandú.png"}, "/tmp/x"});
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*b, SingleInstance::Outcome::HandedOver);
  // HandedOver does not by itself say that the sink has run, so the test waits before it reads
  // got[0].
  ASSERT_TRUE(inbox.wait_for(1, 5000));
  EXPECT_EQ(inbox.got[0].args, (std::vector<std::string>{"/bin/corvalinth", "--autostart", "ñandú.png"}));
  EXPECT_EQ(inbox.got[0].cwd, "/tmp/x");

  // The folder is private to the user.
  auto dir = SingleInstance::folder(id);
  ASSERT_TRUE(dir);
  struct stat st{};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SingleInstance, ReleasedMarkLetsTheNextProcessBecomeTheRunningInstance) {
  Inbox inbox;
  std::string id = unique_id("release");
  SingleInstance first(id, inbox.sink());
  ASSERT_EQ(*first.acquire({{"a"}, "/"}), SingleInstance::Outcome::Primary);
  // The first object still exists here, so the mark must be given up by release() and not by the
  // destructor. Both instances share the inbox, which stays empty because nothing was handed over.
  first.release();
  SingleInstance next(id, inbox.sink());
  auto r = next.acquire({{"a"}, "/"});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, SingleInstance::Outcome::Primary);
  EXPECT_TRUE(inbox.got.empty());
}

TEST(SingleInstance, RunningInstanceStillStartingIsLookedForAboutASecond) {
  // The mark is held but the channel is not open: a later launch gives up and is not reached.
  std::string id = unique_id("starting");
  auto dir = SingleInstance::folder(id);
  ASSERT_TRUE(dir);
  int fd = ::open((*dir / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // A flock lock belongs to the open file description, so a separate open of the same file finds
  // it taken even within one process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  SingleInstance late(id, nullptr);
  auto t0 = std::chrono::steady_clock::now();
  // The limit is 300 ms; the check below accepts 250 to leave room for timing, yet still shows
  // that the call kept trying. Giving up is an outcome, not an error.
  auto r = late.acquire({{"a"}, "/"}, 300);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, SingleInstance::Outcome::NotReached);
  EXPECT_GE(ms, 250);
  ::close(fd);
}

TEST(SingleInstance, AnotherUsersProcessIsNeverHeard) {
  // Only root can switch the child to another user's id.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Inbox inbox;
  std::string id = unique_id("peer");
  SingleInstance first(id, inbox.sink());
  ASSERT_EQ(*first.acquire({{"a"}, "/"}), SingleInstance::Outcome::Primary);
  auto sock = *SingleInstance::folder(id) / "instance.sock";
  // Even with the folder and socket opened to everyone, the peer check refuses the stranger.
  auto runtime = sock.parent_path().parent_path();
  // Keeps the mode of the folder above the runtime folder, which is restored at the end.
  struct stat home_st{};
  ::stat(runtime.parent_path().c_str(), &home_st);
  ::chmod(runtime.parent_path().c_str(), 0755);
  ::chmod(runtime.c_str(), 0755);
  ::chmod(sock.parent_path().c_str(), 0777);
  ::chmod(sock.c_str(), 0777);
  // The child reports by exit code: 3 if it could not change user, 4 if it could not connect, 1 if
  // it got an answer, 0 if it got none. It leaves with _exit so that the parent's objects and the
  // test framework are not torn down twice.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first: once the user id is given up, the process may no longer change its
    // group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed, and one byte is left out of the copy, so the path stays terminated.
    std::strncpy(addr.sun_path, sock.c_str(), sizeof(addr.sun_path) - 1);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) ::_exit(4);
    std::string msg = encode_handover({{"stranger"}, "/"});
    (void)!::send(s, msg.data(), msg.size(), MSG_NOSIGNAL);
    char ack;
    // A closed or failed connection gives 0 or -1; only a byte actually read counts as an answer.
    ssize_t n = ::read(s, &ack, 1);
    ::_exit(n == 1 ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the stranger got an answer";
  // Here the wait is meant to run out: nothing may arrive within 300 ms.
  EXPECT_FALSE(inbox.wait_for(1, 300));
  ::chmod(sock.parent_path().c_str(), 0700);
  ::chmod(runtime.c_str(), 0700);
  ::chmod(runtime.parent_path().c_str(), home_st.st_mode & 07777);
}

}  // namespace
}  // namespace cvl::shell
