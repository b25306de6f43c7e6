#include "generator/edit_form.h"

#include <algorithm>

namespace generator {
namespace {

// The rules look at the first byte of a key, or at the scan code of an extended key once
// that has been handed on in its place.
namespace ascii = console::ascii;
namespace scan = console::scan;

bool accepts(std::int16_t field_type, int byte) {
  const bool digit_or_space = (byte >= '0' && byte <= '9') || byte == ' ';
  switch (field_type) {
    case 1:
      return digit_or_space;
    case 2:
      return digit_or_space || byte == '-' || byte == '.';
    default:
      return true;
  }
}

// One call's working state and the caller's arrays it edits.
class FormEditor {
 public:
  FormEditor(console::Console& con, const std::vector<std::int16_t>& rows,
             const std::vector<std::int16_t>& columns, int field_count,
             const std::vector<std::int16_t>& esc_guard, std::vector<std::string>& values,
             const std::vector<std::int16_t>& lengths, const std::vector<std::int16_t>& field_types)
      : con_(con),
        rows_(rows),
        columns_(columns),
        field_count_(field_count),
        esc_guard_(esc_guard),
        values_(values),
        lengths_(lengths),
        field_types_(field_types) {}

  void run() {
    enter();
    for (;;) {
      show_cursor_at(cursor_column_);
      const console::Key key = con_.wait_key();
      switch (handle(key)) {
        case Outcome::go_on:
          break;
        case Outcome::finish:
          finish();
          return;
        case Outcome::escape:
          return;  // values stay padded; the cursor stays shown in its cell
      }
    }
  }

 private:
  enum class Outcome { go_on, finish, escape };

  void enter() {
    con_.hide_cursor();
    insert_mode_ = false;
    cursor_top_ = 7;
    cursor_bottom_ = 7;
    for (int i = 1; i <= field_count_; ++i) values_[i].resize(width(i), ' ');
    for (int i = 1; i <= field_count_; ++i) {
      for (int j = 0; j < width(i); ++j) {
        con_.locate({.column = columns_[i] + j, .row = rows_[i]});
        con_.print(values_[i].substr(static_cast<std::size_t>(j), 1));
      }
    }
    current_field_ = 1;
    cursor_column_ = columns_[1];
  }

  void finish() {
    for (int i = 1; i <= field_count_; ++i) {
      std::string& value = values_[i];
      std::replace(value.begin(), value.end(), '\0', ' ');
      value.erase(value.find_last_not_of(' ') + 1);
    }
    con_.hide_cursor();
  }

