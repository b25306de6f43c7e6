#include "ansi.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "art_stream.h"

namespace console {
namespace {

using namespace std::string_literals;

struct AnsiTest : ::testing::Test {
  Screen screen;
  AnsiDriver ansi{screen};

  std::pair<int, int> cursor() const { return {screen.cursor().column, screen.cursor().row}; }
};

TEST_F(AnsiTest, ArtLinePaintsGlyphsInTheRenditionAndLeavesTheProgramColours) {
  screen.set_colors(attribute(3, 0));
  // Dark grey blocks, blue shade on blue, bright cyan half block, then a reset blank.
  ansi.write("\x1B[0;1;30m\xDB\xDC\x1B[0;34;44m\xB0\x1B[1;36m\xDF\x1B[0m X");
  const Cell expected[] = {{0xDB, attribute(8, 0)}, {0xDC, attribute(8, 0)},
                           {0xB0, attribute(1, 1)}, {0xDF, attribute(11, 1)},
                           {' ', attribute(7, 0)},  {'X', attribute(7, 0)}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(screen.at(i + 1, 1), expected[i]) << "column " << i + 1;
  EXPECT_EQ(cursor(), std::pair(7, 1));
  EXPECT_EQ(screen.colors(), attribute(3, 0)) << "the program's colours are its own";
}

TEST_F(AnsiTest, RenditionParametersApplyLeftToRight) {
  struct Case {
    const char* params;
    int foreground, background;
  };
  const Case cases[] = {
      {"0;1;30", 8, 0},    {"30;1", 8, 0},         {"1;37", 15, 0}, {"37;1", 15, 0},
      {"31", 4, 0},        {"32", 2, 0},           {"33", 6, 0},    {"34", 1, 0},
      {"35", 5, 0},        {"36", 3, 0},           {"1;36", 11, 0}, {"0;1;36;46", 11, 3},
      {"0;1;30;47", 8, 7}, {"0;34;44", 1, 1},      {"41;43", 7, 6}, {"1;0", 7, 0},
      {"", 7, 0},          {"1;5;7;38;90", 15, 0},  // unsupported numbers change nothing
  };
  for (const Case& c : cases) {
    ansi.write("\x1B[0m\x1B[" + std::string(c.params) + "m");  // reset, then the case
    EXPECT_EQ(ansi.rendition(), attribute(c.foreground, c.background)) << c.params;
  }
}

TEST_F(AnsiTest, ForwardMovesLeaveThePassedCellsUntouched) {
  ansi.write("\x1B[31mABCDEFG\x1B[0m\r\x1B[2Cz\x1B[1C\x1B[Cy");
  EXPECT_EQ(screen.row_text(1, 1, 8), "ABzDEyG ");
  EXPECT_EQ(screen.at(3, 1), (Cell{'z', attribute(7, 0)}));
  EXPECT_EQ(screen.at(4, 1), (Cell{'D', attribute(4, 0)})) << "passed over, still red";
  EXPECT_EQ(screen.at(5, 1), (Cell{'E', attribute(4, 0)}));
}

TEST_F(AnsiTest, CursorSequencesClampToThePage) {
  struct Case {
    std::string bytes;
    int column, row;  // from (10, 10)
  };
  const Case cases[] = {
      {"\x1B[99;99H", 80, 25},
      {"\x1B[H", 1, 1},
      {"\x1B[0;0H", 1, 1},
      {"\x1B[24;30H", 30, 24},
      {"\x1B[5f", 1, 5},
      {"\x1B[;7H", 7, 1},
      {"\x1B[255D", 1, 10},
      {"\x1B[D", 9, 10},
      {"\x1B[C", 11, 10},
      {"\x1B[0C", 11, 10},
      {"\x1B[30C", 40, 10},
      {"\x1B[99999C", 80, 10},
      {"\x1B[3A", 10, 7},
      {"\x1B[30A", 10, 1},
      {"\x1B[B", 10, 11},
      {"\x1B[99B", 10, 25},
      {"\x1B[s\x1B[H\x1B[u", 10, 10},
  };
  for (const Case& c : cases) {
    screen.move_to(10, 10);
    ansi.write(c.bytes);
    EXPECT_EQ(cursor(), std::pair(c.column, c.row)) << testing::PrintToString(c.bytes);
  }
}

TEST_F(AnsiTest, EraseBlanksThePageInTheRenditionAndHomes) {
  ansi.write("\x1B[5;5Hsome text");
  ansi.write("\x1B[1;33;44m\x1B[2J");
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      ASSERT_EQ(screen.at(column, row), (Cell{' ', attribute(14, 1)})) << column << "," << row;
  EXPECT_EQ(cursor(), std::pair(1, 1));
  EXPECT_EQ(screen.colors(), attribute(7, 0));
}

TEST_F(AnsiTest, EraseToEndOfLineKeepsTheCursor) {
  ansi.write("abcdefgh\x1B[4D\x1B[44m\x1B[K");
  EXPECT_EQ(screen.row_text(1, 1, 6), "abcd  ");
  EXPECT_EQ(screen.at(5, 1).attr, attribute(7, 1));
  EXPECT_EQ(screen.at(80, 1).attr, attribute(7, 1));
  EXPECT_EQ(screen.at(4, 1).attr, attribute(7, 0));
  EXPECT_EQ(cursor(), std::pair(5, 1));
}

TEST_F(AnsiTest, ControlBytesOtherThanCarriageReturnAndLineFeedAreGlyphs) {
  ansi.write("ab\ncd\r\nx\x07\x09\x08\x00\x18\x1Ay"s);
  EXPECT_EQ(screen.row_text(1, 1, 2), "ab");
  EXPECT_EQ(screen.row_text(2, 3, 4), "cd") << "LF keeps the column";
  EXPECT_EQ(screen.row_text(3, 1, 8), "x\x07\x09\x08\x00\x18\x1Ay"s);
  EXPECT_EQ(cursor(), std::pair(9, 3));
  EXPECT_EQ(screen.bells(), 0u);
}

TEST_F(AnsiTest, WrapOnMovesOnAtOnceAndScrollsAtTheBottom) {
  ansi.write(std::string(80, 'a'));
  EXPECT_EQ(cursor(), std::pair(1, 2)) << "a glyph in column 80 ends the row at once";
  ansi.write("\x1B[25;1H\x1B[46m" + std::string(80, 'b'));
  EXPECT_EQ(cursor(), std::pair(1, 25));
  EXPECT_EQ(screen.row_text(24), std::string(80, 'b'));
  EXPECT_EQ(screen.row_text(1), std::string(80, ' ')) << "row 1 scrolled away";
  EXPECT_EQ(screen.at(1, 25), (Cell{' ', attribute(7, 3)})) << "new row in the rendition";
  ansi.write("\n");
  EXPECT_EQ(screen.row_text(23), std::string(80, 'b')) << "LF at the bottom scrolls too";
}

TEST_F(AnsiTest, WrapOffOverwritesColumn80) {
  ansi.write("\x1B[?7l\x1B[3;75H" + std::string(10, 'a') + "Z");
  EXPECT_EQ(screen.row_text(3, 75), "aaaaaZ");
  EXPECT_EQ(screen.row_text(4), std::string(80, ' '));
  EXPECT_EQ(cursor(), std::pair(80, 3));
  ansi.write(
      "\x1B[?7h"
      "b");
  EXPECT_EQ(screen.at(80, 3).glyph, 'b');
  EXPECT_EQ(cursor(), std::pair(1, 4));
}

// Every way of cutting a stream into two writes paints the same page.
TEST_F(AnsiTest, SplitWritesPaintLikeOneWrite) {
  const std::string stream =
      "\x1B[?7h\x1B[40m\x1B[2J\x1B[3C\x1B[0;1;30m\xDB\xDC\xDF\x1B[0;34;44m\xB0\xB1\r\n"
      "\x1B[26C\x1B[1;36mtext\x1B[0m\x1B[255D\x1B[12;40H\x1B[31mred";
  Screen whole;
  AnsiDriver{whole}.write(stream);
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    Screen split;
    AnsiDriver driver{split};
    driver.write(std::string_view(stream).substr(0, cut));
    driver.write(std::string_view(stream).substr(cut));
    ASSERT_EQ(split.bytes(), whole.bytes()) << "cut at " << cut;
    ASSERT_EQ(split.cursor(), whole.cursor()) << "cut at " << cut;
  }
}

TEST_F(AnsiTest, CancelledAndMalformedSequencesAreDropped) {
  struct Case {
    std::string bytes;
    std::string shown;   // row 1 from column 1
    int foreground = 7;  // rendition afterwards
  };
  const Case cases[] = {
      {"\x1B[3\x18"
       "1mA",
       "1mA"},  // CAN aborts, the rest is text
      {"\x1B[1;3\x1A"
       "X",
       "X"},                         // SUB aborts
      {"\x1B[31\x1B[32mA", "A", 2},  // ESC restarts the sequence
      {"\x1B[1 mA", "A"},            // intermediate byte
      {"\x1B[3?1mA", "A"},           // marker after a parameter
      {"\x1B[12:3mA", "A"},          // sub-parameters
      {"\x1B[5zA", "A"},             // unknown final byte
      {"\x1B[?1mA", "A"},            // private rendition
      {"\x1BXA", "A"},               // unknown escape
      {"\x1B\x1B[32mA", "A", 2},     // a doubled ESC
      {"\x1B[5\xDB"
       "A",
       "\xDB"
       "A"},                     // a glyph cannot sit in a sequence
      {"\x1B[1;2\r\nA", ""},     // line end kept, A on row 2
      {"\x1B[3J\x1B[1JA", "A"},  // erase forms other than 2
  };
  for (const Case& c : cases) {
    Screen page;
    AnsiDriver driver{page};
    driver.write(c.bytes);
    const std::string name = testing::PrintToString(c.bytes);
    EXPECT_EQ(page.row_text(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + " ") << name;
    EXPECT_EQ(foreground_of(driver.rendition()), c.foreground) << name;
  }
}

TEST_F(AnsiTest, StatusQueryChangesNothingAndAnswersNothing) {
  ansi.write("\x1B[7;9Hx");
  const PageBytes before = screen.bytes();
  const Cursor cursor_before = screen.cursor();
  ansi.write("\x1B[6n\x1B[5n\x1B[c\x1B[>c");
  EXPECT_EQ(screen.bytes(), before);
  EXPECT_EQ(screen.cursor(), cursor_before);
}

TEST_F(AnsiTest, RenditionLastsAcrossWrites) {
  ansi.write("\x1B[0;1;34m");
  screen.set_colors(attribute(0, 0));
  ansi.write("Z");
  EXPECT_EQ(screen.at(1, 1), (Cell{'Z', attribute(9, 0)}));
  ansi.write("\x1B[2J");
  EXPECT_EQ(screen.at(40, 12).attr, attribute(9, 0));
}

TEST_F(AnsiTest, NumbersAndParameterListsAreBounded) {
  ansi.write("\x1B[" + std::string(100000, '9') + "C");
  EXPECT_EQ(cursor(), std::pair(80, 1));
  // Sixteen parameters are kept; the seventeenth (blue background) is dropped.
  std::string many = "\x1B[";
  for (int i = 0; i < 16; ++i) many += "1;";
  ansi.write(many + "44m");
  EXPECT_EQ(ansi.rendition(), attribute(15, 0));
  // An endless sequence swallows what follows, then ends at its final byte.
  std::string endless = "\x1B[";
  for (int i = 0; i < 200000; ++i) endless += "2;";
  ansi.write(endless);
  ansi.write(
      "H"
      "ok");
  EXPECT_EQ(screen.row_text(2, 2, 3), "ok");
}

// Random streams of the sequences the driver knows and does not know, malformed and split
// ones among them, and runs of any bytes but ESC, most of them block glyphs.
std::vector<std::string> random_streams() {
  const char* const pieces[] = {
      "\x1B[0m",
      "\x1B[0;1;30m",
      "\x1B[0;1;36;46m",
      "\x1B[1;34;44m",
      "\x1B[37m",
      "\x1B[m",
      "\x1B[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;44m",
      "\x1B[3C",
      "\x1B[255D",
      "\x1B[C",
      "\x1B[2A",
      "\x1B[B",
      "\x1B[24;30H",
      "\x1B[99;99H",
      "\x1B[H",
      "\x1B[2J",
      "\x1B[K",
      "\x1B[s",
      "\x1B[u",
      "\x1B[?7l",
      "\x1B[?7h",
      "\x1B[6n",
      "\x1B[1 m",
      "\x1B[3?1m",
      "\x1B[12:3m",
      "\x1BX",
      "\x1B[5\xDB",
      "\x1B[3\x18",
      "\x1B[1;3\x1A",
      "\x1B\x1B[31m",
      "\x1B[",
      "\x1B",
      "\r\n",
      "\r",
      "\n",
      "\x1B[00000000000000000000000000001C",
  };
  std::mt19937 random(20241);  // fixed start value: the same streams on every run
  std::vector<std::string> streams;
  for (int round = 0; round < 60; ++round) {
    std::string& stream = streams.emplace_back();
    while (stream.size() < 6000) {
      if (random() % 3 == 0) {
        stream += pieces[random() % std::size(pieces)];
      } else {
        for (auto n = random() % 40; n > 0; --n) {
          const auto b = static_cast<char>(random() % 4 ? 0xB0 + random() % 48 : random() % 256);
          if (b != '\x1B') stream += b;
        }
      }
    }
  }
  return streams;
}

// The same random streams fed whole, in random pieces and one byte at a time leave the same
// page, cursor and rendition.
TEST_F(AnsiTest, EveryWayOfFeedingAStreamPaintsTheSame) {
  std::mt19937 random(20242);
  int round = 0;
  for (const std::string& stream : random_streams()) {
    Screen whole;
    AnsiDriver whole_driver{whole};
    whole_driver.write(stream);
    Screen pieces_page, bytes_page;
    AnsiDriver pieces_driver{pieces_page}, bytes_driver{bytes_page};
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t n = 1 + random() % 300;
      pieces_driver.write(std::string_view(stream).substr(at, n));
      at += n;
    }
    for (char c : stream) bytes_driver.write(std::string_view(&c, 1));
    ASSERT_EQ(pieces_page.bytes(), whole.bytes()) << "round " << round;
    ASSERT_EQ(bytes_page.bytes(), whole.bytes()) << "round " << round;
    ASSERT_EQ(pieces_page.cursor(), whole.cursor()) << "round " << round;
    ASSERT_EQ(bytes_page.cursor(), whole.cursor()) << "round " << round;
    ASSERT_EQ(bytes_driver.rendition(), whole_driver.rendition()) << "round " << round;
    ++round;
  }
}

// The glyph runs, on the random streams and on the streams the driver is measured on
// (synthetic art, the programs' screen files reshuffled, plain lines), paint after each
// write what the byte machine alone paints.
TEST_F(AnsiTest, GlyphRunsPaintAsTheByteMachine) {
  std::vector<std::pair<std::string, std::string>> streams;
  for (std::string& s : random_streams()) streams.emplace_back("random", std::move(s));
  streams.emplace_back("synthetic art", bench::make_art_stream(64 << 10));
  streams.emplace_back("screen files", bench::make_screen_files_stream(64 << 10));
  streams.emplace_back("plain lines", bench::make_plain_lines_stream(16 << 10));
  for (const auto& [name, stream] : streams) {
    Screen runs_page, bytes_page;
    AnsiDriver runs{runs_page}, bytes{bytes_page, AnsiDriver::Glyphs::one_at_a_time};
    for (std::size_t at = 0; at < stream.size(); at += 4096) {
      const std::string_view part = std::string_view(stream).substr(at, 4096);
      runs.write(part);
      bytes.write(part);
      ASSERT_EQ(runs_page.bytes(), bytes_page.bytes()) << name << ", at " << at;
      ASSERT_EQ(runs_page.cursor(), bytes_page.cursor()) << name << ", at " << at;
      ASSERT_EQ(runs.rendition(), bytes.rendition()) << name << ", at " << at;
    }
  }
}

// A NUL ends a CSI sequence as any byte no sequence can hold: the sequence is dropped and
// the NUL painted, whatever follows it and however the write is cut.
TEST_F(AnsiTest, NulAfterCsiIsPaintedWithWhatFollows) {
  const std::string tail = "0123456789abcdefXYZ";  // 16 bytes and more
  const std::string stream = "\x1B[\0"s + tail;
  for (const auto glyphs : {AnsiDriver::Glyphs::runs, AnsiDriver::Glyphs::one_at_a_time}) {
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      Screen page;
      AnsiDriver driver{page, glyphs};
      driver.write(std::string_view(stream).substr(0, cut));
      driver.write(std::string_view(stream).substr(cut));
      EXPECT_EQ(page.row_text(1, 1, 21), "\0"s + tail + " ") << "cut at " << cut;
      EXPECT_EQ(page.cursor().column, 21) << "cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace console
