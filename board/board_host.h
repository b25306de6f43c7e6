// The host for a caller of a bulletin board: the page drawn for a board terminal (raw code
// page 437 bytes or, when a telnet client asks for it, UTF-8; 16 colours; nothing such a
// terminal would print as garbage), keys decoded with the board terminals' sequences, and
// the session's limits: the caller's time left and an idle timeout, counted from the last
// key the caller finished (bytes that make no key, such as a sequence that never ends or
// NUL filler, keep no session alive).
//
// The connection ends the run at once, with status 129 (as a hangup): the end of input, a
// write that fails (EPIPE), SIGHUP, the time left running out, an idle caller. The last
// two are told to the caller in one line first. SIGHUP, and the end of input on a
// terminal, end the process by SIGHUP afterwards; the other ending signals (SIGINT,
// SIGQUIT, SIGTERM) end the run with 128 + the signal's number and the process by that
// signal, once everything is put back. Every wait blocks until the nearest deadline: the
// Esc timeout, the idle timeout, the end of the time left. Input that is a terminal (a
// door started on a pty) is put into raw mode and restored; nothing that is not a terminal
// is touched.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "board/link.h"
#include "posix/session.h"

namespace board {

struct SessionLimits {
  std::chrono::milliseconds idle{std::chrono::seconds(300)};
  std::optional<std::chrono::milliseconds> time_left;  // none: no limit
  std::chrono::milliseconds esc_timeout{250};
  bool utf8 = false;  // glyphs and typed characters as UTF-8 instead of code page 437
  // The UTF-8 probe's cursor position request went out then and is still unanswered: its
  // report may come among the keys, however late; one that says UTF-8 switches to it and
  // draws the page again, and its round trip raises the Esc timeout (esc_timeout_for()).
  std::optional<std::chrono::steady_clock::time_point> report_asked;
};

// How long a lone Esc waits on a link whose round trip is `round_trip`: the configured
// time, and at least about twice the round trip (a key sequence split by the link is still
// one key), at most the longest one an option may set.
std::chrono::milliseconds esc_timeout_for(std::chrono::milliseconds configured,
                                          std::chrono::milliseconds round_trip);

// How long a probe's report stays due: a slow link's is taken out of the keys until then.
inline constexpr std::chrono::milliseconds kReportWait{std::chrono::seconds(30)};

// The status of a run that the connection ended.
inline constexpr int kHangupStatus = console::kHangupStatus;

class BoardHost : public console::posix::Session {
 public:
  // `link` outlives the host. `tty_fd` is the caller's input when it is a terminal, else -1.
  BoardHost(Link& link, int tty_fd, SessionLimits limits);
  ~BoardHost() override;  // restore()
  BoardHost(const BoardHost&) = delete;
  BoardHost& operator=(const BoardHost&) = delete;

  void wait_for_key(console::Keyboard& keys) override;
  void sleep_until(console::Millis deadline) override;
  void poll(console::Keyboard& keys) override;
  bool key_pending() override;

 private:
  bool write_out(std::string_view bytes) override { return link_.send(bytes); }
  [[noreturn]] void output_lost() override;
  void handle_signals() override;
  // Throws when the time is up or the caller has been idle too long.
  void check_limits();
  [[noreturn]] void end_session(const char* line);
  [[noreturn]] void carrier_lost();
  // The nearest deadline: the idle limit, the time left, the Esc timeout and `extra`.
  console::Millis next_deadline(std::optional<console::Millis> extra) const;
  // Waits for input or a signal until the nearest deadline; reads what arrived.
  void wait_once(std::optional<console::Millis> extra);
  void read_input();
  // Takes what the decoder has finished into keys_: a key (other than the NUL that modems
  // and telnet clients send as filler) restarts the idle clock; keys typed while the window
  // is too small for the page (the caller sees only the notice) are dropped.
  void take_decoded();
  void expire_decoder();
  // The probe's late report came: the Esc timeout follows its round trip, and a terminal
  // that takes UTF-8 gets it from now on.
  void take_report();

  Link& link_;
  SessionLimits limits_;
  console::Millis last_key_{0};  // the idle clock: the last key the caller finished
  std::string keys_;             // DOS key bytes not yet handed to the program
};

}  // namespace board
