// The terminfo reader against ncurses itself, over every entry installed on the machine:
// for each, bce, rep and colors as ncurses' tigetflag, tigetstr and tigetnum give them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "terminfo.h"
#include "tests/scratch_dir.h"

// ncurses last: its macros would clash with names above.
#include <curses.h>
#include <term.h>

namespace console::posix {
namespace {

namespace fs = std::filesystem;

TEST(TerminfoAgainstNcurses, EveryInstalledEntryReadsAsNcursesReadsIt) {
  // Both look in the same places only: no TERMINFO, TERMINFO_DIRS or ~/.terminfo.
  vrx_testing::ScratchDir home("terminfo_home");
  ::unsetenv("TERMINFO");
  ::unsetenv("TERMINFO_DIRS");
  ::setenv("HOME", home.path().c_str(), 1);
  std::set<std::string> names;
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it.depth() == 1 && !it->is_directory()) names.insert(it->path().filename().string());
    }
  }
  ASSERT_GT(names.size(), 10u) << "ncurses-base installs dozens of entries";
  const int null_fd = ::open("/dev/null", O_WRONLY);
  int compared = 0;
  for (const std::string& name : names) {
    int err = 0;
    if (setupterm(name.c_str(), null_fd, &err) != OK) {  // not an entry ncurses takes
      if (cur_term != nullptr) del_curterm(cur_term);
      continue;
    }
    const bool bce = tigetflag(const_cast<char*>("bce")) > 0;
    const char* rep = tigetstr(const_cast<char*>("rep"));
    const bool has_rep = rep != nullptr && rep != reinterpret_cast<char*>(-1);
    const int colors = tigetnum(const_cast<char*>("colors"));
    del_curterm(cur_term);
    const vt::TerminalAbilities a = terminal_abilities(name);
    ASSERT_TRUE(a.described) << name;
    EXPECT_EQ(a.erase_in_colour, bce) << name;
    EXPECT_EQ(a.repeat, has_rep) << name;
    EXPECT_EQ(a.colors, colors < 0 ? -1 : colors) << name;
    ++compared;
  }
  ::close(null_fd);
  EXPECT_GT(compared, 10);
  std::cout << compared << " entries compared\n";
}

}  // namespace
}  // namespace console::posix
