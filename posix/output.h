// Writes to a byte stream (a terminal, a pty, a pipe, a socket) that never wait for room
// past what the caller allows: a reader that stopped reading or a signal that ends the run
// cuts the wait short.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace console::posix {

// What a write may wait for, and what cuts the wait short: a reader that takes nothing for
// `stall` (one who stopped reading), a signal that ends the run (`wake_fd` becomes readable
// and `ending()` says so), or the moment `until` (a run that is ending puts the terminal
// back within a bound whatever the reader does). By default a write waits as long as it
// takes.
struct SendWait {
  int wake_fd = -1;
  bool (*ending)() = nullptr;
  std::chrono::milliseconds stall{-1};
  std::optional<std::chrono::steady_clock::time_point> until{};
};

class Output {
 public:
  // Writes go to `fd`, which is not closed. A pipe or character device (a terminal, a pty)
  // is written through a non-blocking description of its own, opened here, so that the
  // description `fd` shares with other processes (a shell) keeps its flags; where none can
  // be opened (no /proc, a pty's master side), each write sets O_NONBLOCK on `fd` and
  // clears it again. A socket is written with MSG_DONTWAIT; a plain file as it is (it never
  // keeps a write waiting).
  explicit Output(int fd);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int fd() const { return fd_; }

  // Writes all of `bytes`, waiting for room as `wait` allows; false on EPIPE or any other
  // error, a reader that took nothing for the stall limit, an ending signal, or `until`
  // passed with bytes left (what was written by then stays written).
  bool write(std::string_view bytes, const SendWait& wait = {}) const;

 private:
  enum class Kind { plain, socket, own, toggled };
  // One write call of as much as fits; -1 with errno as write(2).
  long write_once(std::string_view bytes) const;

  int fd_;
  int own_ = -1;  // the non-blocking description of Kind::own
  Kind kind_ = Kind::plain;
};

}  // namespace console::posix
