/*
 * Starts a program on the slave side of a new pseudo-terminal and collects, through the master
 * side, what it writes, with the time of each read. All reading goes through one function, which
 * appends to the recorded output, stamps the time and calls the observer; the waits for quiet, for
 * a span, for a frame and for the exit are loops around it with different deadlines. Once the
 * terminal has closed, that function only sleeps, so such loops keep their timing without
 * spinning. The process figures come from /proc and have to be taken while the program still runs.
 */
#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {
namespace {

constexpr std::string_view kFrameBegin = "\x1b[?2026h";  // synchronized output: hold it
constexpr std::string_view kFrameEnd = "\x1b[?2026l";    // synchronized output: show it

// Rounds up, so that a remainder of 0.3 ms becomes a 1 ms wait; rounded down to 0, poll would
// return at once and the caller's loop would spin until its deadline.
int poll_ms(Clock::duration d) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return ms <= 0 ? 0 : static_cast<int>(ms);
}

// Fields of /proc/PID/stat after the command name (which may hold blanks), from field 3.
std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> fields;
  // The last parenthesis, because the name may hold some itself: in "7 (a) b) S 1" the fields
  // start at S.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(text.substr(close + 1));
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields;
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const std::string& directory) {
  // Everything the child needs is built before the fork.
  std::vector<std::string> env{"TERM=xterm-256color"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    bool dropped = false;
    // The equals sign belongs to the match: TERMINFO= stays in the environment although TERM=
    // goes.
    for (std::string_view name : {"TERM=", "COLORTERM=", "COMSPEC=", "LINES=", "COLUMNS="}) {
      dropped = dropped || v.starts_with(name);
    }
    if (!dropped) env.emplace_back(v);
  }
  std::vector<char*> envp;
  // Pointers are taken only once env is complete, since a later push_back could move the strings
  // and leave them dangling.
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (std::string& a : args) arg_pointers.push_back(a.data());
  arg_pointers.push_back(nullptr);

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // Taken before the fork, so that times measured from the start include fork and exec.
  started_ = Clock::now();
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // A successful exec never returns; the lines below run only when chdir or exec has failed.
    // _exit then skips the exit handlers and stdio buffers inherited from the parent.
    if (chdir(directory.c_str()) == 0) execvpe(arg_pointers[0], arg_pointers.data(), envp.data());
    static constexpr char kFailed[] = "cannot start the program\r\n";
    [[maybe_unused]] const ssize_t n = ::write(2, kFailed, sizeof kFailed - 1);
    _exit(127);
  }
  read_at_ = started_;
}

PtySession::~PtySession() {
  if (!reap(false)) {
    ::kill(pid_, SIGTERM);
    // Reading goes on during the grace period, as a program blocked on a full terminal could not
    // finish. The observer can therefore still be called from here, and what it refers to must
    // outlive the session.
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (!reap(false) && Clock::now() < until) read_once(std::chrono::milliseconds(20));
    if (!reap(false)) {
      ::kill(pid_, SIGKILL);
      reap(true);
    }
  }
  ::close(master_);
}

bool PtySession::reap(bool block) {
  // A reaped pid may be given to another process, so the stored status answers from then on.
  if (status_) return true;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r == pid_) status_ = status;
  return status_.has_value();
}

std::size_t PtySession::read_once(Clock::duration timeout) {
  if (closed_) {
    std::this_thread::sleep_for(timeout);
    return 0;
  }
  pollfd p{master_, POLLIN, 0};
  const int ready = ::poll(&p, 1, poll_ms(timeout));
  if (ready <= 0) return 0;
  char buffer[1 << 16];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  read_at_ = Clock::now();
  if (n <= 0) {
    // EIO: every process holding the terminal has closed it.
    if (n == 0 || errno != EINTR) closed_ = true;
    return 0;
  }
  const std::string_view got(buffer, static_cast<std::size_t>(n));
  output_ += got;
  // Called after the append, so the observer finds these bytes at the end of the output already.
  if (on_output) on_output(got);
  return got.size();
}

Burst PtySession::read_until_quiet(Clock::duration quiet, Clock::duration first) {
  Burst b;
  const auto give_up = Clock::now() + first;
  while (!closed_) {
    const auto now = Clock::now();
    // The deadline moves with each read. With a quiet time of 50 ms and reads at 0, 20 and 90 ms,
    // the burst ends at 70 ms and holds the first two.
    const auto until = b.last ? *b.last + quiet : give_up;
    if (now >= until) break;
    const std::size_t n = read_once(until - now);
    if (n > 0) {
      if (!b.first) b.first = read_at_;
      b.last = read_at_;
      b.bytes += n;
    }
  }
  return b;
}

std::uint64_t PtySession::read_for(Clock::duration span) {
  std::uint64_t bytes = 0;
  const auto until = Clock::now() + span;
  for (auto now = Clock::now(); now < until; now = Clock::now()) bytes += read_once(until - now);
  return bytes;
}

std::optional<Clock::time_point> PtySession::read_frame(std::size_t from, Clock::duration timeout) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    // A frame is one write: bracketed by synchronized output, or bare when it changes one
    // cell (small enough to arrive in one read).
    if (output_.size() > from) {
      const std::size_t begin = output_.find(kFrameBegin, from);
      // The end is searched from the beginning found, so the end of an earlier frame does not
      // count.
      if (begin == std::string::npos || output_.find(kFrameEnd, begin) != std::string::npos) {
        return read_at_;
      }
    }
    const auto now = Clock::now();
    if (now >= until || closed_) return std::nullopt;
    read_once(until - now);
  }
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal has closed; the caller sees it when reading
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

double PtySession::cpu_ms() const {
  const std::vector<std::string> f = stat_fields(pid_);
  // utime and stime are fields 14 and 15 of the whole line: 12 and 13 after the name.
  if (f.size() < 13) return -1;
  const double ticks = std::stod(f[11]) + std::stod(f[12]);
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double PtySession::scheduled_ms() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
  // Stays as it is when the file cannot be opened, and the division below makes it -1.
  double ns = -1e6;
  in >> ns;
  return ns / 1e6;
}

namespace {
long proc_kib(pid_t pid, const char* file, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    // stol skips the blanks before the number and stops at the unit after it.
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return -1;
}
}  // namespace

long PtySession::peak_rss_kib() const { return proc_kib(pid_, "status", "VmHWM:"); }
long PtySession::rss_kib() const { return proc_kib(pid_, "status", "VmRSS:"); }
long PtySession::pss_kib() const { return proc_kib(pid_, "smaps_rollup", "Pss:"); }
long PtySession::private_dirty_kib() const {
  return proc_kib(pid_, "smaps_rollup", "Private_Dirty:");
}

int PtySession::wait_exit(Clock::duration timeout) {
  const auto until = Clock::now() + timeout;
  while (!reap(false)) {
    const auto now = Clock::now();
    if (now >= until) {
      ::kill(pid_, SIGKILL);
      reap(true);
      return -1;
    }
    // At most 20 ms a turn, so that an exit is noticed soon even when no output comes.
    read_once(std::min<Clock::duration>(until - now, std::chrono::milliseconds(20)));
  }
  // Output written just before the exit may still wait in the terminal; it is read until a read
  // brings nothing.
  while (read_once(Clock::duration::zero()) > 0) {
  }
  return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
}

}  // namespace bench
