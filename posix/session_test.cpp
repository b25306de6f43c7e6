#include "posix/session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "posix/signal_pipe.h"
#include "tests/scratch_dir.h"

namespace console::posix {
namespace {

// Runs `die` in a child whose core file limit is as high as it may go, in a directory of its
// own; the child's wait status, and whether it left a core file there.
struct Death {
  int status = 0;
  bool core_file = false;
};
Death die_in_child(const std::function<void()>& die) {
  const vrx_testing::ScratchDir dir("vrx-death");
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_CORE, &limit);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    die();
    ::_exit(121);  // still alive
  }
  Death d;
  ::waitpid(pid, &d.status, 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with("core")) d.core_file = true;
  }
  return d;
}

// A run that ended by Ctrl+\ (SIGQUIT) has put everything back: the death by that signal
// afterwards is no crash, so it leaves no core file in the user's directory and no crash
// report, whichever way the process dies of it.
TEST(EndingSignal, ADeathBySigquitAfterTheRunDumpsNoCore) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &limit), 0);
  if (limit.rlim_max == 0) GTEST_SKIP() << "core files are not allowed here at all";
  const struct {
    const char* what;
    std::function<void()> die;
  } kWays[] = {
      {"the run's end",
       [] {
         finish({128 + SIGQUIT, SIGQUIT});
       }},
      {"a second signal before the end",
       [] {
         SignalPipe signals;
         ::raise(SIGQUIT);
         ::raise(SIGQUIT);
       }},
  };
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.what);
    const Death d = die_in_child(way.die);
    ASSERT_TRUE(WIFSIGNALED(d.status)) << "status " << d.status;
    EXPECT_EQ(WTERMSIG(d.status), SIGQUIT);
    EXPECT_FALSE(WCOREDUMP(d.status));
    EXPECT_FALSE(d.core_file);
  }
}

// The emergency way out (a second ending signal; with an interpreter's group registered, a
// third: the second only cuts its grace short) ends the interpreter's process group too:
// nothing it started lives on after the program.
TEST(EndingSignal, TheEmergencyExitEndsTheRegisteredGroup) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    SignalPipe signals;
    const pid_t member = ::fork();
    if (member == 0) {
      ::setpgid(0, 0);
      for (;;) ::pause();
    }
    ::setpgid(member, member);  // in both, so that the group exists whichever runs first
    [[maybe_unused]] const ssize_t n = ::write(report[1], &member, sizeof member);
    SignalPipe::set_group(member);
    ::raise(SIGTERM);
    ::raise(SIGTERM);
    if (!SignalPipe::grace_cut()) ::_exit(122);  // the second did not cut the grace short
    ::raise(SIGTERM);
    ::_exit(121);  // still alive
  }
  ::close(report[1]);
  pid_t member = 0;
  ASSERT_EQ(::read(report[0], &member, sizeof member), static_cast<ssize_t>(sizeof member));
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // The member, orphaned now, is gone or a zombie its new parent has yet to reap.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < give_up) {
    std::ifstream stat_in("/proc/" + std::to_string(member) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(stat_in), {}};
    ended = stat.empty() || stat.find(") Z ") != std::string::npos;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) ::kill(member, SIGKILL);
  EXPECT_TRUE(ended) << "the group's member lives on";
}

}  // namespace
}  // namespace console::posix
