// One run of a program on a pseudo-terminal of its own (80x25, TERM=xterm-256color),
// with every byte it writes recorded and timed, keys written as a terminal sends them, and
// the process's own figures read from /proc.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

struct Burst {
  std::optional<Clock::time_point> first, last;  // times of the first and last read
  std::uint64_t bytes = 0;
};

class PtySession {
 public:
  // Starts `argv` (its first element a path, or a name looked up in PATH) in `directory`.
  // The environment is this process's, with TERM set to xterm-256color and COLORTERM (so 16
  // colours), COMSPEC (so the built-in command interpreter), LINES and COLUMNS removed.
  PtySession(const std::vector<std::string>& argv, const std::string& directory);
  // Ends a program still running: SIGTERM, SIGKILL a second later.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  Clock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }
  bool closed() const { return closed_; }

  // Sees every byte read, in order, right after each read.
  std::function<void(std::string_view)> on_output;

  // One read of what arrives within `timeout`; the number of bytes, 0 on timeout or once the
  // terminal has closed. `read_at()` is the time the last read returned.
  std::size_t read_once(Clock::duration timeout);
  Clock::time_point read_at() const { return read_at_; }
  // Reads until nothing has come for `quiet`, waiting at most `first` for the first byte.
  Burst read_until_quiet(Clock::duration quiet, Clock::duration first);
  // Reads for `span`, whatever comes; the bytes read.
  std::uint64_t read_for(Clock::duration span);
  // Reads until the output after offset `from` holds the end of a frame (the renderer ends
  // each with the end of synchronized output); the time of the read that brought it.
  std::optional<Clock::time_point> read_frame(std::size_t from, Clock::duration timeout);

  void send(std::string_view bytes);

  // From /proc: user + system time in clock ticks as ms, time on the CPU as the scheduler
  // counts it (ns as ms), and the peak resident set (VmHWM, KiB); -1 when not readable.
  double cpu_ms() const;
  double scheduled_ms() const;
  long peak_rss_kib() const;
  long rss_kib() const;  // the resident set now (VmRSS, KiB)
  // The resident set with each shared page divided among the processes that map it (Pss),
  // and the pages only this process has written (Private_Dirty), now, in KiB: what running
  // one more copy costs, which the peak resident set overstates by the shared libraries.
  long pss_kib() const;
  long private_dirty_kib() const;

  // Waits up to `timeout` for the program to end, reading its output meanwhile; its exit
  // status, or -1 when it did not end by itself (it is then killed) or ended by a signal.
  int wait_exit(Clock::duration timeout);

 private:
  bool reap(bool block);

  pid_t pid_ = -1;
  int master_ = -1;
  Clock::time_point started_, read_at_;
  std::string output_;
  bool closed_ = false;
  std::optional<int> status_;  // wait status once reaped
};

}  // namespace bench
