// The built vrxapp in a pseudo-terminal: real key sequences through the whole run, the
// screens read back as a terminal shows them, the record file and the terminal afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pty_harness.h"
#include "scratch_dir.h"

namespace {

namespace key = e2e::key;

class VrxappTerminal : public ::testing::Test {
 protected:
  std::string read(const char* name) const { return scratch_.read(name); }

  vrx_testing::ScratchDir scratch_{"vrxapp_e2e"};
  const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(VrxappTerminal, AWholeApplicationThroughRealKeys) {
  e2e::Pty p({.program = "vrxapp", .cwd = dir_.string()});
  const std::string prompt = "\u25A0 Press Return \u25A0";

  ASSERT_TRUE(p.wait_for_text(32, 24, prompt));  // under the logo
  std::string rule;
  for (int i = 0; i < 79; ++i) rule += "\u2500";
  EXPECT_EQ(p.row_text(21), rule + " ");
  p.send(key::enter);
  ASSERT_TRUE(p.wait_for_text(4, 13, "Please upload this to Zandervale"));
  ASSERT_TRUE(p.wait_for_text(32, 24, prompt));
  p.send(key::enter);
  ASSERT_TRUE(p.wait_for_text(1, 12, "Choose You Interest: [Q/Quit]? "));
  p.send("2\r");

  // General page: "Zxb", back twice, Delete the x, Insert mode, "e": "Zeb".
  ASSERT_TRUE(p.wait_for_text(1, 5, " \u2261 Your Handle/Alias            :"));
  p.send("Zxb");
  p.send(key::left);
  p.send(key::left);
  p.send(key::del);
  p.send(key::insert);
  p.send("e");
  ASSERT_TRUE(p.wait_for_text(34, 5, "Zeb "));
  EXPECT_EQ(p.cursor().column, 36);
  EXPECT_EQ(p.cursor().row, 5);
  // Down to the name, back up and down again, then the birthdate refuses a letter.
  p.send(key::down);
  p.send("Ann");
  p.send(key::up);
  p.send(key::down);
  p.send(key::down);
  p.send("1x2");
  ASSERT_TRUE(p.wait_for_text(34, 7, "12 "));
  EXPECT_EQ(p.cell(34, 7).fg.index, e2e::ansi_index(5));  // magenta on grey
  EXPECT_EQ(p.cell(34, 7).bg.index, e2e::ansi_index(7));
  p.send(key::ctrl_f10);

  // Interest page below it; left with a lone Esc, so its answers stay padded.
  ASSERT_TRUE(p.wait_for_text(1, 16, " \u2261 What Languages Do You Use?   :"));
  EXPECT_EQ(p.row_text(5, 34, 37), "Zeb ");
  p.send("C++");
  ASSERT_TRUE(p.wait_for_text(34, 16, "C++"));
  p.send(key::esc);

  ASSERT_TRUE(p.wait_for_text(27, 15, "Screen Property of VRX 1993"));
  ASSERT_TRUE(p.wait_for_text(32, 24, prompt));
  p.send(key::enter);

  EXPECT_EQ(p.wait_exit(), e2e::ExitStatus::exited(0));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  EXPECT_TRUE(e2e::foreign_output(p.output()).empty());
  EXPECT_EQ(p.row_text(1), std::string(80, ' '));  // "CLS" cleared the closing lines

  const std::string record = read("vrxprog.app");
  EXPECT_NE(record.find("\r\n\xB3"
                        "Alias          \xB3 Zeb\r\n"),
            std::string::npos);
  EXPECT_NE(record.find("\r\n\xB3Name           \xB3 Ann\r\n"), std::string::npos);
  EXPECT_NE(record.find("\r\n\xB3"
                        "Age            \xB3 12\r\n"),
            std::string::npos);
  EXPECT_NE(record.find("\r\n\xB3Languages Used       \xB3 C++" + std::string(44, ' ') + "\r\n"),
            std::string::npos);
  for (const char* name : {"vrxlogo.ans", "vrx2.ans", "vrx3.ans", "vrxprog.app.new"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
  }
}

TEST_F(VrxappTerminal, QuitAtTheMenu) {
  e2e::Pty p({.program = "vrxapp", .cwd = dir_.string()});
  ASSERT_TRUE(p.wait_for_text(34, 24, "Press Return"));
  p.send(key::enter);
  ASSERT_TRUE(p.wait_for_text(4, 13, "Please upload this to Zandervale"));
  p.send(key::enter);
  ASSERT_TRUE(p.wait_for_text(1, 12, "Choose You Interest: [Q/Quit]? "));
  p.send("Q\r");
  EXPECT_EQ(p.wait_exit(), e2e::ExitStatus::exited(0));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  EXPECT_TRUE(e2e::below_the_picture(p)) << "the screen cleared: the prompt at the top";
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
