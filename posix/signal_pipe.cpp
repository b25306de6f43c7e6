#include "signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <stdexcept>

namespace console::posix {
namespace {

constexpr int kCaught[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ};

// Written by the handler, taken by take() with atomic exchanges (lock-free, so safe in a
// handler), which needs no system call when nothing has arrived. Signal dispositions are
// process-wide, so this state is too; SignalPipe is its only owner.
static_assert(std::atomic<int>::is_always_lock_free);
int g_pipe[2] = {-1, -1};
std::atomic<int> g_arrived{0};        // set (before the wake-up byte) by every caught signal
std::atomic<int> g_ending{0};         // first ending signal not yet taken
volatile sig_atomic_t g_endings = 0;  // ending signals seen while the pipe exists
std::atomic<int> g_suspend{0}, g_resumed{0}, g_resized{0};
// The emergency restore: the terminal's saved modes, set before g_tty_fd is.
termios g_saved{};
volatile sig_atomic_t g_tty_fd = -1, g_out_fd = -1;
volatile sig_atomic_t g_group = 0, g_grace = 0, g_grace_cut = 0;
sigset_t g_kept_ignored{};  // set before the handlers are installed
struct sigaction g_old_caught[std::size(kCaught)];
struct sigaction g_old_ignored[std::size(kIgnored)];

bool is_ending(int sig) {
  return sig == SIGINT || sig == SIGQUIT || sig == SIGTERM || sig == SIGHUP;
}

// Whether nohup's (or a background job's) ignoring of `sig` is kept.
bool keeps_ignored(int sig) {
  return (sig == SIGHUP || sig == SIGINT || sig == SIGQUIT) && sigismember(&g_kept_ignored, sig);
}

// Writes what fits now and drops the rest: a stopped or full output must not keep the
// emergency exit waiting. The description's flags are put back, as others share it.
void write_now(int fd, const char* bytes, std::size_t size) {
  const int flags = fcntl(fd, F_GETFL);
  const bool toggle = flags >= 0 && (flags & O_NONBLOCK) == 0;
  if (toggle) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  [[maybe_unused]] ssize_t n = write(fd, bytes, size);
  if (toggle) fcntl(fd, F_SETFL, flags);
}

// Everything here is async-signal-safe: kill, tcsetattr (TCSANOW: it never waits for a
// stopped output to drain), fcntl, write, and die_of's calls.
void emergency_exit(int sig) {
  if (g_group > 0) kill(-static_cast<pid_t>(g_group), SIGKILL);
  if (g_tty_fd >= 0) tcsetattr(g_tty_fd, TCSANOW, &g_saved);
  if (g_out_fd >= 0) {
    // SGR 0 (default colours), DECTCEM on (cursor visible), DECSCUSR 0 (default shape).
    static constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[0 q";
    write_now(g_out_fd, kLeave, sizeof kLeave - 1);
  }
  die_of(sig);
}

void on_signal(int sig) {
  const int saved_errno = errno;
  if (is_ending(sig)) {
    // A repeated SIGHUP is no request: a closing terminal's shell relays one and the kernel
    // sends another as that shell exits.
    // While an interpreter runs, the run is about to pass the first one on (it acts on it
    // at once): the second cuts the grace it gives short instead, so that the run still
    // cleans up; a third is the way out now.
    if (g_endings > 0 && sig != SIGHUP) {
      if (g_grace == 0 && (g_group == 0 || g_endings > 1)) emergency_exit(sig);
      g_grace_cut = 1;
    }
    g_endings = g_endings + 1;
    int none = 0;
    g_ending.compare_exchange_strong(none, sig);
  } else if (sig == SIGTSTP) {
    g_suspend = 1;
  } else if (sig == SIGCONT) {
    g_resumed = 1;
  } else if (sig == SIGWINCH) {
    g_resized = 1;
  }
  g_arrived = 1;
  const char byte = 1;  // a wake-up only: the flags carry what happened
  [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
  errno = saved_errno;
}

struct sigaction handler_action() {
  struct sigaction act {};
  act.sa_handler = on_signal;
  // No SA_RESTART: a blocking call returns EINTR, so that whatever waits acts on the signal
  // at once; every wait of the console and the DOS services goes on after EINTR itself.
  act.sa_flags = 0;
  sigemptyset(&act.sa_mask);
  for (int sig : kCaught) sigaddset(&act.sa_mask, sig);  // handlers never nest
  return act;
}

void clear_flags() {
  g_arrived = 0;
  g_ending = 0;
  g_suspend = 0;
  g_resumed = 0;
  g_resized = 0;
}

}  // namespace

void die_of(int sig) {
  // No core: this process's soft limit to 0 (getrlimit and setrlimit are plain system
  // calls, as safe in a handler as the rest).
  rlimit core{};
  if (getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t just{};
  sigemptyset(&just);
  sigaddset(&just, sig);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(sig);
}

SignalPipe::SignalPipe() {
  if (g_pipe[0] != -1) throw std::logic_error("a SignalPipe exists already");
  if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    throw std::runtime_error("cannot create the signal pipe");
  }
  clear_flags();
  g_endings = 0;
  g_tty_fd = -1;
  g_out_fd = -1;
  g_grace = 0;
  g_grace_cut = 0;
  sigemptyset(&g_kept_ignored);
  const struct sigaction act = handler_action();
  for (std::size_t i = 0; i < std::size(kCaught); ++i) {
    sigaction(kCaught[i], nullptr, &g_old_caught[i]);
    if (g_old_caught[i].sa_handler == SIG_IGN) sigaddset(&g_kept_ignored, kCaught[i]);
    if (!keeps_ignored(kCaught[i])) sigaction(kCaught[i], &act, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (std::size_t i = 0; i < std::size(kIgnored); ++i) {
    sigaction(kIgnored[i], &ignore, &g_old_ignored[i]);
  }
}

SignalPipe::~SignalPipe() {
  for (std::size_t i = 0; i < std::size(kCaught); ++i)
    sigaction(kCaught[i], &g_old_caught[i], nullptr);
  for (std::size_t i = 0; i < std::size(kIgnored); ++i) {
    sigaction(kIgnored[i], &g_old_ignored[i], nullptr);
  }
  g_tty_fd = -1;
  g_out_fd = -1;
  sigemptyset(&g_kept_ignored);
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

int SignalPipe::fd() const { return g_pipe[0]; }

SignalPipe::Arrived SignalPipe::take() {
  Arrived a;
  if (g_arrived.exchange(0) == 0) return a;  // the common case: no system call at all
  // The pipe is emptied before the flags are taken: a signal that comes in between leaves
  // its flag and its byte, so the next wait wakes for it (at worst once for nothing).
  char buf[64];
  while (read(g_pipe[0], buf, sizeof buf) == static_cast<ssize_t>(sizeof buf)) {
  }
  a.ending = g_ending.exchange(0);
  a.suspend = g_suspend.exchange(0) != 0;
  a.resumed = g_resumed.exchange(0) != 0;
  a.resized = g_resized.exchange(0) != 0;
  return a;
}

bool SignalPipe::ending_pending() { return g_ending.load() != 0; }

void SignalPipe::set_terminal(int tty_fd, const termios& saved, int out_fd) {
  g_tty_fd = -1;
  g_saved = saved;
  g_out_fd = out_fd;
  g_tty_fd = tty_fd;
}

void SignalPipe::clear_terminal() { g_tty_fd = -1; }

void SignalPipe::set_group(pid_t group) { g_group = group; }

void SignalPipe::begin_grace() { g_grace = 1; }

void SignalPipe::end_grace() { g_grace = 0; }

bool SignalPipe::grace_cut() { return g_grace_cut != 0; }

sigset_t SignalPipe::kept_ignored() {
  sigset_t kept;
  sigemptyset(&kept);
  for (const int sig : {SIGHUP, SIGINT, SIGQUIT}) {
    if (keeps_ignored(sig)) sigaddset(&kept, sig);
  }
  return kept;
}

void SignalPipe::stop_self() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &dfl, nullptr);
  raise(SIGTSTP);  // the process stops here until SIGCONT
  const struct sigaction act = handler_action();
  sigaction(SIGTSTP, &act, nullptr);
}

}  // namespace console::posix
