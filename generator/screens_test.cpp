// The three screen files' structure, checked on the embedded bytes, and their writing.
#include "generator/screens.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace generator {
namespace {

constexpr char kEsc = '\x1B';

// One escape sequence of a line: its parameter text and its final byte.
struct Sequence {
  std::string params;
  char final_byte;
};

// A line taken apart: the visible width (the cursor's column after it, counting text bytes
// and forward moves from column 0, back moves clamped at 0), its sequences and any byte
// that is neither an allowed text byte nor part of a sequence.
struct Parsed {
  int width = 0;
  std::vector<Sequence> sequences;
  std::string text;       // the text bytes alone
  std::string bad_bytes;  // bytes outside the allowed set
  bool broken = false;    // an escape sequence without its final byte
};

bool text_byte(unsigned char b) {
  return (b >= 0x20 && b <= 0x7E) || (b >= 0xB0 && b <= 0xB2) || b == 0xC4 || b == 0xD9 ||
         (b >= 0xDB && b <= 0xDF) || b == 0xFA;
}

Parsed parse(const std::string& line) {
  Parsed out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b == kEsc) {
      if (i + 1 >= line.size() || line[i + 1] != '[') {
        out.broken = true;
        return out;
      }
      std::size_t j = i + 2;
      while (j < line.size() && (line[j] < 0x40 || line[j] > 0x7E)) ++j;
      if (j == line.size()) {
        out.broken = true;
        return out;
      }
      Sequence s{line.substr(i + 2, j - i - 2), line[j]};
      const int n = s.params.empty() ? 1 : std::atoi(s.params.c_str());
      if (s.final_byte == 'C') out.width += n;
      if (s.final_byte == 'D') out.width = std::max(0, out.width - n);
      out.sequences.push_back(s);
      i = j;
      continue;
    }
    if (!text_byte(b)) out.bad_bytes.push_back(line[i]);
    out.text.push_back(line[i]);
    ++out.width;
  }
  return out;
}

// Whether a sequence belongs to the subset the screen files use.
bool allowed(const Sequence& s) {
  static const std::set<std::string> moves = {"1", "2", "3", "5", "26", "30", "31"};
  static const std::set<std::string> renditions = {"0",  "1",  "30", "34", "36",
                                                   "37", "40", "44", "46", "47"};
  switch (s.final_byte) {
    case 'h':
      return s.params == "?7";
    case 'J':
      return s.params == "2";
    case 'C':
      return moves.count(s.params) == 1;
    case 'D':
      return s.params == "255";
    case 'm': {
      int count = 0;
      std::size_t start = 0;
      for (;;) {
        const std::size_t semi = s.params.find(';', start);
        if (!renditions.count(s.params.substr(start, semi - start))) return false;
        ++count;
        if (semi == std::string::npos) break;
        start = semi + 1;
      }
      return count >= 1 && count <= 4;
    }
    default:
      return false;
  }
}

// The lines of a file; every one must end in CR LF, with no CR or LF inside.
std::vector<std::string> lines_of(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "bytes after the last line end";
      break;
    }
    const std::string line(bytes.substr(start, end - start));
    EXPECT_EQ(line.find_first_of("\r\n\x1A"), std::string::npos)
        << "inside line " << lines.size() + 1;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// Rules every file keeps: allowed bytes and sequences only, no line reaches column 80,
// "\x1B[2J" on the first line alone, "\x1B[?7h" only where `wrap_line` says (0: nowhere).
void check_common(std::string_view bytes, const std::vector<std::string>& lines,
                  std::size_t wrap_line) {
  ASSERT_FALSE(bytes.empty());
  EXPECT_NE(bytes.back(), '\x1A');
  for (std::size_t n = 1; n <= lines.size(); ++n) {
    SCOPED_TRACE("line " + std::to_string(n));
    const Parsed p = parse(lines[n - 1]);
    EXPECT_FALSE(p.broken);
    EXPECT_EQ(p.bad_bytes, "");
    EXPECT_LT(p.width, 80);
    for (const Sequence& s : p.sequences) {
      EXPECT_TRUE(allowed(s)) << "ESC[" << s.params << s.final_byte;
      if (s.final_byte == 'J') {
        EXPECT_EQ(n, 1u);
      }
      if (s.final_byte == 'h') {
        EXPECT_EQ(n, wrap_line);
      }
    }
  }
}

