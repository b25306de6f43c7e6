// Structure of the two logos: line counts, leading sequences, the escape sequences and
// glyphs they use, their widths, and the rows and columns they reach when painted through
// the console's ANSI driver.
#include "art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/console.h"
#include "core/scripted_host.h"

namespace loader {
namespace {

using console::attribute;

// What one art line does when written from column 1: the escape sequences it uses, the
// glyphs it writes, and the last column a glyph lands in (cursor-forward moves count as
// columns passed over).
struct LineShape {
  std::vector<std::string> sequences;
  std::set<unsigned char> glyphs;
  int last_column = 0;
};

LineShape shape_of(std::string_view line) {
  LineShape shape;
  int column = 0;  // columns passed so far
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1B' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
      const std::string sequence(line.substr(i, end + 1 - i));
      if (line[end] == 'C') {
        const std::string digits = sequence.substr(2, sequence.size() - 3);
        column += digits.empty() ? 1 : std::stoi(digits);
      }
      shape.sequences.push_back(sequence);
      i = end + 1;
    } else {
      shape.glyphs.insert(static_cast<unsigned char>(line[i]));
      shape.last_column = ++column;
      ++i;
    }
  }
  return shape;
}

const std::set<std::string> kColorSequences = {
    "\x1B[0m",      "\x1B[0;1m",       "\x1B[0;1;30m",   "\x1B[0;30m",    "\x1B[40m",
    "\x1B[0;44m",   "\x1B[0;1;44m",    "\x1B[0;34m",     "\x1B[0;34;44m", "\x1B[0;36m",
    "\x1B[0;1;36m", "\x1B[0;1;36;46m", "\x1B[0;1;30;47m"};
const std::set<std::string> kGaps = {"\x1B[1C", "\x1B[2C", "\x1B[3C", "\x1B[5C"};

bool allowed(const std::string& sequence, const std::set<std::string>& extra) {
  return kColorSequences.contains(sequence) || kGaps.contains(sequence) || extra.contains(sequence);
}

TEST(ArtLines, SplitAtCrLfOnly) {
  const auto split = [](std::string_view s) {
    return art_lines({reinterpret_cast<const unsigned char*>(s.data()), s.size()});
  };
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split("a\r\n\r\nb\r\n"), (V{"a", "", "b"}));
  EXPECT_EQ(split("a\r\nb"), (V{"a", "b"}));
  EXPECT_EQ(split("a\nb\rc\r\n"), (V{"a\nb\rc"}));
  EXPECT_EQ(split(""), V{});
}

// Every line of both files is a single output string: no line ends or control bytes of
// its own, and the file ends with the last line's CR LF.
TEST(Art, LinesHoldNoControlBytes) {
  for (const auto& lines : {small_logo_lines(), large_logo_lines()}) {
    for (std::string_view line : lines) {
      for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 || byte == 0x1B) << "byte " << int{byte};
      }
    }
  }
}

TEST(SmallLogo, SixLinesFromColumn31Of17Then18Cells) {
  const auto lines = small_logo_lines();
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const std::string_view lead = i == 0 ? "\x1B[0;1m\x1B[30C" : "\x1B[30C";
    EXPECT_TRUE(lines[i].starts_with(lead));
    const LineShape shape = shape_of(lines[i].substr(lead.size()));
    EXPECT_EQ(shape.last_column, i == 0 ? 17 : 18);
    for (const std::string& s : shape.sequences) EXPECT_TRUE(allowed(s, {})) << s.substr(1);
    for (unsigned char g : shape.glyphs) {
      EXPECT_TRUE(g == 0xDB || g == 0xDC || g == 0xDF) << "glyph " << int{g};
    }
  }
}

