// Writing the three screen files.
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
