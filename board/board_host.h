// The host for a caller of a bulletin board: the page drawn for a board terminal (raw code
// page 437 bytes or, when a telnet client asks for it, UTF-8; 16 colours; nothing such a
// terminal would print as garbage), keys decoded with the board terminals' sequences, and
// the session's limits: the caller's time left and an idle timeout.
//
// The connection ends the run at once, with status 129 (as a hangup): the end of input, a
// write that fails (EPIPE), SIGHUP, the time left running out, an idle caller. The last
// two are told to the caller in one line first. Other ending signals (SIGINT, SIGQUIT,
// SIGTERM) end it with 128 + the signal's number. Every wait blocks in poll() with a timeout
// from the nearest deadline: the Esc timeout, the idle timeout, the end of the time left.
// Input that is a terminal (a door started on a pty) is put into raw mode and restored;
// nothing that is not a terminal is touched.
#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>

#include "board/link.h"
#include "core/host.h"
#include "posix/key_decoder.h"
#include "posix/renderer.h"
#include "posix/signal_pipe.h"

namespace board {

struct SessionLimits {
  std::chrono::milliseconds idle{std::chrono::seconds(300)};
  std::optional<std::chrono::milliseconds> time_left;  // none: no limit
  std::chrono::milliseconds esc_timeout{250};
  bool utf8 = false;  // glyphs and typed characters as UTF-8 instead of code page 437
};

// The status of a run that the connection ended.
inline constexpr int kHangupStatus = console::kHangupStatus;

class BoardHost : public console::Host {
 public:
  // `link` outlives the host. `tty_fd` is the caller's input when it is a terminal, else -1.
  BoardHost(Link& link, int tty_fd, SessionLimits limits);
  ~BoardHost() override;
  BoardHost(const BoardHost&) = delete;
  BoardHost& operator=(const BoardHost&) = delete;

  void present(const console::Screen& screen) override;
  void beep() override;
  console::Millis now() override;
  void wait_for_key(console::Keyboard& keys) override;
  void sleep_until(console::Millis deadline) override;
  void poll(console::Keyboard& keys) override;
  bool key_pending() override;

  // For a wait outside the host (an external interpreter): as TerminalHost's.
  int signal_fd() const;
  void act_on_signals() { handle_signals(); }

  // The terminal's defaults back (cursor, colours, auto-wrap), the tty's modes, the signal
  // dispositions. Safe to call twice.
  void restore();

 private:
  void handle_signals();
  // Throws when the time is up or the caller has been idle too long.
  void check_limits();
  [[noreturn]] void end_session(const char* line);
  [[noreturn]] void carrier_lost();
  // The nearest deadline from now, as a poll timeout (-1: none); `extra` is one more.
  int timeout_ms(std::optional<console::Millis> extra) const;
  // Waits for input or a signal until the nearest deadline; reads what arrived.
  void wait_once(std::optional<console::Millis> extra);
  void read_input();
  void draw();
  void send(std::string_view bytes);

  Link& link_;
  int tty_ = -1;
  termios saved_{};
  bool raw_ = false;
  SessionLimits limits_;
  std::unique_ptr<console::SignalPipe> signals_;
  console::KeyDecoder decoder_;
  console::Renderer renderer_;
  console::Screen last_;
  bool has_page_ = false;
  bool wrote_ = false;
  bool over_ = false;  // the session ended: nothing more is drawn
  bool input_ended_ = false;
  int columns_ = 0, rows_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  console::Millis last_input_{0};
};

}  // namespace board
