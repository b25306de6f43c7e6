// End-to-end harness: runs a built program in a pseudo-terminal as the foreground job of a
// tiny job-control shell, sends it real terminal key sequences, and reads back what a
// terminal would show (libvterm), the exit status and the terminal's modes before and
// after. Every wait is a poll loop with a deadline; nothing sleeps for a fixed time.
//
//   e2e::Pty p({.program = "vrxapp", .cwd = dir});
//   ASSERT_TRUE(p.wait_for_text(10, 24, "Press"));   // column 10, row 24
//   p.send(e2e::key::down);
//   EXPECT_EQ(p.cell(3, 5).fg.rgb, e2e::vga(14));
//   EXPECT_EQ(p.wait_exit(), e2e::ExitStatus::exited(0));
//   EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
//
// Positions are (column, row), 1-based, as everywhere in the project.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vterm_screen.h"

namespace e2e {

using Millis = std::chrono::milliseconds;
inline constexpr Millis kDefaultTimeout{10000};

// Key sequences as xterm sends them (normal cursor mode).
namespace key {
inline constexpr std::string_view enter = "\r", esc = "\x1b", backspace = "\x7f", tab = "\t",
                                  up = "\x1b[A", down = "\x1b[B", right = "\x1b[C", left = "\x1b[D",
                                  home = "\x1b[H", end = "\x1b[F", insert = "\x1b[2~",
                                  del = "\x1b[3~", page_up = "\x1b[5~", page_down = "\x1b[6~",
                                  f1 = "\x1bOP", f10 = "\x1b[21~", f12 = "\x1b[24~",
                                  ctrl_f3 = "\x1b[1;5R", ctrl_f10 = "\x1b[21;5~", ctrl_c = "\x03",
                                  ctrl_z = "\x1a", ctrl_backslash = "\x1c";
}  // namespace key

struct PtyOptions {
  // A program of the build's bin directory (VRX_BIN_DIR), or a path with a slash.
  std::string program;
  std::vector<std::string> args{};
  // The working directory; empty for the test's own.
  std::string cwd{};
  // Added to a small fixed environment: PATH, HOME, TERM=xterm-256color, LC_ALL=C.UTF-8
  // (nothing else of the test's environment leaks in: no COLORTERM, no COMSPEC).
  std::map<std::string, std::string> env{};
  int columns = 80, rows = 25;
  // When set, standard input is a pipe holding these bytes and then closed, instead of the
  // terminal (standard output stays the terminal).
  std::optional<std::string> input{};
  // A test run as root starts the program as the user nobody, for whom permissions hold
  // (root may write anything); the working directory must let that user in.
  bool without_root = false;
};

// How the program ended: exit(code) or a signal. `exited(n)` and `killed(sig)` build the
// expected values; a timeout gives code -1, signal 0.
struct ExitStatus {
  int code = -1;
  int signal = 0;
  static ExitStatus exited(int code) { return {code, 0}; }
  static ExitStatus killed(int sig) { return {-1, sig}; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
  friend std::ostream& operator<<(std::ostream& os, const ExitStatus& s);
};

class Pty {
 public:
  explicit Pty(PtyOptions options);
  // Kills the program if it still runs; a failure of the test when a line end arrived as
  // CR CR LF (the wire is checked, not only the screen).
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Writes bytes to the terminal as typed keys.
  void send(std::string_view bytes);

  // Reads output until `done()` holds; the failure message names `what` and shows the
  // screen.
  testing::AssertionResult wait_until(const std::function<bool()>& done, std::string_view what,
                                      Millis timeout = kDefaultTimeout);
  // Until the screen shows `utf8` from (column, row).
  testing::AssertionResult wait_for_text(int column, int row, std::string_view utf8,
                                         Millis timeout = kDefaultTimeout);
  // Until at least `count` bytes more than `since` have been written; for counting frames.
  testing::AssertionResult wait_for_output(std::string_view bytes, std::size_t since = 0,
                                           Millis timeout = kDefaultTimeout);

  CellView cell(int column, int row) const { return screen_.cell(column, row); }
  std::string row_text(int row, int first = 1, int last = 0) const {
    return screen_.row_text(row, first, last);
  }
  std::string dump() const { return screen_.dump(); }
  CursorView cursor() const { return screen_.cursor(); }
  const VirtualTerminal& screen() const { return screen_; }

  // Every byte the program wrote so far.
  const std::string& output() const { return output_; }

  // Reads what the program writes for `span`, whatever it is.
  void read_for(Millis span);

  // Waits for the program's end; reads its last output.
  ExitStatus wait_exit(Millis timeout = kDefaultTimeout);
  bool running();

  // Job control, as a shell does it. wait_stopped: until the program has stopped (after
  // Ctrl+Z, say); resume: "fg", the terminal back to the program and SIGCONT.
  testing::AssertionResult wait_stopped(Millis timeout = kDefaultTimeout);
  void resume();

  // A signal to the program alone.
  void signal(int sig);
  // A new terminal size; the program gets SIGWINCH as from a real terminal.
  void resize(int columns, int rows);
  // Closes the terminal, as a closed terminal window does: the program's terminal hangs up
  // (its reads end, POLLHUP). The harness's shell does not pass SIGHUP on to the job as an
  // interactive shell would; use signal(SIGHUP) for that. The screen and modes can no
  // longer be read afterwards.
  void hang_up();

  // Stops the terminal's output (as XOFF, or a terminal that stopped reading, would): the
  // program's writes wait until it is started again.
  void stop_output(bool stop);

  // The terminal's modes before the program started, and now.
  const termios& modes_before() const { return before_; }
  termios modes() const;

  // After the program's end: the input it left unread in the terminal (a key that ended it
  // without being read stays for whatever reads next).
  std::string leftover_input(Millis timeout = kDefaultTimeout);

  pid_t pid() const { return program_; }

 private:
  // wait_until; `give_up_at_end`: fail as soon as the program has ended without `done`.
  testing::AssertionResult wait(const std::function<bool()>& done, std::string_view what,
                                Millis timeout, bool give_up_at_end);
  void pump(Millis wait);
  void read_reports();
  void control(char command);

  PtyOptions options_;
  int master_ = -1;
  int report_ = -1, control_ = -1;
  pid_t shell_ = -1;
  pid_t program_ = -1;
  bool stopped_ = false;
  std::optional<int> wait_status_;
  std::optional<std::string> leftover_;
  std::string reports_;  // report bytes not yet complete
  termios before_{};
  VirtualTerminal screen_;
  std::string output_;
  std::filesystem::path staged_;  // the copy of the program a test run without root runs
};

// True when the modes are equal; otherwise the fields that differ.
testing::AssertionResult same_modes(const termios& a, const termios& b);

// Whether the terminal's cursor stands at the start of a fresh line right below the
// picture, where whatever runs next (a shell's prompt) writes: in column 1, every row from
// the cursor's down showing nothing (blanks on black, or ink in black on black), the row
// above it (if any) showing something.
testing::AssertionResult below_the_picture(const Pty& p);

// The parts of `output` that a well-behaved host would not send: control bytes other than
// CR, LF, BS and BEL, escape sequences other than the host's own (cursor moves and
// positions, SGR, erase display, DECTCEM, synchronized output, DECSCUSR), and malformed
// UTF-8. Empty when the output is clean.
std::vector<std::string> foreign_output(std::string_view output);

}  // namespace e2e
