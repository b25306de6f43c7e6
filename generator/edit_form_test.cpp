// The form editor's key rules, driven with scripted keys. A script that runs out ends the
// call from inside the key wait (RunEnded), which leaves the values and the cursor exactly
// as the editor had them before reading the next key.
#include "generator/edit_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/scripted_host.h"

namespace generator {
namespace {

using namespace std::string_literals;
namespace keys = console::keys;

struct Field {
  int row, column, length;
  std::string value;
  int type = 0;
  int guard = 0;
};

// A scripted host that can look at or change the page once, at the editor's first wait.
class HookHost : public console::ScriptedHost {
 public:
  std::function<void()> at_first_wait;
  void wait_for_key(console::Keyboard& keys) override {
    if (at_first_wait) {
      at_first_wait();
      at_first_wait = nullptr;
    }
    console::ScriptedHost::wait_for_key(keys);
  }
};

struct Outcome {
  std::vector<std::string> values;  // index 1 to n
  bool returned;                    // finished or left with Esc (not still waiting)
  console::Cursor cursor;
  unsigned beeps;
};

class EditForm : public ::testing::Test {
 protected:
  EditForm() { con.screen().set_wrap(console::Wrap::deferred); }

  Outcome edit(const std::vector<Field>& fields, std::string_view script) {
    const std::size_t n = fields.size() + 1;
    std::vector<std::int16_t> rows(n), columns(n), guard(n), lengths(n), types(n);
    std::vector<std::string> values(n, "unused");
    for (std::size_t i = 1; i < n; ++i) {
      const Field& f = fields[i - 1];
      rows[i] = static_cast<std::int16_t>(f.row);
      columns[i] = static_cast<std::int16_t>(f.column);
      lengths[i] = static_cast<std::int16_t>(f.length);
      types[i] = static_cast<std::int16_t>(f.type);
      guard[i] = static_cast<std::int16_t>(f.guard);
      values[i] = f.value;
    }
    const auto count = static_cast<std::int16_t>(fields.size());
    // Keys arrive just after the call has started, so the editor's first wait comes first.
    host.type_at(host.now() + console::Millis(1), script);
    bool returned = true;
    try {
      edit_form(con, rows, columns, count, guard, values, lengths, types);
    } catch (const console::RunEnded&) {
      returned = false;
    }
    EXPECT_EQ(values[0], "unused");
    return {std::vector<std::string>(values.begin() + 1, values.end()), returned,
            con.screen().cursor(), host.beeps()};
  }

