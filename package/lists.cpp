#include "package/lists.h"

#include <span>

#include "package/keys.h"
#include "package/output.h"
#include "package/window_kit.h"

namespace package {
namespace {

// Where a list stands on the screen.
struct ListShape {
  int column;  // of the row texts
  int first;   // screen row of the first entry
  std::span<const ListRow> rows;

  int last() const { return first + static_cast<int>(rows.size()) - 1; }
  bool holds(int row) const { return row >= first && row <= last(); }
  const ListRow& at(int row) const { return rows[static_cast<std::size_t>(row - first)]; }
};

constexpr ListShape kMailerShape{20, 4, mailer_rows};
constexpr ListShape kFlagShape{21, 6, flag_rows};

const ListShape* shape_of(int menunumber) {
  if (menunumber == kMailerList) return &kMailerShape;
  if (menunumber == kFlagList) return &kFlagShape;
  return nullptr;
}

// The lists compare single bytes: an arrow's scan code acts whether it comes as the second
// byte of an extended key or as a typed character.
using console::scan::up, console::scan::left, console::scan::right, console::scan::down;

// Takes the bar off the cursor's row and puts it `step` rows further, wrapping round.
void move_bar(State& s, int menunumber, int step) {
  const int y = s.con.cursor_row();
  s.con.set_colors(color::white, color::cyan);
  const ListShape* list = shape_of(menunumber);
  if (list == nullptr || !list->holds(y)) return;
  s.con.move_cursor(list->column, y);
  s.con.print(list->at(y).text);
  int next = y + step;
  if (next > list->last()) next = list->first;
  if (next < list->first) next = list->last();
  highlight(s, next, menunumber);
}

// The arrow bytes both lists share; every other byte does nothing here.
void arrow(State& s, std::uint8_t byte, int menunumber) {
  if (byte == up || byte == left) up_arrow(s, menunumber);
  if (byte == down || byte == right) down_arrow(s, menunumber);
}

void draw_rows(State& s, const ListShape& list) {
  for (int row = list.first; row <= list.last(); ++row) {
    s.con.move_cursor(list.column, row);
    s.con.print(list.at(row).text);
  }
}

}  // namespace

void highlight(State& s, int y, int menunumber) {
  s.con.set_colors(color::white, color::blue);
  const ListShape* list = shape_of(menunumber);
  if (list == nullptr || !list->holds(y)) return;
  s.con.move_cursor(list->column, y);
  s.con.print(list->at(y).text);
}

void down_arrow(State& s, int menunumber) { move_bar(s, menunumber, +1); }
void up_arrow(State& s, int menunumber) { move_bar(s, menunumber, -1); }

void mailer(State& s) {
  title_line(s, "Move Highlighter with Arrow Keys - ENTER to Select", 2);
  dialog_box(s, 17, 3, 39, 20, 8, " Mailer Software ");
  draw_rows(s, kMailerShape);
  highlight(s, kMailerShape.first, kMailerList);
  record(s, "Mailer/Nodelist Info\n--------------------\n");
  for (;;) {
    const std::uint8_t byte = s.con.wait_byte();
    if (byte == console::ascii::enter) break;
    arrow(s, byte, kMailerList);
  }
  record(s, "Mailer: ");
  const int row = s.con.cursor_row();
  if (kMailerShape.holds(row)) record(s, kMailerShape.at(row).recorded);
  clear_dialog_box(s, 17, 3, 39, 20, 8);
  clear_title(s, 2);
}

void mailer2(State& s) {
  s.con.set_colors(color::white, color::cyan);
  dialog_box(s, 30, 6, 55, 9, 9, "");
  s.con.move_cursor(32, 7);
  s.con.print("Do you run your mailer");
  s.con.move_cursor(31, 8);
  s.con.print(" 24 hours a day [Y/N]?");
  // The line holds "Mailer: " and the flag already; "CM" marks a mailer that never sleeps.
  if (upper(s.con.wait_byte()) == 'Y') {
    record(s, "CM\n");
  } else {
    record(s, "\n");
  }
  clear_dialog_box(s, 30, 6, 55, 9, 9);
}

void nodelist_flags(State& s) {
  title_line(s, "Press ENTER to selects flags that apply to you - Q when yer done", 2);
  dialog_box(s, 18, 5, 61, 17, 10, " Nodelist Flags ");
  s.con.set_foreground(color::white);
  draw_rows(s, kFlagShape);
  highlight(s, kFlagShape.first, kFlagList);
  record(s, "Nodelist Flags: ");
  // Every Enter records the row's code, in the order chosen; Q (or Page Down, whose second
  // byte is the same) ends the list.
  std::uint8_t byte = 0;
  do {
    byte = s.con.wait_byte();
    if (byte == console::ascii::enter) {
      const int row = s.con.cursor_row();
      if (kFlagShape.holds(row)) record(s, kFlagShape.at(row).recorded);
    } else {
      arrow(s, byte, kFlagList);
    }
  } while (upper(byte) != 'Q');
  record(s, "\n");
  clear_title(s, 2);
  clear_dialog_box(s, 18, 5, 61, 17, 10);
}

}  // namespace package
