#include "posix/session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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

}  // namespace
}  // namespace console::posix