  HookHost host;
  console::Console con{host};
};

// One field of width 6 at column 40 of row 5; the state is read while the editor waits for
// the key after the script.
struct Case {
  const char* name;
  std::string start;
  int type;
  std::string script;
  std::string value;
  int column;
  unsigned beeps;
};

TEST_F(EditForm, KeyRulesInOneField) {
  const Case cases[] = {
      {"overwrite moves right", "", 0, "ab", "ab    ", 42, 0},
      {"overwrite in the last cell stays there", "abcdef", 0,
       "\0O"s
       "XY",
       "abcdeY", 45, 0},
      {"insert shifts the rest and drops the last byte", "abcdef", 0,
       "\0R"s
       "Z",
       "Zabcde", 41, 0},
      {"insert in the last cell overwrites it", "abcdef", 0,
       "\0O\0R"s
       "Z",
       "abcdeZ", 45, 0},
      {"backspace in the first cell does nothing", "abc", 0, "\b", "abc   ", 40, 0},
      {"backspace deletes to the left", "abcd", 0,
       "\0M\0M"s
       "\b",
       "acd   ", 41, 0},
      {"delete pulls the rest left", "abcdef", 0, "\0M\0S"s, "acdef ", 41, 0},
      {"delete in the last cell blanks it", "abcdef", 0, "\0O\0S"s, "abcde ", 45, 0},
      {"end on an empty field goes to the last cell", "", 0, "\0O"s, "      ", 45, 0},
      {"end goes behind the last letter", " ab", 0, "\0O"s, " ab   ", 43, 0},
      {"home on an empty field goes to the first cell", "", 0, "\0M\0M\0G"s, "      ", 40, 0},
      {"home goes to the first letter", "  xy", 0, "\0O\0G"s, "  xy  ", 42, 0},
      {"left stops at the first cell", "", 0, "\0K"s, "      ", 40, 0},
      {"right stops at the last cell", "", 0, "\0M\0M\0M\0M\0M\0M\0M"s, "      ", 45, 0},
      {"ctrl+d right, ctrl+s left", "", 0, "\x04\x04\x13", "      ", 41, 0},
      {"alt+r moves left like ctrl+s", "", 0, "\0M\0M"s + std::string(keys::alt_r), "      ", 41,
       0},
      {"ctrl+f3 clears and goes home", "abcdef", 0, "\0M\0M"s + std::string(keys::ctrl_f3),
       "      ", 40, 0},
      {"type 1 refuses - . and letters", "", 1, "-.a", "      ", 40, 3},
      {"type 1 takes digits and space", "", 1, "1 2", "1 2   ", 43, 0},
      {"type 2 takes - and .", "", 2, "-.9", "-.9   ", 43, 0},
      {"type 2 refuses letters", "", 2, "x", "      ", 40, 1},
      {"type 0 takes 128 to 254", "", 0, "\x80\xFE", "\x80\xFE    ", 42, 0},
      {"other types take everything", "", 7, "a-", "a-    ", 42, 0},
      {"byte 255, control bytes and other keys are ignored", "ab", 0,
       "\xFF\x01\t\n"s + std::string(keys::page_down), "ab    ", 40, 0},
      {"a long start value is cut", "abcdefgh", 0, "", "abcdef", 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned beeps_before = host.beeps();
    const Outcome out = edit({{5, 40, 6, c.start, c.type}}, c.script);
    EXPECT_FALSE(out.returned);
    EXPECT_EQ(out.values[0], c.value);
    EXPECT_EQ(out.cursor.column, c.column);
    EXPECT_EQ(out.cursor.row, 5);
    EXPECT_TRUE(out.cursor.visible);
    EXPECT_EQ(out.beeps - beeps_before, c.beeps);
    // The field shows its value.
    EXPECT_EQ(con.screen().row_text(5, 40, 45), c.value);
  }
}

TEST_F(EditForm, GuardedEscBeepsAndUnguardedEscLeavesPadded) {
  const Outcome guarded = edit({{5, 40, 6, "ab", 0, 1}}, "\x1B");
  EXPECT_FALSE(guarded.returned);
  EXPECT_EQ(guarded.beeps, 1u);
  EXPECT_EQ(guarded.values[0], "ab    ");

  // Cut at entry, then Esc: the cut part is gone, the padding stays, the cursor is shown.
  const Outcome left = edit({{5, 40, 6, "abcdefgh"}, {6, 40, 3, "x"}},
                            "\0P"s
                            "\0M\x1B");
  EXPECT_TRUE(left.returned);
  EXPECT_EQ(left.values, (std::vector<std::string>{"abcdef", "x  "}));
  EXPECT_TRUE(left.cursor.visible);
  EXPECT_EQ(left.cursor.column, 41);
  EXPECT_EQ(left.cursor.row, 6);
}

TEST_F(EditForm, MovesBetweenFields) {
  const std::vector<Field> three = {{5, 40, 6, ""}, {6, 30, 4, ""}, {8, 10, 2, ""}};
  struct Move {
    const char* name;
    std::string script;
    int column, row;
  };
  const Move moves[] = {
      {"enter goes to the next field's first cell", "\0M\r"s, 30, 6},
      {"down, ctrl+x and alt+o go on", "\0P\x18"s, 10, 8},
      {"alt+o like ctrl+x", std::string(keys::alt_o), 30, 6},
      {"down in the last field stays there, first cell", "\r\r\0M\0P"s, 10, 8},
      {"up and ctrl+e go back", "\r\r\0H\x05"s, 40, 5},
      {"up in the first field goes to its first cell", "\0M\0M\0H"s, 40, 5},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    const Outcome out = edit(three, m.script);
    EXPECT_FALSE(out.returned);
    EXPECT_EQ(out.cursor.column, m.column);
    EXPECT_EQ(out.cursor.row, m.row);
  }
}

TEST_F(EditForm, FinishTrimsTrailingSpacesOnly) {
  // Typed from the third cell; byte 0 from the caller becomes a space before the trim.
  const std::vector<Field> two = {{5, 40, 6, ""}, {6, 40, 6, "a\0b\0"s}};
  const Outcome by_enter = edit(two,
                                "\0M\0M"s
                                "ab\r\r");
  EXPECT_TRUE(by_enter.returned);
  EXPECT_EQ(by_enter.values, (std::vector<std::string>{"  ab", "a b"}));
  EXPECT_FALSE(by_enter.cursor.visible);

  const Outcome by_ctrl_f10 = edit(two, "x"s + std::string(keys::ctrl_f10));
  EXPECT_TRUE(by_ctrl_f10.returned);
  EXPECT_EQ(by_ctrl_f10.values, (std::vector<std::string>{"x", "a b"}));
}

TEST_F(EditForm, CursorShapeFollowsTheMode) {
  struct Shape {
    std::string script;
    int top, bottom;
  };
  for (const Shape& s : {Shape{"", 7, 7}, Shape{"\0R"s, 0, 7}, Shape{"\0R\0R"s, 6, 7}}) {
    const Outcome out = edit({{5, 40, 6, ""}}, s.script);
    EXPECT_EQ(out.cursor.top, s.top) << s.script.size();
    EXPECT_EQ(out.cursor.bottom, s.bottom) << s.script.size();
  }
}

TEST_F(EditForm, DrawsInTheCallersColoursAndRewritesOnlyChangedCells) {
  con.set_colors(5, 7);
  // After entry, mark every cell of the field; what an edit rewrites loses its mark.
  const auto mark = [this] {
    for (int column = 40; column <= 45; ++column) {
      EXPECT_EQ(con.screen().at(column, 5).attr, console::attribute(5, 7));
      con.screen().put(column, 5, {'#', console::attribute(5, 7)});
    }
  };
  host.at_first_wait = mark;
  edit({{5, 40, 6, "abcdef"}}, "X");
  EXPECT_EQ(con.screen().row_text(5, 40, 45), "X#####");

  host.at_first_wait = mark;
  edit({{5, 40, 6, "abcdef"}}, "\0S"s);  // delete: the whole field again
  EXPECT_EQ(con.screen().row_text(5, 40, 45), "bcdef ");

  host.at_first_wait = mark;
  edit({{5, 40, 6, "abcdef"}}, "\0M\0M\0O\0G"s);  // moves rewrite nothing
  EXPECT_EQ(con.screen().row_text(5, 40, 45), "######");
}

TEST_F(EditForm, NoFieldsReturnsAtOnce) {
  const Outcome out = edit({}, "");
  EXPECT_TRUE(out.returned);
}

}  // namespace
}  // namespace generator
