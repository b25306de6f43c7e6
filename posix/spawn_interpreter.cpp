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
#include <string>
#include <utility>

#include "core/dos_error.h"

extern char** environ;

namespace console {
namespace {

constexpr const char* kStartNote = "start interpreter";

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

// The started interpreter. Invariant: while `pid_` is set the child has not been reaped; on
// unwinding (a RunEnded from a key poll, say) it is killed and reaped, so no run leaves a
// child behind.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap();
    }
  }
  pid_t pid() const { return pid_; }
  // Reaps the child if it has ended; true once it has (a stopped child has not ended).
  bool try_reap() {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) pid_ = -1;
    return pid_ < 0;
  }

 private:
  void reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  pid_t pid_;
};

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

// Starts `program` with "/C" and `command` as its only arguments: stdin from /dev/null,
// stdout and stderr into `output`. The child gets default signal dispositions (nothing this
// process ignores, such as SIGXFSZ or SIGPIPE, is handed on) and an empty signal mask.
pid_t start(const std::string& program, const std::string& command, int output) {
  SpawnSetup setup;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  int e = posix_spawnattr_setsigdefault(&setup.attr, &all);
  if (!e) e = posix_spawnattr_setsigmask(&setup.attr, &none);
  if (!e) {
    e = posix_spawnattr_setflags(
        &setup.attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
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
void drain(int fd, AnsiDriver& out, std::size_t limit) {
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return;
  std::array<char, 4096> buffer;
  while (limit > 0) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      out.write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      limit -= std::min(limit, static_cast<std::size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // empty (EAGAIN), at its end, or failed
    }
  }
}

}  // namespace

void SpawnInterpreter::run(const std::string& program, std::string_view command, AnsiDriver& out) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) cannot_start(errno);
  Fd from_child(ends[0]);
  Fd to_child(ends[1]);
  Child child(start(program, std::string(command), to_child.get()));
  to_child.reset();  // the child holds the only writing end now, so its end is our EOF
  // Readable when the child has ended, whether or not its output is still open. Without
  // pidfds (an old kernel) the wait looks for the end every 50 ms.
  Fd ended(pidfd_of(child.pid()));

  std::array<char, 4096> buffer;
  bool output_open = true;
  while (!child.try_reap()) {
    pollfd fds[3] = {{output_open ? from_child.get() : -1, POLLIN, 0},
                     {ended.get(), POLLIN, 0},
                     {attention_.fd, POLLIN, 0}};
    const int ready = ::poll(fds, 3, ended.get() >= 0 ? -1 : 50);
    if (ready < 0 && errno != EINTR) cannot_start(errno);
    // A signal arrived (the wait was interrupted, or the host's descriptor says so): the host
    // acts on it first; an ending one unwinds from here and the child is killed and reaped.
    if ((ready < 0 || (fds[2].revents & POLLIN)) && attention_.act) attention_.act();
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::read(from_child.get(), buffer.data(), buffer.size());
      if (n > 0) {
        out.write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      } else if (!(n < 0 && errno == EINTR)) {
        output_open = false;  // closed (or failed): only the child's end is awaited now
      }
    }
  }
  if (output_open) drain(from_child.get(), out, std::size_t{1} << 20);
}

}  // namespace console
