// The PC text console as the three programs see it: the page, the keyboard, the timer,
// standard output through the ANSI driver, the two line inputs, the command interpreter
// and the fatal error report. A program sees only this class; its host decides where the
// page is shown and where keys and time come from.
//
// The page is presented to the host only when the program is about to wait (for a key or
// for time) and at the end of a run: output is batched, and whatever was written is on
// screen before any wait starts.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ansi.h"
#include "command.h"
#include "dos_error.h"
#include "host.h"
#include "keyboard.h"
#include "screen.h"

namespace console {

// The checked cursor placement: leave out what should stay as it is.
struct Locate {
  std::optional<int> column{};  // 1-80
  std::optional<int> row{};     // 1-25
  std::optional<bool> visible{};
  std::optional<int> top{};  // scan lines 0-31
  std::optional<int> bottom{};
};

class Console {
 public:
  // `interpreter` runs the commands of run_command; without one, every command is the
  // fatal "Illegal function call".
  explicit Console(Host& host, CommandInterpreter* interpreter = nullptr);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Host& host() { return host_; }

  // --- screen -----------------------------------------------------------------------
  void clear() { screen_.clear(); }
  // Checked form: a value out of range throws DosError "Illegal function call".
  void locate(const Locate& where);
  // Unchecked form: an off-screen position is ignored.
  void move_cursor(int column, int row) { screen_.move_to(column, row); }
  void hide_cursor() { screen_.set_cursor_visible(false); }
  void set_colors(int foreground, int background);
  void set_foreground(int foreground) { screen_.set_foreground(foreground); }
  void set_background(int background) { screen_.set_background(background); }
  int cursor_row() const { return screen_.cursor().row; }
  int cursor_column() const { return screen_.cursor().column; }
  // Text at the cursor in the current colours, under the screen's wrap rule; bells ring.
  void print(std::string_view text);
  // `text`, then column 1 of the next row.
  void print_line(std::string_view text = {});
  void show_stored_screen(std::span<const std::uint8_t, kPageBytes> stored) {
    screen_.load(stored);
  }

  // --- keyboard and timer -------------------------------------------------------------
  // A whole key if one is waiting (INKEY$), never blocking.
  std::optional<Key> read_key();
  // Waits for a whole key.
  Key wait_key();
  // Waits for one byte without echo (getch): an extended key gives 0 and leaves its scan
  // code waiting as the next key.
  std::uint8_t wait_byte();
  // Whether a key is waiting; takes nothing.
  bool key_waiting();
  void beep() { host_.beep(); }
  // Waits `ms` milliseconds. Consecutive delays run against absolute deadlines (each ends
  // `ms` after the previous one's end), so a script of delays does not drift; after any
  // other wait, and when that deadline has passed by more than `ms` already (after a
  // suspension), the delay counts from now.
  void delay(int ms);

  // --- line inputs --------------------------------------------------------------------
  // The answer line: writes "? ", echoes and edits until Enter, then a line end. Leading
  // blanks and tabs skipped, trailing blanks dropped; a leading double quote takes the text
  // to the closing quote; a comma outside quotes writes "Redo from start" on a row of its
  // own and asks again. At most 255 characters; a further one beeps and is dropped.
  std::string input_answer();
  // The bounded line: at most `limit` - 1 characters, more dropped silently; Backspace or
  // Left removes the last (its cell becomes a blank); other extended keys ignored; Enter
  // ends the line unshown and unstored; every other byte is stored and shown as its glyph.
  std::string input_bounded(int limit);

  // --- DOS ----------------------------------------------------------------------------
  // Standard output: each "\n" goes out as CR LF, through the ANSI driver.
  void write_stdout(std::string_view text);
  AnsiDriver& ansi() { return ansi_; }
  // Runs `command` through a fresh command interpreter and waits for it; its output goes
  // through the ANSI driver (the page is shown as it comes, when the interpreter takes its
  // time) and its outcome is ignored. A command tail
  // ("/C ", the command) over 124 bytes or an interpreter that cannot start throws DosError
  // ("Out of memory" or "Illegal function call").
  void run_command(std::string_view command);
  // The fatal error report: line end, message and place, line end, "Hit any key to return
  // to system", then one key. The caller ends the run afterwards.
  void fatal_report(const DosError& error);

  // Shows the page now if it changed since it was last shown (before a wait, at the end),
  // then clears its marks: to the host, they say what changed since the last present.
  void present();

 private:
  void ring_pending_bells();

  Host& host_;
  CommandInterpreter* interpreter_;
  Screen screen_;
  Keyboard keyboard_;
  AnsiDriver ansi_{screen_};
  std::optional<Millis> last_deadline_;  // end of the previous delay, if it was the last wait
  unsigned bells_rung_ = 0;
};

}  // namespace console
