#include "terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/scratch_dir.h"

namespace console {
namespace {

void put_short(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// A compiled entry with `booleans` flags (bce among them when asked) and `strings` string
// offsets (rep present when asked), in the legacy or the extended-number format.
std::string entry(bool bce, bool rep, bool extended = false, int booleans = 37, int strings = 200) {
  const std::string names = "test|a test terminal";
  std::string out;
  put_short(out, extended ? 01036 : 0432);
  put_short(out, static_cast<int>(names.size()) + 1);
  put_short(out, booleans);
  put_short(out, 3);  // numbers
  put_short(out, strings);
  put_short(out, 4);  // string table
  out += names;
  out += '\0';
  for (int i = 0; i < booleans; ++i) out += static_cast<char>(i == 28 && bce ? 1 : 0);
  if (out.size() % 2) out += '\0';
  for (int i = 0; i < 3 * (extended ? 2 : 1); ++i) put_short(out, 80);
  for (int i = 0; i < strings; ++i) put_short(out, i == 121 && rep ? 0 : -1);
  out += std::string("\x1b[K", 3) + '\0';
  return out;
}

TEST(Terminfo, ReadsBackColourEraseAndRepeat) {
  struct Case {
    std::string bytes;
    std::optional<TerminalAbilities> want;
  };
  const Case cases[] = {
      {entry(true, true), TerminalAbilities{true, true}},
      {entry(false, true), TerminalAbilities{false, true}},
      {entry(true, false, true), TerminalAbilities{true, false}},
      {entry(true, true, false, 20, 100), TerminalAbilities{false, false}},  // too few to say
      {entry(true, true).substr(0, 60), std::nullopt},                       // cut short
      {"not a terminfo entry", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parse_terminfo(c.bytes);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.bytes.size();
    if (got) {
      EXPECT_EQ(got->erase_in_colour, c.want->erase_in_colour);
      EXPECT_EQ(got->repeat, c.want->repeat);
    }
  }
}

TEST(Terminfo, FindsTheEntryWhereTerminfoSaysAndOnlyByAPlainName) {
  vrx_testing::ScratchDir dir("terminfo_test");
  for (const char* sub : {"t", "74"}) std::filesystem::create_directories(dir.path() / sub);
  std::ofstream(dir.path() / "t" / "termbce", std::ios::binary) << entry(true, true);
  std::ofstream(dir.path() / "74" / "termhex", std::ios::binary) << entry(true, false);
  std::ofstream(dir.path() / "t" / "termbad", std::ios::binary) << "garbage";
  const char* saved = std::getenv("TERMINFO");
  const std::string before = saved ? saved : "";
  ::setenv("TERMINFO", dir.path().c_str(), 1);
  EXPECT_TRUE(terminal_abilities("termbce").erase_in_colour);
  EXPECT_TRUE(terminal_abilities("termbce").repeat);
  EXPECT_TRUE(terminal_abilities("termhex").erase_in_colour) << "the hexadecimal layout";
  EXPECT_FALSE(terminal_abilities("termhex").repeat);
  EXPECT_FALSE(terminal_abilities("termbad").erase_in_colour);
  EXPECT_FALSE(terminal_abilities("t/../t/termbce").erase_in_colour) << "a path is no name";
  EXPECT_FALSE(terminal_abilities("no-such-terminal-anywhere").repeat);
  if (saved) {
    ::setenv("TERMINFO", before.c_str(), 1);
  } else {
    ::unsetenv("TERMINFO");
  }
}

}  // namespace
}  // namespace console
