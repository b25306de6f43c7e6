/*
 * Drives both line editors with scripted keys and checks the returned text, the cells and the
 * cursor. Keys are queued before the editor is called, since it runs until Enter, and a script
 * without one ends in RunEnded. Tests that loop over cases build a new host and console each time,
 * so that no cursor position or leftover key reaches the next case.
 */
#include <gtest/gtest.h>

#include <string>

#include "console.h"
#include "scripted_host.h"

namespace console {
namespace {

using namespace std::string_literals;

// The console is built from the host, so the host must be declared first: members are constructed
// in declaration order and destroyed in reverse.
struct LineInputTest : ::testing::Test {
  ScriptedHost host;
  Console con{host};

  std::pair<int, int> cursor() const { return {con.cursor_column(), con.cursor_row()}; }
  Cell cell(int column, int row) const { return con.screen().at(column, row); }
};

// --- the answer line ------------------------------------------------------------------

TEST_F(LineInputTest, AnswerLineTakesOneItem) {
  struct Case {
    std::string keys, answer;
  };
  // Keys holding a zero byte need the s suffix, because a plain literal would end at the first
  // zero. The Esc case is split in two literals so that the hex escape does not swallow the digit
  // 1 after it.
  const Case cases[] = {
      {"2\r", "2"},
      {" 2\r", "2"},
      {"2 \r", "2"},
      {"\t \t2\r", "2"},
      {"02\r", "02"},
      {"2.\r", "2."},
      {"two\r", "two"},
      {"12\r", "12"},
      {"\r", ""},
      {"   \r", ""},
      {"\"3\"\r", "3"},
      {" \"3\" \r", "3"},
      {"\"1,2\"\r", "1,2"},
      {"\" 2 \"\r", " 2 "},
      {"\"3\r", "3"},
      {"a\"b\r", "a\"b"},
      {"a b \r", "a b"},
      {"Q\r", "Q"},
      {"12\b\r", "1"},
      {"\b\b1\r", "1"},
      {"1"s + "\0K\0H\0S"s + "\r", "1"},
      {"\x1B"
       "1\x01\x1F\r",
       "1"},
      {"a\tb\r", "a\tb"},
      {"\x82t\xE9\r", "\x82t\xE9"},
  };
  for (const Case& c : cases) {
    ScriptedHost h;
    Console console{h};
    h.type(c.keys);
    EXPECT_EQ(console.input_answer(), c.answer) << testing::PrintToString(c.keys);
  }
}

TEST_F(LineInputTest, AnswerLineEchoesAfterThePromptAndEndsWithALineEnd) {
  con.move_cursor(30, 12);
  // The prompt fills columns 30 and 31, a goes to 32 and b to 33; Backspace returns to 33, where c
  // replaces b.
  host.type("ab\bc\r");
  EXPECT_EQ(con.input_answer(), "ac");
  EXPECT_EQ(con.screen().row_text(12, 30, 34), "? ac ");
  EXPECT_EQ(cursor(), std::pair(1, 13));
}

TEST_F(LineInputTest, CommaOutsideQuotesAsksAgainBelowAndLeavesTheRest) {
  con.set_colors(8, 0);
  con.print_line("menu line");
  con.move_cursor(1, 12);
  con.print("Choose You Interest: [Q/Quit]");
  // Two refused lines and a good one. The second is refused for the comma after its closing quote.
  // The blank before the last 2 is echoed but is not part of the answer.
  host.type("1,2\r\"3\",4\r 2\r");
  EXPECT_EQ(con.input_answer(), "2");
  EXPECT_EQ(con.screen().row_text(1, 1, 10), "menu line ");
  EXPECT_EQ(con.screen().row_text(12, 1, 35), "Choose You Interest: [Q/Quit]? 1,2 ");
  EXPECT_EQ(con.screen().row_text(13, 1, 16), "Redo from start ");
  EXPECT_EQ(con.screen().row_text(14, 1, 8), "? \"3\",4 ");
  EXPECT_EQ(con.screen().row_text(15, 1, 16), "Redo from start ");
  EXPECT_EQ(con.screen().row_text(16, 1, 5), "?  2 ");
  EXPECT_EQ(cursor(), std::pair(1, 17));
  EXPECT_EQ(cell(1, 13).attr, attribute(8, 0));
}

TEST_F(LineInputTest, AnswerLineHoldsAt255AndBeepsForEachFurtherKey) {
  // Of the 300 keys 255 are stored and 45 beep; Backspace then removes the 255th, which leaves
  // 254.
  host.type(std::string(300, 'x') + "\b\r");
  EXPECT_EQ(con.input_answer(), std::string(254, 'x'));
  EXPECT_EQ(host.beeps(), 45u);
}

// An answer that reaches column 80 exactly: the deferred rule adds no empty row.
TEST_F(LineInputTest, AnswerLineEndFollowsThePageWrapRule) {
  for (Wrap rule : {Wrap::deferred, Wrap::immediate}) {
    ScriptedHost h;
    Console console{h};
    console.screen().set_wrap(rule);
    // With the two columns of the prompt, 78 glyphs fill row 1. The immediate rule has already
    // moved to row 2 when Enter ends the line, hence row 3; the deferred rule is still on row 1,
    // hence row 2.
    h.type(std::string(78, 'x') + "\r");
    console.input_answer();
    EXPECT_EQ(console.cursor_row(), rule == Wrap::deferred ? 2 : 3);
    EXPECT_EQ(console.cursor_column(), 1);
  }
}

TEST_F(LineInputTest, BackspaceCrossesAWrappedRow) {
  con.screen().set_wrap(Wrap::deferred);
  // The last x sits in column 80 and y wraps to row 2. The first Backspace blanks y, the second
  // goes back up to column 80, and Z lands there.
  host.type(std::string(78, 'x') + "y\b\bZ\r");
  EXPECT_EQ(con.input_answer(), std::string(77, 'x') + "Z");
  EXPECT_EQ(cell(80, 1).glyph, 'Z');
  EXPECT_EQ(cell(1, 2).glyph, ' ') << "the erased y";
}

TEST_F(LineInputTest, BackspaceAfterTheAnswerScrolledThePage) {
  con.move_cursor(1, 25);
  // The 78th glyph fills column 80 and scrolls; the 77th was shown on row 25 before that.
  host.type(std::string(79, 'x') + "\b\b\b" + "\r");
  // The three erased glyphs were at column 1 of row 25 and columns 80 and 79 of row 24. The last
  // two are found only if the positions stored before the scroll moved up with the page.
  EXPECT_EQ(con.input_answer(), std::string(76, 'x'));
  EXPECT_EQ(con.screen().row_text(24, 1, 80), "? " + std::string(76, 'x') + "  ");
  EXPECT_EQ(con.screen().row_text(25), std::string(80, ' '));
  // Erasing left the cursor on row 24, so the line end reaches row 25 without a second scroll.
  EXPECT_EQ(cursor(), std::pair(1, 25));
}

// --- the bounded line ---------------------------------------------------------------

struct BoundedTest : LineInputTest {
  // A 15-cell placeholder at (31, 9) in white on cyan, the cursor on its first cell.
  void SetUp() override {
    con.set_colors(15, 3);
    con.move_cursor(31, 9);
    con.print(std::string(15, '\xB1'));
    con.move_cursor(31, 9);
  }
};

TEST_F(BoundedTest, TakesAtMostLimitLessOneSilently) {
  // Seventeen keys for a limit of 16: p and q are dropped, and the cursor stops at 31 + 15 = 46.
  host.type("abcdefghijklmnopq\r");
  EXPECT_EQ(con.input_bounded(16), "abcdefghijklmno");
  EXPECT_EQ(con.screen().row_text(9, 30, 47), " abcdefghijklmno  ");
  EXPECT_EQ(host.beeps(), 0u);
  EXPECT_EQ(cursor(), std::pair(46, 9)) << "Enter is not shown";
}

TEST_F(BoundedTest, LimitsOfTheAnswers) {
  struct Case {
    int limit;
    std::string keys, answer;
  };
  // The limit counts one more than the characters kept: 3 keeps two, and 1 keeps none, so every
  // key but Enter is dropped.
  const Case cases[] = {{3, "NYC\r", "NY"},
                        {13, "555-123-45678\r", "555-123-4567"},
                        {21, std::string(25, 'r') + "\r", std::string(20, 'r')},
                        {1, "abc\r", ""}};
  for (const Case& c : cases) {
    ScriptedHost h;
    Console console{h};
    h.type(c.keys);
    EXPECT_EQ(console.input_bounded(c.limit), c.answer) << c.limit;
  }
}

TEST_F(BoundedTest, BackspaceAndLeftEraseToBlanksNotThePlaceholder) {
  // Backspace removes d and Left removes c. Columns 33 and 34 turn blank in the current colours,
  // while 35 and 36 still show the placeholder.
  host.type("abcd\b"s + "\0K"s + "\r");
  EXPECT_EQ(con.input_bounded(16), "ab");
  EXPECT_EQ(con.screen().row_text(9, 31, 36), "ab  \xB1\xB1");
  EXPECT_EQ(cell(33, 9), (Cell{' ', attribute(15, 3)}));
  EXPECT_EQ(cursor(), std::pair(33, 9));
}

TEST_F(BoundedTest, ErasingWithNothingTypedDoesNothing) {
  // A mark just left of the field shows whether an erase with nothing typed steps out of it.
  con.screen().put(30, 9, Cell{'|', attribute(0, 3)});
  host.type("\b"s + "\0K"s + "\bx\r");
  EXPECT_EQ(con.input_bounded(16), "x");
  EXPECT_EQ(cell(30, 9), (Cell{'|', attribute(0, 3)}));
  EXPECT_EQ(con.screen().row_text(9, 31, 32), "x\xB1");
}

TEST_F(BoundedTest, OtherExtendedKeysAreIgnoredWhole) {
  std::string keys = "a";
  // Both bytes of each key must be consumed: if only the 0 were skipped, the scan code of Up, 72,
  // would be typed as H.
  for (auto k : {keys::up, keys::down, keys::right, keys::home, keys::end, keys::del, keys::insert,
                 keys::page_down, keys::ctrl_f3})
    keys += k;
  host.type(keys + "\0\x3B"s + "b\r");  // F1 too
  EXPECT_EQ(con.input_bounded(16), "ab");
  EXPECT_EQ(con.screen().row_text(9, 31, 33), "ab\xB1");
}

TEST_F(BoundedTest, EscTabAndCtrlJAreStoredAndShownAsGlyphs) {
  // Only 0, Backspace and Enter are special to this editor. The bell byte is stored like a letter
  // and drawn as a glyph, so it makes no sound.
  host.type("\x1B\t\n\x07z\r");
  EXPECT_EQ(con.input_bounded(16), "\x1B\t\n\x07z");
  EXPECT_EQ(con.screen().row_text(9, 31, 36), "\x1B\t\n\x07z\xB1");
  EXPECT_EQ(cell(33, 9).attr, attribute(15, 3));
  EXPECT_EQ(host.beeps(), 0u);
}

TEST_F(BoundedTest, EnterAtOnceGivesAnEmptyAnswer) {
  host.type("\r");
  EXPECT_EQ(con.input_bounded(16), "");
  EXPECT_EQ(con.screen().row_text(9, 31, 45), std::string(15, '\xB1'));
}

TEST_F(BoundedTest, ScanCodeLeftByAKeyReadAsOneByteIsTyped) {
  host.type(std::string(keys::down) + "\r");
  // Reading one byte of Down leaves its scan code 80, which is P. Unlike the answer line, the
  // bounded line does not drop it.
  EXPECT_EQ(con.wait_byte(), 0);
  EXPECT_EQ(con.input_bounded(16), "P");
}

TEST_F(LineInputTest, RunEndsWhenTheKeysRunOut) {
  host.type("abc");
  // Without Enter the typed text is not returned as a partial answer; the wait for the next key
  // throws.
  EXPECT_THROW(con.input_bounded(16), RunEnded);
  ScriptedHost h;
  Console console{h};
  h.type("abc");
  EXPECT_THROW(console.input_answer(), RunEnded);
}

}  // namespace
}  // namespace console
