// What every host on a byte stream shares (the terminal, a board's caller): the raw-mode
// guard, the signal pipe, one wait with a deadline, the last page presented through the
// renderer, and the run of a program on such a host with the way its process ends.
// The hosts add only their policies: what a signal, the end of the input or a failed
// write means, and what else a wait watches.
#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "core/host.h"
#include "dos/run.h"
#include "posix/signal_pipe.h"
#include "vt/key_decoder.h"
#include "vt/renderer.h"

namespace console::posix {

// Raw mode on a terminal: no echo, no line editing, no flow control (Ctrl+S and Ctrl+Q
// reach the program), CR stays CR, all eight bits pass. The modes are put back by leave()
// or the destructor, and by the signal pipe's emergency exit meanwhile.
class RawMode {
 public:
  // Whether Ctrl+C, Ctrl+\ and Ctrl+Z keep their meaning (a terminal's user) or reach the
  // program as keys (a board's caller).
  enum class Isig { keep, off };
  // Reads `fd`'s modes when it is a terminal; enters nothing yet. `emergency_out` gets the
  // terminal's defaults in an emergency exit (-1: none).
  RawMode(SignalPipe& signals, int fd, Isig isig, int emergency_out);
  ~RawMode() { leave(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // Whether `fd` is a terminal (its modes could be read).
  bool tty() const { return tty_; }
  // Enters raw mode (again: after a suspension the modes may differ); false when the
  // terminal refused. A terminal only.
  bool enter();
  // Puts the saved modes back (TCSANOW: keys typed ahead stay). Safe to call twice.
  void leave();

 private:
  SignalPipe& signals_;
  int fd_;
  Isig isig_;
  int emergency_out_;
  bool tty_ = false;
  bool raw_ = false;
  termios saved_{};
};

// Whether `fd` is a tty whose output processing turns each LF into CR LF (OPOST with ONLCR):
// a renderer writing to it then sends LF alone, or every line end arrives as CR CR LF.
bool tty_adds_cr_to_lf(int fd);

// What a wait saw first. EINTR counts as a signal: the caller looks at the pipe next.
enum class Wake { signal, input, deadline, failed };

// Waits until `fd` is readable (or hung up or in error; -1: not watched), the signal pipe
// `signal_fd` is readable, or `deadline` passes (none: no deadline). Signals come first when
// both are ready. The deadline is met to the clock's resolution, never early.
Wake wait_until(int fd, int signal_fd,
                std::optional<std::chrono::steady_clock::time_point> deadline);

// A host on a byte stream. It presents the last page through its renderer (and again after
// a resize or a suspension), keeps the clock, and owns the signal pipe and the raw mode.
class Session : public Host {
 public:
  ~Session() override = default;

  void present(const Screen& screen) final;
  void beep() final;
  Millis now() final;

  // For a wait outside the host (an external interpreter at work): a descriptor readable
  // when a signal has arrived, and what acts on it as the host's own waits do.
  int signal_fd() const { return signals_->fd(); }
  void act_on_signals() { handle_signals(); }

  // Puts the output back (the terminal's defaults after the last page, where the output
  // still takes them), then the terminal's modes, then the previous signal dispositions.
  // Safe to call twice; nothing is written afterwards.
  void restore();

  // The signal the run ended by (or ended as, a terminal that hung up, say): the process
  // dies of it once everything is put back. 0 when none.
  int ending_signal() const { return ending_signal_; }

  // An ending signal that arrived after the last wait (while a file was written, say, with
  // no wait to act on it afterwards): taken as the run's ending, its status returned; 0
  // when none came.
  int take_late_signal();

  // How long a run that a signal ends may still spend writing to its output: what cannot
  // be written by then (a terminal whose output is stopped, a reader that stopped reading)
  // is dropped, and the modes are put back all the same.
  static constexpr std::chrono::milliseconds kEndingWrites{500};

 protected:
  Session(vt::KeyDecoder decoder, vt::Renderer renderer);

  // Writes `bytes` out as they are; false when the output is gone (or a signal cut it).
  virtual bool write_out(std::string_view bytes) = 0;
  // After a failed write: ends the run as the host's policy says (by the signal that cut
  // the write short, if one did; otherwise with the output done). Must throw.
  [[noreturn]] virtual void output_lost() = 0;
  // Acts on the signals that arrived; throws RunEnded for an ending one.
  virtual void handle_signals() = 0;

  // Sends `bytes` unless the output is done; a failed write is output_lost().
  void send(std::string_view bytes);
  // Draws the last page for the window's size (columns_ x rows_), or the notice when the
  // window is too small.
  void draw();
  // The terminal's defaults after the last page, where anything was written and the
  // output still takes it; otherwise the next frame is a full one.
  void leave_output();
  // Ends the run by `signal` (or as it would): status 128 + its number, the process's
  // death by it afterwards.
  [[noreturn]] void end_by_signal(int signal, const char* why);
  // Waits on `fd` (-1: signals only) until `deadline` in host time (none: none).
  Wake wait(int fd, std::optional<Millis> deadline) const;
  std::chrono::steady_clock::time_point at(Millis t) const { return start_ + t; }
  // When the run is ending by a signal, the moment its writes give up (see kEndingWrites).
  std::optional<std::chrono::steady_clock::time_point> writes_until() const {
    return writes_until_;
  }

  std::unique_ptr<SignalPipe> signals_;
  std::optional<RawMode> raw_;
  vt::KeyDecoder decoder_;
  vt::Renderer renderer_;
  // The page last presented (the console's own, which outlives every wait, with its marks of
  // what changed since the frame before; null before the first), drawn again in full after
  // a resize or a suspension; and its cursor, for the defaults put back at the end.
  const Screen* page_ = nullptr;
  Cursor cursor_;
  bool wrote_ = false;          // a write was made (maybe in part): the defaults go back
  bool output_done_ = false;    // the output is gone, or the session over: nothing is drawn
  int columns_ = 0, rows_ = 0;  // the window's size; 0 when not known (the page fits)

 private:
  int ending_signal_ = 0;
  std::optional<std::chrono::steady_clock::time_point> writes_until_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// How a run ended: the exit status, and the signal the process dies of (0: none).
struct Ending {
  int status = 0;
  int signal = 0;
};

// Runs `entry` on `host`: the settings from the environment, COMSPEC's program started by a
// process starter that acts on the host's signals while it waits, the host restored at the
// end. An exception the runner does not map restores the host too and is rethrown: no one
// catches it, so the process aborts, with the terminal already put back.
Ending run_on_host(Session& host, dos::Entry entry);

// The status for main to return; or, for a run a signal ended, the process's death by that
// signal (its default action back, the signal raised again), as the convention for a
// program that catches a signal to clean up has it: a shell still shows 128 + its number,
// and a service manager counts a SIGTERM as a clean stop. Call it once the host is gone.
int finish(const Ending& ending);

}  // namespace console::posix