  // The key rules, in their order. A rule that changes `code` hands the key on to the rules
  // after it as that other key. Codes are compared once an extended key's scan code stands in
  // their place, so an extended key whose scan code equals a control byte acts as that
  // control key (Alt+R as Ctrl+S, Alt+O as Ctrl+X).
  Outcome handle(const console::Key& key) {
    const int i = current_field_;
    int code = key.code;
    std::string& value = values_[i];
    const int first = columns_[i];
    const int last = columns_[i] + width(i) - 1;
    const auto p = static_cast<std::size_t>(cursor_column_ - first);  // 0-based

    // Esc leaves the form with the values padded, unless the field refuses it.
    if (code == ascii::esc) {
      if (esc_guard_[i] == 1) {
        con_.beep();
        return Outcome::go_on;
      }
      return Outcome::escape;
    }
    // A typed character the field's type accepts is overtyped, or inserted in insert mode
    // (the field's last character falls off), and the cursor moves on as for Right; one it
    // does not accept beeps.
    if (code >= 32 && code <= 254) {
      if (!accepts(field_types_[i], code)) {
        con_.beep();
        return Outcome::go_on;
      }
      const char byte = static_cast<char>(code);
      if (insert_mode_) {
        value.insert(p, 1, byte);
        value.resize(static_cast<std::size_t>(width(i)));
        redraw_field(i);
      } else {
        value[p] = byte;
        con_.print(std::string(1, byte));
      }
      code = scan::right;
    }
    // An extended key from here on is its scan code.
    if (code == 0) code = key.scan;
    // Backspace steps left and deletes there as Delete does; on the first cell it does nothing.
    if (code == ascii::backspace) {
      if (cursor_column_ <= first) return Outcome::go_on;
      --cursor_column_;
      show_cursor_at(cursor_column_);
      code = scan::del;
    }
    const std::size_t q = static_cast<std::size_t>(cursor_column_ - first);
    switch (code) {
      case scan::right:  // one cell right, not past the field's last
      case ascii::ctrl_d:
        if (cursor_column_ < last) ++cursor_column_;
        return Outcome::go_on;
      case scan::left:  // one cell left, not before the field's first
      case ascii::ctrl_s:
        if (cursor_column_ > first) --cursor_column_;
        return Outcome::go_on;
      case scan::end: {  // just past the last non-blank, at most the last cell; blank: the last
        const std::size_t end = value.find_last_not_of(' ');
        cursor_column_ =
            end == std::string::npos ? last : std::min(last, first + static_cast<int>(end) + 1);
        return Outcome::go_on;
      }
      case scan::home: {  // onto the first non-blank; blank: the first cell
        const std::size_t start = value.find_first_not_of(' ');
        cursor_column_ = start == std::string::npos ? first : first + static_cast<int>(start);
        return Outcome::go_on;
      }
      case scan::down:  // the next field's first cell; in the last field, its first cell
      case ascii::ctrl_x:
        move_to_field(std::min(i + 1, field_count_));
        return Outcome::go_on;
      case scan::up:  // the previous field's first cell; in the first field, its first cell
      case ascii::ctrl_e:
        move_to_field(std::max(i - 1, 1));
        return Outcome::go_on;
      case scan::del:  // removes the character under the cursor; the rest moves left
        value.erase(q, 1);
        value.push_back(' ');
        redraw_field(i);
        return Outcome::go_on;
      case scan::ctrl_f3:  // blanks the whole field, cursor to its first cell
        value.assign(static_cast<std::size_t>(width(i)), ' ');
        cursor_column_ = first;
        redraw_field(i);
        return Outcome::go_on;
      case scan::insert:  // toggles insert mode, shown by a full-cell cursor
        insert_mode_ = !insert_mode_;
        cursor_top_ = insert_mode_ ? 0 : 6;
        cursor_bottom_ = 7;
        return Outcome::go_on;
      default:
        break;
    }
    // Enter before the last field moves on as Down does.
    if (code == ascii::enter && i != field_count_) {
      move_to_field(i + 1);
      return Outcome::go_on;
    }
    // Ctrl+F10 finishes the form from any field, Enter from the last; every other key does
    // nothing.
    if (code == scan::ctrl_f10) code = ascii::enter;
    if (code == ascii::enter) return Outcome::finish;
    return Outcome::go_on;
  }

  int width(int i) const { return lengths_[i]; }

  void move_to_field(int field) {
    current_field_ = field;
    cursor_column_ = columns_[field];
  }

  void show_cursor_at(int column) {
    con_.locate({.column = column,
                 .row = rows_[current_field_],
                 .visible = true,
                 .top = cursor_top_,
                 .bottom = cursor_bottom_});
  }

  // The whole value from the field's first cell.
  void redraw_field(int i) {
    show_cursor_at(columns_[i]);
    con_.print(values_[i]);
  }

  console::Console& con_;
  const std::vector<std::int16_t>& rows_;
  const std::vector<std::int16_t>& columns_;
  const int field_count_;
  const std::vector<std::int16_t>& esc_guard_;
  std::vector<std::string>& values_;
  const std::vector<std::int16_t>& lengths_;
  const std::vector<std::int16_t>& field_types_;

  int current_field_ = 1;
  int cursor_column_ = 0;
  bool insert_mode_ = false;
  int cursor_top_ = 7;
  int cursor_bottom_ = 7;
};

}  // namespace

void edit_form(console::Console& con, const std::vector<std::int16_t>& rows,
               const std::vector<std::int16_t>& columns, const std::int16_t& field_count,
               const std::vector<std::int16_t>& esc_guard, std::vector<std::string>& values,
               const std::vector<std::int16_t>& lengths,
               const std::vector<std::int16_t>& field_types) {
  if (field_count < 1) return;
  FormEditor(con, rows, columns, field_count, esc_guard, values, lengths, field_types).run();
}

}  // namespace generator
