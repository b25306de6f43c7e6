// The host for a real terminal: raw mode, key decoding, diffed rendering, signals and
// resizes, and the terminal put back exactly as it was on every way out. Standard input or
// output that is not a terminal still works: keys are decoded from the pipe and frames
// written to the output, with no terminal mode touched.
//
// Waiting blocks in poll() on the input and a signal self-pipe: no CPU is used while the
// user thinks. Signals are acted on at the next wait: SIGINT, SIGQUIT, SIGTERM and SIGHUP
// end the run with RunEnded(128 + signal number), so the program's files close through
// normal unwinding, and the process then dies of that signal; SIGTSTP restores the terminal, stops,
// and on resumption re-enters raw mode and redraws in full; SIGWINCH repaints in full.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "posix/output.h"
#include "posix/session.h"

namespace console::terminal {

// Reads one environment variable: its value, or null when it is not set.
using Environment = std::function<const char*(const char*)>;

// The program that draws what this one writes, judged innermost first. TERM is set by the
// innermost one (or by its user), while STY, TMUX and an emulator's own variables reach
// everything started below it, nested multiplexers included: GNU screen when TERM names
// screen and STY is set (or no TMUX says tmux), or when STY is set under another name;
// tmux when TERM names tmux, or TMUX is set under a name that is not screen's; the Linux
// console for TERM "linux"; an emulator known to take SGR 90-97 and 100-107 whatever its
// entry says when it sets XTERM_VERSION, VTE_VERSION, KONSOLE_VERSION, KITTY_WINDOW_ID,
// ZUTTY_VERSION, MLTERM, TERM_PROGRAM or COLORTERM; otherwise unknown. Empty values count as
// unset.
enum class Drawer : std::uint8_t { gnu_screen, tmux, linux_console, emulator, unknown };
Drawer innermost_drawer(const Environment& env);

// The colour form for what draws, given TERM's entry: 24-bit when COLORTERM is "truecolor"
// or "24bit", except into GNU screen (innermost, or anywhere outside tmux: STY set), which
// cannot carry it; else SGR 90-97 wherever the drawer is known to take them (screen and
// tmux whatever their TERM says: screen turns them into what its own terminal needs, tmux
// passes them on); bright as bold on the Linux console, and on an unknown terminal whose
// entry has fewer than 16 colours; with no entry, the 16 standard colours.
vt::Renderer::Colors choose_colors(const Environment& env, const vt::TerminalAbilities& entry);

struct TerminalOptions {
  vt::Renderer::Colors colors = vt::Renderer::Colors::standard;
  // Glyphs out and characters in: UTF-8, or raw code page 437 bytes.
  bool cp437 = false;
  vt::Renderer::Shapes shapes = vt::Renderer::Shapes::decscusr;
  vt::TerminalAbilities abilities{};
  // How long a lone Esc waits for the rest of a key sequence: a remote caller's when the
  // terminal is an SSH session's (SSH_CONNECTION set), a local terminal's otherwise.
  vt::KeyDecoder::Millis esc_timeout = vt::KeyDecoder::kTimeout;
  // The colours by choose_colors(); code page 437 when the locale's charset
  // (nl_langinfo(CODESET), after the caller's setlocale) is IBM437 or CP437; the Linux
  // console's own cursor shapes when TERM is "linux"; the abilities from TERM's terminfo
  // description, but REP under an xterm name only in xterm (XTERM_VERSION set) or tmux,
  // and neither REP nor bce into GNU screen.
  static TerminalOptions from_environment();
  static TerminalOptions from_environment(const Environment& env);
};

class TerminalHost : public posix::Session {
 public:
  // Uses `in_fd` for keys and `out_fd` for frames; neither is closed. Enters raw mode when
  // `in_fd` is a terminal.
  TerminalHost(int in_fd, int out_fd, TerminalOptions options);
  ~TerminalHost() override;  // restore()
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void wait_for_key(Keyboard& keys) override;
  void sleep_until(Millis deadline) override;
  void poll(Keyboard& keys) override;
  bool key_pending() override;

 private:
  bool write_out(std::string_view bytes) override;
  [[noreturn]] void output_lost() override;
  // An ending signal ends the run; a suspension stops the process until it is continued;
  // a resumption or a resize repaints in full.
  void handle_signals() override;
  void suspend();
  void enter_raw();
  // Gives the terminal its defaults and modes back (for a suspension).
  void leave_terminal();
  void query_size();
  // Reads what the input holds into the decoder; marks the end of input.
  void read_input();
  // Keys finished while the window is too small for the page are dropped: the user sees
  // only the notice, not what the keys would act on.
  void drop_unseen_keys();
  [[noreturn]] void input_ended();

  int in_;
  posix::Output out_;
  bool in_tty_ = false, out_tty_ = false;
  bool input_ended_ = false;
  bool drained_ = false;      // the last read emptied the input, and no look has come since
  bool input_quiet_ = false;  // the sleep that just ended watched the input and saw nothing
};

}  // namespace console::terminal