int width(const std::string& line) { return parse(line).width; }

bool starts_with(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

TEST(ScreenFiles, LogoKeepsItsStructure) {
  const std::string_view bytes = screen_file_bytes(ScreenFile::logo);
  const std::vector<std::string> lines = lines_of(bytes);
  ASSERT_EQ(lines.size(), 23u);
  check_common(bytes, lines, 1);
  EXPECT_TRUE(starts_with(lines[0], "\x1B[?7h\x1B[40m\x1B[2J\x1B[3C\x1B[0;1;30m"));
  const int widths[20] = {73, 74, 75, 72, 79, 79, 79, 79, 73, 76,
                          76, 75, 79, 79, 77, 76, 73, 76, 76, 72};
  for (int n = 1; n <= 20; ++n) EXPECT_EQ(width(lines[n - 1]), widths[n - 1]) << "line " << n;
  EXPECT_EQ(lines[20], std::string(79, '\xC4'));
  EXPECT_EQ(lines[22], "\x1B[30m" + std::string(79, '\xC4'));

  // The credit: 78 columns from a leading dot; most words normal on their first letter
  // and bright on the rest.
  const std::string& credit = lines[21];
  EXPECT_TRUE(starts_with(credit, "\xFA"));
  EXPECT_EQ(width(credit), 78);
  int words = 0, shaded = 0;
  const std::string text = parse(credit).text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::isalnum(static_cast<unsigned char>(text[i])) && (i == 0 || text[i - 1] == ' ')) {
      ++words;
    }
  }
  for (std::size_t at = credit.find("\x1B[0m"); at != std::string::npos;
       at = credit.find("\x1B[0m", at + 1)) {
    if (credit.compare(at + 5, 4, "\x1B[1m") == 0) ++shaded;
  }
  EXPECT_GT(2 * shaded, words);
  // No reset at the end: the dark grey of the last rule stays in force.
  EXPECT_EQ(parse(lines[22]).sequences.back().params, "30");
}

TEST(ScreenFiles, ClosingScreenKeepsItsStructure) {
  const std::string_view bytes = screen_file_bytes(ScreenFile::closing);
  const std::vector<std::string> lines = lines_of(bytes);
  ASSERT_EQ(lines.size(), 22u);
  check_common(bytes, lines, 0);
  EXPECT_EQ(lines[0], "\x1B[40m\x1B[2J\x1B[40m");
  for (int n : {2, 3, 4, 5, 6, 7, 14, 16, 17, 18, 19, 20, 21}) {
    EXPECT_EQ(lines[n - 1], "") << "line " << n;
  }
  EXPECT_TRUE(starts_with(lines[7], "\x1B[0;1m\x1B[30C\x1B[0;1;30m"));
  EXPECT_EQ(width(lines[7]), 30 + 17);
  for (int n = 9; n <= 13; ++n) {
    EXPECT_TRUE(starts_with(lines[n - 1], "\x1B[30C")) << "line " << n;
    EXPECT_EQ(width(lines[n - 1]), 30 + 18) << "line " << n;
  }
  EXPECT_TRUE(starts_with(lines[14], "\x1B[26C"));
  EXPECT_EQ(width(lines[14]), 26 + 27);
  EXPECT_NE(parse(lines[14]).text.find("VRX"), std::string::npos);
  EXPECT_NE(parse(lines[14]).text.find("1993"), std::string::npos);
  EXPECT_EQ(lines[21], "\x1B[0m\x1B[255D");
}

