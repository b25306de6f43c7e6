// The console's two line editors: the answer line (the INPUT statement's line, with its
// "? " prompt and its one-item rules) and the bounded line (a fixed number of characters,
// typed over a placeholder). Both echo with the page's own wrap rule and remember where
// each character went, so that erasing works across a wrap and after a scroll.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "console.h"

namespace console {
namespace {

using ascii::backspace, ascii::tab, ascii::enter;
constexpr std::size_t kAnswerMax = 255;

// The characters of one line as typed and the cells that show them.
class EchoedLine {
 public:
  explicit EchoedLine(Screen& screen) : screen_(screen) {}

  const std::string& text() const { return text_; }

  // Stores `byte` and shows it as a glyph in the current colours at the cursor.
  void add(std::uint8_t byte) {
    const Cursor before = screen_.cursor();
    screen_.write_glyph(byte, screen_.colors());
    const Cursor after = screen_.cursor();
    Position cell{before.column, before.row};
    if (after.column == 1) {
      cell = {kColumns, after.row - 1};  // column 80, then at once to the next row
    } else if (after.column != before.column || after.row != before.row) {
      cell = {after.column - 1, after.row};  // beside the cursor (after a deferred wrap too)
    }
    const bool wrapped = after.row != before.row || after.column < before.column;
    if (wrapped && before.row == kRows) {  // the page scrolled: what was shown moved up
      for (Position& p : cells_) --p.row;
    }
    text_.push_back(static_cast<char>(byte));
    cells_.push_back(cell);
  }

  // Removes the last character: its cell becomes a blank in the current colours and the
  // cursor goes there. Nothing happens when nothing is typed.
  void erase_last() {
    if (text_.empty()) return;
    const Position cell = cells_.back();
    text_.pop_back();
    cells_.pop_back();
    if (cell.row < 1) return;  // scrolled off the page
    screen_.put(cell.column, cell.row, Cell{' ', screen_.colors()});
    screen_.move_to(cell.column, cell.row);
  }

 private:
  struct Position {
    int column, row;
  };
  Screen& screen_;
  std::string text_;
  std::vector<Position> cells_;
};

// The item an answer line holds, or nothing when a comma outside quotes makes it more than
// one. Leading blanks and tabs are skipped; a leading double quote takes the text up to the
// closing quote (or the end); otherwise trailing blanks are dropped.
std::optional<std::string> answer_item(const std::string& line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  if (line[start] == '"') {
    const std::size_t close = line.find('"', start + 1);
    if (close == std::string::npos) return line.substr(start + 1);
    if (line.find(',', close + 1) != std::string::npos) return std::nullopt;
    return line.substr(start + 1, close - start - 1);
  }
  if (line.find(',', start) != std::string::npos) return std::nullopt;
  const std::size_t last = line.find_last_not_of(' ');
  return line.substr(start, last - start + 1);
}

}  // namespace

// Keys: Enter ends the line; Backspace erases the last character; Tab and every byte from
// 0x20 up are typed; other control bytes and every extended key are ignored.
std::string Console::input_answer() {
  // The scan code an earlier one-byte read left waiting is half a key, not a character.
  keyboard_.drop_orphaned_scan_code();
  for (;;) {
    print("? ");
    EchoedLine line(screen_);
    for (;;) {
      const Key key = wait_key();
      if (key.extended()) continue;
      if (key.code == enter) break;
      if (key.code == backspace) {
        line.erase_last();
      } else if (key.code == tab || key.code >= 0x20) {
        if (line.text().size() < kAnswerMax) {
          line.add(key.code);
        } else {
          beep();
        }
      }
    }
    screen_.line_end();
    if (auto item = answer_item(line.text())) return *item;
    print_line("Redo from start");
  }
}

std::string Console::input_bounded(int limit) {
  const std::size_t most = limit > 1 ? static_cast<std::size_t>(limit - 1) : 0;
  EchoedLine line(screen_);
  for (;;) {
    const std::uint8_t byte = wait_byte();
    if (byte == enter) return line.text();
    if (byte == 0) {  // extended key: only Left does something
      if (wait_byte() == scan::left) line.erase_last();
    } else if (byte == backspace) {
      line.erase_last();
    } else if (line.text().size() < most) {
      line.add(byte);
    }
  }
}

}  // namespace console