TEST(LargeLogo, TwentyTwoLinesOfBlockGlyphsGappedByCursorMoves) {
  const auto lines = large_logo_lines();
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_TRUE(lines[0].starts_with("\x1B[40m\x1B[2J"));
  const std::set<unsigned char> glyphs = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF};
  int widest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const LineShape shape = shape_of(i == 0 ? lines[i].substr(9) : lines[i]);
    EXPECT_LE(shape.last_column, 79);
    widest = std::max(widest, shape.last_column);
    for (const std::string& s : shape.sequences) EXPECT_TRUE(allowed(s, {})) << s.substr(1);
    for (unsigned char g : shape.glyphs) EXPECT_TRUE(glyphs.contains(g)) << "glyph " << int{g};
  }
  EXPECT_EQ(widest, 79);
}

// A console on a scripted host, for painting art through the ANSI driver.
struct Painter {
  console::ScriptedHost host;
  console::Console con{host};
  console::Screen before;

  // Writes `line` and its line end; returns the rows and columns whose cells changed.
  std::set<std::pair<int, int>> paint(std::string_view line) {
    before = con.screen();
    con.write_stdout(std::string(line) + "\n");
    std::set<std::pair<int, int>> changed;
    for (int row = 1; row <= console::kRows; ++row) {
      for (int column = 1; column <= console::kColumns; ++column) {
        if (con.screen().at(column, row) != before.at(column, row)) changed.insert({row, column});
      }
    }
    return changed;
  }
};

TEST(SmallLogo, PaintsRows8To13InGreysOnBlackAndBlueLeavingWhiteSet) {
  Painter p;
  p.con.write_stdout("\x1B[40m\x1B[2J\x1B[40m\n\n\n\n\n\n\n");
  int grey_on_grey = 0;
  const auto lines = small_logo_lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = 8 + static_cast<int>(i);
    SCOPED_TRACE("row " + std::to_string(row));
    const auto changed = p.paint(lines[i]);
    ASSERT_FALSE(changed.empty());
    for (auto [r, column] : changed) {
      EXPECT_EQ(r, row);
      EXPECT_GE(column, 31);
      const console::Cell cell = p.con.screen().at(column, r);
      if (cell.attr == attribute(8, 7)) {
        ++grey_on_grey;
        continue;
      }
      EXPECT_TRUE(console::background_of(cell.attr) == 0 || console::background_of(cell.attr) == 1);
    }
    EXPECT_EQ(changed.rbegin()->second, i == 0 ? 47 : 48);
    EXPECT_EQ(p.con.screen().cursor().row, row + 1);
    EXPECT_EQ(p.con.screen().cursor().column, 1);
  }
  EXPECT_EQ(grey_on_grey, 1);
  // "Presents . . ." relies on the last line leaving bright white on black.
  EXPECT_EQ(p.con.ansi().rendition(), attribute(15, 0));
}

TEST(LargeLogo, PaintsEachLineOnItsOwnRowNeverReachingColumn80) {
  Painter p;
  p.con.write_stdout("\x1B[0;1;44m\x1B[2Jleft over\n");  // something for the erase to remove
  const auto lines = large_logo_lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = 1 + static_cast<int>(i);
    SCOPED_TRACE("row " + std::to_string(row));
    const auto changed = p.paint(lines[i]);
    if (i > 0) {
      for (auto [r, column] : changed) EXPECT_EQ(r, row);
    }
    EXPECT_EQ(p.con.screen().cursor().row, row + 1);
    EXPECT_EQ(p.con.screen().cursor().column, 1);
  }
  const console::Screen& page = p.con.screen();
  for (int row = 1; row <= console::kRows; ++row) {
    EXPECT_EQ(page.at(80, row).glyph, ' ') << "row " << row;
  }
  for (int row = 23; row <= console::kRows; ++row) {
    EXPECT_EQ(page.row_text(row), std::string(80, ' ')) << "row " << row;
  }
  // The first line erased the blue page it started on: no blank keeps a background.
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell cell = page.at(column, row);
      if (cell.glyph == ' ') {
        EXPECT_EQ(console::background_of(cell.attr), 0) << column << "," << row;
      }
    }
  }
}

}  // namespace
}  // namespace loader
