#include "spawn_interpreter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "core/dos_error.h"
#include "core/host.h"
#include "posix/signal_pipe.h"

extern char** environ;

namespace console::posix {
namespace {

constexpr const char* kStartNote = "start interpreter";

// The interpreter's output is read in pieces as large as a pipe holds by default, so that a
// flood of output takes one read a pipeful.
constexpr std::size_t kPiece = 64 * 1024;
using Piece = std::unique_ptr<char[]>;  // kPiece bytes, left uninitialised until read into

[[noreturn]] void cannot_start(int errno_value) {
  throw DosError(errno_value == ENOMEM ? "Out of memory" : kIllegalFunctionCall, kStartNote);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The started interpreter, in a process group of its own (its pid is the group's id), so
// that whatever it starts can be reached and ended with it. Invariant: while `pid_` is set
// the interpreter has not been reaped, which keeps the group's id from being taken by
// another; the group is ended before the interpreter is reaped, on every path (its own end,
// or unwinding), so no run leaves a process behind.
class Child {
 public:
  // The emergency exit (a second ending signal) kills the group too.
  explicit Child(pid_t pid) : pid_(pid) { SignalPipe::set_group(pid); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) end_group();
  }
  pid_t pid() const { return pid_; }
  // True once the interpreter has ended (a stopped one has not); the rest of its group is
  // ended then and the interpreter reaped.
  bool try_reap() {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno != ECHILD) return false;  // interrupted: looked at again
      SignalPipe::set_group(0);
      pid_ = -1;
      return true;
    }
    if (info.si_pid == 0) return false;
    end_group();
    return true;
  }
  // The keys' signals reach the program only, not this group: the program passes a stop on,
  // and the continuation.
  void stop() { ::kill(-pid_, SIGSTOP); }
  void resume() { ::kill(-pid_, SIGCONT); }
  // The signal that ends the program ends the group too: `sig` for the whole group, up to
  // `grace` for the interpreter to end on it (`ended_fd` readable then, or -1), then the end
  // of everything left. A second ending signal (`signal_fd` readable, the grace cut) ends
  // the grace at once.
  void pass_on(int sig, int ended_fd, int signal_fd, std::chrono::milliseconds grace) {
    SignalPipe::begin_grace();
    ::kill(-pid_, sig);
    ::kill(-pid_, SIGCONT);  // a stopped process takes the signal once it goes on
    const auto give_up = std::chrono::steady_clock::now() + grace;
    while (!SignalPipe::grace_cut()) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
          info.si_pid != 0) {
        break;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      // Without a pidfd the wait looks again every 10 ms. Another signal (a resize) leaves
      // the pipe readable: it is not watched after that.
      pollfd fds[2] = {{ended_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
      ::poll(fds, 2,
             static_cast<int>(ended_fd >= 0 ? left.count() : std::min<long>(left.count(), 10)));
      if (fds[1].revents != 0 && !SignalPipe::grace_cut()) signal_fd = -1;
    }
    SignalPipe::end_grace();
    end_group();
  }

 private:
  void end_group() {
    ::kill(-pid_, SIGKILL);
    SignalPipe::set_group(0);  // before the reap frees the group's id for another
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  pid_t pid_;
};

// SIGCHLD at its default action while an interpreter runs. Ignored, or with SA_NOCLDWAIT (a
// program inherits either from whoever started it), it would have the kernel reap the
// interpreter as it ends, before its group is ended: what it left running would live on.
class ChildrenWaited {
 public:
  ChildrenWaited() {
    if (::sigaction(SIGCHLD, nullptr, &before_) != 0) return;
    if (before_.sa_handler != SIG_IGN && !(before_.sa_flags & SA_NOCLDWAIT)) return;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    changed_ = ::sigaction(SIGCHLD, &dfl, nullptr) == 0;
  }
  ~ChildrenWaited() {
    if (changed_) ::sigaction(SIGCHLD, &before_, nullptr);
  }
  ChildrenWaited(const ChildrenWaited&) = delete;
  ChildrenWaited& operator=(const ChildrenWaited&) = delete;

 private:
  struct sigaction before_ {};
  bool changed_ = false;
};

// The signal an ended run passes on to the interpreter's group: the one that ended it (status
// 128 + n), or SIGHUP for a user who is gone otherwise.
int signal_passed_on(int status) {
  const int sig = status - 128;
  return sig == SIGINT || sig == SIGQUIT || sig == SIGTERM ? sig : SIGHUP;
}

// How long the interpreter has to end on that signal before its group is killed.
constexpr std::chrono::milliseconds kGrace{200};

// The spawn attributes and file actions for one start, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    if (const int e = posix_spawnattr_init(&attr)) cannot_start(e);
    if (const int e = posix_spawn_file_actions_init(&actions)) {
      posix_spawnattr_destroy(&attr);
      cannot_start(e);
    }
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Starts `program` with "/C" and `command` as its only arguments, in a process group of its
// own: stdin from /dev/null, stdout and stderr into `output`. The child gets default signal
// dispositions (nothing this process ignores, such as SIGXFSZ or SIGPIPE, is handed on) and
// an empty signal mask.
pid_t start(const std::string& program, const std::string& command, int output) {
  SpawnSetup setup;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // What was ignored when the program started (nohup) stays ignored for the child too.
  const sigset_t kept = SignalPipe::kept_ignored();
  for (const int sig : {SIGHUP, SIGINT, SIGQUIT}) {
    if (sigismember(&kept, sig)) sigdelset(&all, sig);
  }
  int e = posix_spawnattr_setsigdefault(&setup.attr, &all);
  if (!e) e = posix_spawnattr_setsigmask(&setup.attr, &none);
  if (!e) e = posix_spawnattr_setpgroup(&setup.attr, 0);
  if (!e) {
    e = posix_spawnattr_setflags(
        &setup.attr,
        static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));
  }
  if (!e) e = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (!e) e = posix_spawn_file_actions_adddup2(&setup.actions, output, 1);
  if (!e) e = posix_spawn_file_actions_adddup2(&setup.actions, output, 2);
  if (e) cannot_start(e);

  std::string switch_c = "/C";
  std::string program_arg = program;
  std::string command_arg = command;
  std::array<char*, 4> argv = {program_arg.data(), switch_c.data(), command_arg.data(), nullptr};
  pid_t pid = -1;
  // glibc reports a failing exec (ENOENT, EACCES, ENOEXEC) through the result as well.
  if ((e = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ))) {
    cannot_start(e);
  }
  return pid;
}

// A descriptor readable once `pid` has ended, or -1. (glibc's own wrapper is declared
// without C linkage in some releases, so the call is made directly.)
int pidfd_of(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Shows what the pipe holds now without waiting for more: the output a process left behind
// may write after the interpreter has ended is not waited for (at most `limit` bytes).
void drain(int fd, char* buffer, AnsiDriver& out, std::size_t limit) {
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return;
  while (limit > 0) {
    const ssize_t n = ::read(fd, buffer, kPiece);
    if (n > 0) {
      out.write(std::string_view(buffer, static_cast<std::size_t>(n)));
      limit -= std::min(limit, static_cast<std::size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // empty (EAGAIN), at its end, or failed
    }
  }
}

}  // namespace

void SpawnInterpreter::run(const std::string& program, std::string_view command, AnsiDriver& out,
                           const ShowOutput& show) {
  const ChildrenWaited waited;  // the first made, the last undone: after the child is reaped
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) cannot_start(errno);
  Fd from_child(ends[0]);
  Fd to_child(ends[1]);
  Child child(start(program, std::string(command), to_child.get()));
  to_child.reset();  // the child holds the only writing end now, so its end is our EOF
  // Readable when the child has ended, whether or not its output is still open. Without
  // pidfds (an old kernel) the wait looks for the end every 50 ms.
  Fd ended_fd(pidfd_of(child.pid()));

  const Piece buffer = std::make_unique_for_overwrite<char[]>(kPiece);
  bool output_open = true;
  // Output written through `out` and not shown yet, since when; when the last frame was shown.
  using Clock = std::chrono::steady_clock;
  // The page as the program left it counts as unshown, as if a frame had just gone: it is
  // shown with the first output that comes within a frame's time (a clear and the art
  // after it go as one frame), or alone after it.
  bool unshown = true;
  Clock::time_point unshown_since = Clock::now(), shown_at = unshown_since;
  const auto show_unshown = [&] {
    unshown = false;
    shown_at = Clock::now();
    if (show) show();
  };
  while (!child.try_reap()) {
    pollfd fds[3] = {{output_open ? from_child.get() : -1, POLLIN, 0},
                     {ended_fd.get(), POLLIN, 0},
                     {attention_.fd, POLLIN, 0}};
    // Unshown output waits for the pipe to drain, but no longer than the next frame is due.
    int timeout = ended_fd.get() >= 0 ? -1 : 50;
    if (unshown) {
      const auto due =
          std::chrono::ceil<std::chrono::milliseconds>(shown_at + kShowEvery - Clock::now());
      const int left = static_cast<int>(std::max<std::chrono::milliseconds::rep>(due.count(), 0));
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    const int ready = ::poll(fds, 3, timeout);
    if (ready < 0 && errno != EINTR) cannot_start(errno);
    if (ready == 0 && unshown && Clock::now() >= shown_at + kShowEvery) show_unshown();
    // A signal arrived (the wait was interrupted, or the host's descriptor says so): the host
    // acts on it first, with the interpreter's group stopped, so that a suspension stops it
    // with the program; an ending one unwinds from here and is passed on to the group.
    if ((ready < 0 || (fds[2].revents & POLLIN)) && attention_.act) {
      child.stop();
      try {
        attention_.act();
      } catch (const RunEnded& ended) {
        child.pass_on(signal_passed_on(ended.status()), ended_fd.get(), attention_.fd, kGrace);
        throw;
      }
      child.resume();
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::read(from_child.get(), buffer.get(), kPiece);
      if (n > 0) {
        out.write(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
        if (!unshown) unshown_since = Clock::now();
        unshown = true;
        // Flowing without a pause for a frame's time: a frame all the same.
        if (Clock::now() >= std::max(shown_at, unshown_since) + kShowEvery) show_unshown();
      } else if (!(n < 0 && errno == EINTR)) {
        output_open = false;  // closed (or failed): only the child's end is awaited now
      }
    }
  }
  if (output_open) drain(from_child.get(), buffer.get(), out, std::size_t{1} << 20);
}

}  // namespace console::posix
