// Permission cases for a test run as root (as CI runs them), who may write anything: the case
// runs in a forked child that has become the user `nobody`, for whom permissions hold.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace vrx_testing {

// The user the permission cases run as when the test runs as root; null when there is none.
inline const passwd* unprivileged_user() { return ::getpwnam("nobody"); }

// Makes the calling process that user when it runs as root. True when it is not root (any
// more).
inline bool without_root() {
  if (::geteuid() != 0) return true;
  const passwd* user = unprivileged_user();
  return user != nullptr && ::setgroups(0, nullptr) == 0 && ::setgid(user->pw_gid) == 0 &&
         ::setuid(user->pw_uid) == 0 && ::geteuid() != 0;
}

// What `action` returns, run in a forked child (so that what it changes of the process, a
// resource limit, its user, stays there); "killed by signal N" when the child died. A child
// still at work after ten seconds (an open that blocks, say) is ended by SIGALRM.
inline std::string in_child(const std::function<std::string()>& action) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::close(ends[0]);
    ::alarm(10);
    const std::string result = action();
    const ssize_t written = ::write(ends[1], result.data(), result.size());
    ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  ::close(ends[1]);
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    result.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return result;
}

// in_child() without root; "still root" when the child could not give it up. The child's
// working directory is the caller's: the user must be able to enter it.
inline std::string in_child_without_root(const std::function<std::string()>& action) {
  return in_child([&] { return without_root() ? action() : std::string("still root"); });
}

}  // namespace vrx_testing
