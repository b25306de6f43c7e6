// The console's command interpreter (built-in, or the program COMSPEC names), the fatal
// error report, and the settings read from the environment.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "builtin_shell.h"
#include "console.h"

extern char** environ;

namespace console {
namespace {

// DOS's limit on a program's command tail, here "/C " and the command.
constexpr std::size_t kMaxTail = 124;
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
  // Waits until the child ends; `interrupted` runs whenever a signal breaks the wait.
  template <class F>
  void wait(F&& interrupted) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) interrupted();
    pid_ = -1;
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

}  // namespace

Settings Settings::from_environment() {
  Settings settings;
  if (const char* comspec = std::getenv("COMSPEC")) settings.comspec = comspec;
  return settings;
}

void Console::run_command(std::string_view command) {
  if (std::string_view("/C ").size() + command.size() > kMaxTail) {
    throw DosError(kIllegalFunctionCall, kStartNote);
  }
  if (settings_.comspec.empty()) {
    run_builtin_command(command, ansi_);
    ring_pending_bells();
    return;
  }

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) cannot_start(errno);
  Fd from_child(ends[0]);
  Fd to_child(ends[1]);
  Child child(start(settings_.comspec, std::string(command), to_child.get()));
  to_child.reset();  // the child holds the only writing end now, so its end is our EOF

  std::array<char, 4096> buffer;
  // The host's signal handlers restart an interrupted read, so the wait also watches the
  // host's attention descriptor: a signal that asks the run to end is acted on at once,
  // not when the interpreter finishes.
  for (;;) {
    pollfd fds[2] = {{from_child.get(), POLLIN, 0}, {host_.attention_fd(), POLLIN, 0}};
    const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    if (ready < 0 || (fds[1].revents & POLLIN)) {
      host_.poll(keyboard_);  // a signal may ask the run to end: RunEnded unwinds from here
      if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    }
    const ssize_t n = ::read(from_child.get(), buffer.data(), buffer.size());
    if (n > 0) {
      ansi_.write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      ring_pending_bells();
    } else if (n < 0 && errno == EINTR) {
      host_.poll(keyboard_);  // a signal may ask the run to end: RunEnded unwinds from here
    } else {
      break;  // end of output (or a broken pipe, which ends it too)
    }
  }
  child.wait([this] { host_.poll(keyboard_); });
}

void Console::fatal_report(const DosError& error) {
  print_line();
  print(error.message());
  print(" in ");
  print(error.where());
  print_line();
  print("Hit any key to return to system");
  wait_byte();
}

}  // namespace console
