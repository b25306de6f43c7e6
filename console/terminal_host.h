// The host for a real terminal: raw mode, key decoding, diffed rendering, signals and
// resizes, and the terminal put back exactly as it was on every way out. Standard input or
// output that is not a terminal still works: keys are decoded from the pipe and frames
// written to the output, with no terminal mode touched.
//
// Waiting blocks in poll() on the input and a signal self-pipe: no CPU is used while the
// user thinks. Signals are acted on at the next wait: SIGINT, SIGQUIT, SIGTERM and SIGHUP
// end the run with RunEnded(128 + signal number), so the program's files close through
// normal unwinding; SIGTSTP restores the terminal, stops, and on resumption re-enters raw
// mode and redraws in full; SIGWINCH repaints in full.
#pragma once

#include <termios.h>

#include <chrono>
#include <memory>

#include "host.h"
#include "key_decoder.h"
#include "renderer.h"
#include "signal_pipe.h"

namespace console {

struct TerminalOptions {
  Renderer::Colors colors = Renderer::Colors::standard;
  // Glyphs out and characters in: UTF-8, or raw code page 437 bytes.
  bool cp437 = false;
  Renderer::Shapes shapes = Renderer::Shapes::decscusr;
  TerminalAbilities abilities{};
  // 24-bit colour when COLORTERM is "truecolor" or "24bit", except inside GNU screen (STY
  // set, not in tmux), which passes COLORTERM on but shows no 24-bit colour; code page 437
  // when the locale's charset (nl_langinfo(CODESET), after the caller's setlocale) is IBM437
  // or CP437; the Linux console's own cursor shapes when TERM is "linux"; the abilities from
  // TERM's terminfo description, but REP under an xterm name only in xterm (XTERM_VERSION
  // set) or tmux, and neither REP nor bce inside GNU screen; otherwise Colors::eight where
  // that entry has fewer than 16 colours or TERM is "linux", else the 16 standard colours.
  static TerminalOptions from_environment();
};

// Whether `fd` is a tty whose output processing turns each LF into CR LF (OPOST with ONLCR):
// a renderer writing to it then sends LF alone, or every line end arrives as CR CR LF.
bool tty_adds_cr_to_lf(int fd);

class TerminalHost : public Host {
 public:
  // Uses `in_fd` for keys and `out_fd` for frames; neither is closed. Enters raw mode when
  // `in_fd` is a terminal.
  TerminalHost(int in_fd, int out_fd, TerminalOptions options);
  ~TerminalHost() override;  // restore()
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void present(const Screen& screen) override;
  void beep() override;
  Millis now() override;
  void wait_for_key(Keyboard& keys) override;
  void sleep_until(Millis deadline) override;
  void poll(Keyboard& keys) override;
  bool key_pending() override;

  // For a wait outside the host (an external interpreter at work): a descriptor readable
  // when a signal has arrived, and what acts on it as the host's own waits do (an ending
  // signal throws RunEnded, a suspension stops the process until it is continued).
  int signal_fd() const;
  void act_on_signals() { handle_signals(); }

  // Puts the terminal back: its cursor where the last page's cursor stands, default colours,
  // cursor visible in the default shape, the modes it had (TCSANOW: typed-ahead keys stay
  // for whatever reads next); then the previous signal dispositions. Safe to call twice.
  void restore();

 private:
  // Acts on signals that arrived; throws RunEnded for an ending one.
  void handle_signals();
  void suspend();
  void enter_raw();
  // Gives the terminal its defaults and modes back (for a suspension or the end).
  void leave_terminal();
  void query_size();
  // Shows the last page, or the notice when the terminal is too small.
  void draw();
  // Reads what the input holds into the decoder; marks the end of input.
  void read_input();
  // False when the output is gone (the terminal hung up, the pipe was closed).
  bool write_all(std::string_view bytes);
  void write_or_end(std::string_view bytes);

  int in_, out_;
  bool in_tty_ = false, out_tty_ = false;
  termios saved_{};
  bool raw_ = false;
  std::unique_ptr<SignalPipe> signals_;
  KeyDecoder decoder_;
  Renderer renderer_;
  Screen last_;
  bool has_page_ = false;
  bool wrote_ = false;  // anything reached the output: it gets the defaults back at the end
  bool output_gone_ = false;
  bool input_ended_ = false;
  bool drained_ = false;        // the last read emptied the input, and no look has come since
  bool input_quiet_ = false;    // the sleep that just ended watched the input and saw nothing
  int columns_ = 0, rows_ = 0;  // the terminal's size; 0 when not known
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace console