TEST(ScreenFiles, InformationScreenKeepsItsStructure) {
  const std::string_view bytes = screen_file_bytes(ScreenFile::information);
  const std::vector<std::string> lines = lines_of(bytes);
  ASSERT_EQ(lines.size(), 23u);
  check_common(bytes, lines, 0);
  EXPECT_TRUE(starts_with(lines[0], "\x1B[40m\x1B[2J\x1B[31C\x1B[0;1;34;44m"));
  EXPECT_TRUE(starts_with(lines[1], "\x1B[31C\x1B[0;1;34;44m"));
  EXPECT_TRUE(starts_with(lines[2], "\x1B[31C\x1B[0;1;34;44m"));
  EXPECT_EQ(width(lines[0]), 49);
  EXPECT_EQ(width(lines[1]), 47);
  EXPECT_EQ(width(lines[2]), 49);
  for (int n : {4, 8, 16}) EXPECT_EQ(lines[n - 1], "") << "line " << n;
  const int banner[3] = {78, 79, 79};
  for (int n = 5; n <= 7; ++n) {
    EXPECT_TRUE(starts_with(lines[n - 1], "\x1B[0;1;34;44m")) << "line " << n;
    EXPECT_EQ(width(lines[n - 1]), banner[n - 5]) << "line " << n;
  }
  // The information text, in the default rendition from line 9 on.
  EXPECT_TRUE(starts_with(lines[8], "   \x1B[0m"));
  EXPECT_NE(lines[8].find("VRX"), std::string::npos);
  EXPECT_NE(lines[8].find("Pigmentry"), std::string::npos);
  EXPECT_NE(lines[8].find("1993"), std::string::npos);
  EXPECT_TRUE(starts_with(lines[11], "   possible."));
  const std::pair<int, std::string_view> given[] = {
      {10, "   If you wish to apply as an VRX Artist or VRX Distribution Site, fill out"},
      {11, "   the application and return it to Zandervale (VRX WHQ) as soon as"},
      {13, "   Please upload this to Zandervale in the VRX Applications file area."},
      {14, "   When I receive your application, I will review it with the other senior"},
      {15, "   staff members, and will notify you of our decision."},
      {17, "   If you apply as an Artist and get accepted, you are a Trial Artist until"},
      {18, "   we can see some of your work and give you a few assignments & see the"},
      {19, "   results.  If all goes well, you will become an VRX Official Artist!  If"},
      {20, "   you have any questions, you can reach me (Dremmix) through Kelvorth"},
      {21, "   almost always, or you can e-mail me on Zandervale.  I am also on"},
  };
  for (const auto& [n, text] : given) EXPECT_EQ(lines[n - 1], text) << "line " << n;
  for (int n : {9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22}) {
    EXPECT_TRUE(starts_with(lines[n - 1], "   ")) << "line " << n;
    EXPECT_EQ(parse(lines[n - 1]).sequences.size(), n == 9 ? 1u : 0u) << "line " << n;
  }
  EXPECT_EQ(lines[22], "\x1B[0m\x1B[255D");
}

// Each test in a fresh directory of its own, left again afterwards.
class ScreenFileWriting : public ::testing::Test {
 protected:
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  vrx_testing::ScratchDir scratch_{"screens_test", vrx_testing::ScratchDir::Enter::yes};
};

TEST_F(ScreenFileWriting, ReplacesALongerLeftoverFile) {
  for (ScreenFile screen : {ScreenFile::logo, ScreenFile::closing, ScreenFile::information}) {
    const std::string name(screen_file_name(screen));
    std::ofstream(name, std::ios::binary) << std::string(20000, 'x');
    write_screen_file(screen);
    EXPECT_EQ(read(name), screen_file_bytes(screen)) << name;
  }
}

// A hard link at a screen file's name (to a file the user keeps elsewhere) is replaced by the
// screen file; the other name's file keeps what it holds.
TEST_F(ScreenFileWriting, AHardLinkAtTheNameLeavesTheOtherFileAsItWas) {
  for (ScreenFile screen : {ScreenFile::logo, ScreenFile::closing, ScreenFile::information}) {
    const std::string name(screen_file_name(screen));
    const std::string other = name + ".mine";
    std::ofstream(other, std::ios::binary) << "the user's own";
    std::filesystem::create_hard_link(other, name);
    write_screen_file(screen);
    EXPECT_EQ(read(other), "the user's own") << name;
    EXPECT_EQ(read(name), screen_file_bytes(screen)) << name;
    EXPECT_EQ(std::filesystem::hard_link_count(name), 1u) << name;
  }
}

}  // namespace
}  // namespace generator
