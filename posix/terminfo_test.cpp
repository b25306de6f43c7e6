#include "terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/scratch_dir.h"

namespace console::posix {
namespace {

void put_short(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// A compiled entry with `booleans` flags (bce among them when asked), 15 numbers (colors
// the 14th) and `strings` string offsets (rep at `rep_offset` when that is not -1), in the
// legacy or the extended-number format. The string table holds one 4-byte string.
std::string entry(bool bce, bool rep, bool extended = false, int booleans = 37, int strings = 200,
                  int colors = 8, int rep_offset = 0) {
  const std::string names = "test|a test terminal";
  constexpr int kNumbers = 15;
  std::string out;
  put_short(out, extended ? 01036 : 0432);
  put_short(out, static_cast<int>(names.size()) + 1);
  put_short(out, booleans);
  put_short(out, kNumbers);
  put_short(out, strings);
  put_short(out, 4);  // string table
  out += names;
  out += '\0';
  for (int i = 0; i < booleans; ++i) out += static_cast<char>(i == 28 && bce ? 1 : 0);
  if (out.size() % 2) out += '\0';
  for (int i = 0; i < kNumbers; ++i) {
    const int v = i == 13 ? colors : 80;
    put_short(out, extended ? v & 0xFFFF : v);
    if (extended) put_short(out, (v >> 16) & 0xFFFF);
  }
  for (int i = 0; i < strings; ++i) put_short(out, i == 121 && rep ? rep_offset : -1);
  out += std::string("\x1b[K", 3) + '\0';
  return out;
}

TEST(Terminfo, ReadsBackColourEraseAndRepeat) {
  struct Case {
    std::string bytes;
    std::optional<vt::TerminalAbilities> want;
  };
  const Case cases[] = {
      {entry(true, true), vt::TerminalAbilities{true, true, 8, true}},
      {entry(false, true), vt::TerminalAbilities{false, true, 8, true}},
      {entry(true, false, true, 37, 200, 0x1000000),
       vt::TerminalAbilities{true, false, 0x1000000, true}},
      {entry(true, true, false, 37, 200, -1), vt::TerminalAbilities{true, true, -1, true}},
      {entry(true, true, false, 20, 100), vt::TerminalAbilities{false, false, 8, true}},  // too few
      // rep's offset past the string table, or into it with no end inside: no rep.
      {entry(true, true, false, 37, 200, 8, 4), vt::TerminalAbilities{true, false, 8, true}},
      {entry(true, true, false, 37, 200, 8, 30000), vt::TerminalAbilities{true, false, 8, true}},
      {entry(true, true, false, 37, 200, 8, 3), vt::TerminalAbilities{true, true, 8, true}},
      {entry(true, true).substr(0, 60), std::nullopt},  // cut short
      {"not a terminfo entry", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parse_terminfo(c.bytes);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.bytes.size();
    if (got) {
      EXPECT_EQ(got->erase_in_colour, c.want->erase_in_colour);
      EXPECT_EQ(got->repeat, c.want->repeat);
      EXPECT_EQ(got->colors, c.want->colors);
      EXPECT_TRUE(got->described);
    }
  }
  // The table cut off inside a string: the string runs past the file's end.
  std::string cut = entry(true, true, false, 37, 200, 8, 0);
  cut.resize(cut.size() - 2);
  ASSERT_TRUE(parse_terminfo(cut));
  EXPECT_FALSE(parse_terminfo(cut)->repeat);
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

// Restores TERMINFO on the way out of a test.
class TerminfoVariable {
 public:
  explicit TerminfoVariable(const std::string& value) {
    if (const char* v = std::getenv("TERMINFO")) saved_ = v;
    ::setenv("TERMINFO", value.c_str(), 1);
  }
  ~TerminfoVariable() {
    if (saved_) {
      ::setenv("TERMINFO", saved_->c_str(), 1);
    } else {
      ::unsetenv("TERMINFO");
    }
  }
  TerminfoVariable(const TerminfoVariable&) = delete;
  TerminfoVariable& operator=(const TerminfoVariable&) = delete;

 private:
  std::optional<std::string> saved_;
};

// Names a user can plant in a terminfo directory that are no entry: the lookup neither
// blocks (a FIFO with no writer, the terminal itself) nor reads without end (a device),
// and goes on as for a missing entry, to the next place that has one.
TEST(Terminfo, AFifoADeviceOrAnOversizedFileIsNoEntryAndNothingWaits) {
  vrx_testing::ScratchDir first("terminfo_first");
  vrx_testing::ScratchDir second("terminfo_second");
  std::filesystem::create_directories(first.path() / "x");
  std::filesystem::create_directories(second.path() / "x");
  ASSERT_EQ(::mkfifo((first.path() / "x" / "xfifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("xfifo", first.path() / "x" / "xlinkfifo");
  std::filesystem::create_symlink("/dev/tty", first.path() / "x" / "xtty");
  std::filesystem::create_symlink("/dev/zero", first.path() / "x" / "xzero");
  // A regular file larger than any entry, made of entries end to end.
  std::string big;
  while (big.size() <= (1u << 16)) big += entry(true, true);
  std::ofstream(first.path() / "x" / "xbig", std::ios::binary) << big;
  for (const char* name : {"xfifo", "xlinkfifo", "xtty", "xzero", "xbig"}) {
    std::ofstream(second.path() / "x" / name, std::ios::binary) << entry(false, true);
  }
  const TerminfoVariable terminfo(first.path().string());
  const char* saved_dirs = std::getenv("TERMINFO_DIRS");
  const std::string dirs_before = saved_dirs ? saved_dirs : "";
  ::setenv("TERMINFO_DIRS", second.path().c_str(), 1);
  ::alarm(10);  // a lookup that blocks ends the test by SIGALRM instead of hanging it
  for (const char* name : {"xfifo", "xlinkfifo", "xtty", "xzero", "xbig"}) {
    const vt::TerminalAbilities a = terminal_abilities(name);
    EXPECT_TRUE(a.described && a.repeat && !a.erase_in_colour)
        << name << ": not the entry from the next directory";
  }
  ::alarm(0);
  if (saved_dirs) {
    ::setenv("TERMINFO_DIRS", dirs_before.c_str(), 1);
  } else {
    ::unsetenv("TERMINFO_DIRS");
  }
}

}  // namespace
}  // namespace console::posix
