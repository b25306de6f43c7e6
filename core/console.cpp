#include "console.h"

namespace console {

namespace {

// DOS's limit on a program's command tail, here "/C " and the command.
constexpr std::size_t kMaxTail = 124;

}  // namespace

Console::Console(Host& host, CommandInterpreter* interpreter)
    : host_(host), interpreter_(interpreter) {}

void Console::locate(const Locate& where) {
  const auto bad = [](const std::optional<int>& v, int low, int high) {
    return v && (*v < low || *v > high);
  };
  if (bad(where.column, 1, kColumns) || bad(where.row, 1, kRows) || bad(where.top, 0, 31) ||
      bad(where.bottom, 0, 31)) {
    throw DosError(kIllegalFunctionCall, "locate");
  }
  const Cursor& now = screen_.cursor();
  screen_.move_to(where.column.value_or(now.column), where.row.value_or(now.row));
  if (where.visible) screen_.set_cursor_visible(*where.visible);
  if (where.top || where.bottom) {
    // A top line alone also sets the bottom line to it.
    const int top = where.top.value_or(now.top);
    screen_.set_cursor_shape(top, where.bottom.value_or(where.top ? top : now.bottom));
  }
}

void Console::set_colors(int foreground, int background) {
  screen_.set_colors(attribute(foreground, background));
}

void Console::print(std::string_view text) {
  screen_.write(text);
  ring_pending_bells();
}

void Console::print_line(std::string_view text) {
  print(text);
  screen_.line_end();
}

void Console::ring_pending_bells() {
  for (; bells_rung_ < screen_.bells(); ++bells_rung_) host_.beep();
}

std::optional<Key> Console::read_key() {
  if (keyboard_.empty()) host_.poll(keyboard_);
  return keyboard_.take_key();
}

Key Console::wait_key() {
  for (;;) {
    if (auto key = read_key()) return *key;
    present();
    last_deadline_.reset();
    host_.wait_for_key(keyboard_);
  }
}

std::uint8_t Console::wait_byte() {
  for (;;) {
    if (keyboard_.empty()) host_.poll(keyboard_);
    if (auto byte = keyboard_.take_byte()) return *byte;
    present();
    last_deadline_.reset();
    host_.wait_for_key(keyboard_);
  }
}

bool Console::key_waiting() { return !keyboard_.empty() || host_.key_pending(); }

void Console::delay(int ms) {
  const Millis now = host_.now();
  Millis deadline = last_deadline_.value_or(now) + Millis(ms);
  // A deadline passed by more than this step (the program was stopped, or held up
  // elsewhere) restarts the chain from now: the run goes on at its pace from where it
  // stood instead of replaying every step it missed at once.
  if (now - deadline > Millis(ms)) deadline = now + Millis(ms);
  present();
  host_.sleep_until(deadline);
  last_deadline_ = deadline;
}

void Console::write_stdout(std::string_view text) {
  // Text mode: a line feed goes out as CR LF.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ansi_.write(text.substr(start, i - start));
    ansi_.write("\r\n");
    start = i + 1;
  }
  ansi_.write(text.substr(start));
  ring_pending_bells();
}

void Console::run_command(std::string_view command) {
  if (std::string_view("/C ").size() + command.size() > kMaxTail || interpreter_ == nullptr) {
    throw DosError(kIllegalFunctionCall, "start interpreter");
  }
  // Not presented first: a command's output usually replaces the page at once (CLS, then
  // TYPE), and an interpreter whose output comes over time shows the page as it goes.
  interpreter_->run(command, ansi_, [this] {
    ring_pending_bells();
    present();
  });
  ring_pending_bells();
}

void Console::fatal_report(const DosError& error) {
  print_line();
  print(error.message());
  print(" in ");
  print(error.where());
  print_line();
  print("Hit any key to return to system");
  wait_byte();
}

void Console::present() {
  if (!screen_.marked()) return;
  host_.present(screen_);
  screen_.clear_marks();
}

}  // namespace console
