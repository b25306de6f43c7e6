#include "package/main_flow.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "package/test_support.h"
#include "package/worked_example.h"

namespace package {
namespace {

using namespace std::string_literals;
using testing::cat;
using testing::kWorkedFile;
using testing::kWorkedKeys;
using testing::read_file;
namespace keys = console::keys;

constexpr const char* kFile = "BRIVOLOX.TXT";

const std::string kHeading = "Personal/General Info\r\n---------------------\r\n";

console::Screen stored(StoredScreen screen) {
  console::Screen page;
  page.load(screen);
  return page;
}

bool same_row(const console::Screen& a, const console::Screen& b, int row, int first = 1,
              int last = 80) {
  for (int col = first; col <= last; ++col) {
    if (a.at(col, row) != b.at(col, row)) return false;
  }
  return true;
}

class MainFlowTest : public testing::InTempDir {
 protected:
  console::ScriptedHost host_;
};

TEST_F(MainFlowTest, WorkedExampleGivesTheFileByteForByte) {
  host_.type_apart(kWorkedKeys);
  EXPECT_EQ(console::dos::run_program(host_, {}, &run), 1);
  EXPECT_EQ(read_file(kFile), kWorkedFile);
  EXPECT_FALSE(host_.keys_left());

  // The ending screen stays, the cursor hidden at (1,24).
  const console::Screen& last = host_.last_page();
  const console::Screen end = stored(end_screen());
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(same_row(last, end, row)) << row;
  EXPECT_EQ(last.cursor().column, 1);
  EXPECT_EQ(last.cursor().row, 24);
  EXPECT_FALSE(last.cursor().visible);

  // Along the way: the top bar stays from the welcome box to the last page, and row 24 is
  // an empty blue bar during the location page.
  const console::Screen intro = stored(intro_screen());
  bool saw_welcome = false, saw_location = false, saw_last_input = false;
  for (const console::Frame& f : host_.frames()) {
    const console::Cursor& c = f.page.cursor();
    if (c.column == 58 && c.row == 12 && f.page.row_text(7, 37, 45) == " Welcome ") {
      saw_welcome = true;
      EXPECT_EQ(f.page.row_text(1, 19, 61), "Brivolox Application Package - Version 1.01");
      EXPECT_EQ(f.page.at(19, 1).attr, 0x1F);
      EXPECT_EQ(f.page.row_text(12, 22, 57), "      Do you want to continue [Y/N]?");
      EXPECT_TRUE(same_row(f.page, intro, 24)) << "row 24 is the background's until a page";
    }
    if (c.column == 43 && c.row == 10 && f.page.row_text(8, 39, 53) == " Location Info ") {
      saw_location = true;
      EXPECT_EQ(f.page.row_text(24), std::string(80, '\xDB'));
      EXPECT_EQ(console::foreground_of(f.page.at(40, 24).attr), 1);
    }
    if (c.column == 56 && c.row == 12 && f.page.row_text(8, 48, 63) == " BBS References ") {
      saw_last_input = true;
      EXPECT_EQ(f.page.row_text(1, 19, 61), "Brivolox Application Package - Version 1.01");
      EXPECT_TRUE(c.visible);
    }
  }
  EXPECT_TRUE(saw_welcome && saw_location && saw_last_input);
}

TEST_F(MainFlowTest, KeysTypedAheadAreTakenInOrder) {
  testing::write_file(kFile, std::string(2000, 'x'));  // an earlier, longer application
  EXPECT_EQ(testing::run_with_keys(host_, kWorkedKeys), 1);
  EXPECT_EQ(read_file(kFile), kWorkedFile);
}

TEST_F(MainFlowTest, DecliningEndsAtOnceAndLeavesAnEarlierFileUntouched) {
  for (const char* key : {"n", "N"}) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(key) + (earlier ? " over an earlier file" : " no earlier file"));
      std::remove(kFile);
      const std::string old = "Handle: Someone\r\n";
      if (earlier) testing::write_file(kFile, old);
      console::ScriptedHost host;
      host.type_apart(key + "y"s);
      EXPECT_EQ(console::dos::run_program(host, {}, &run), 1);
      EXPECT_TRUE(host.keys_left()) << "nothing is read after the answer";
      struct stat st {};
      ASSERT_EQ(stat(kFile, &st), 0);
      EXPECT_EQ(read_file(kFile), earlier ? old : "");
      // The welcome box stays on screen over the background.
      const console::Screen& last = host.last_page();
      EXPECT_EQ(last.row_text(7, 37, 45), " Welcome ");
      EXPECT_EQ(last.row_text(1, 19, 61), "Brivolox Application Package - Version 1.01");
      EXPECT_TRUE(last.cursor().visible);
    }
  }
}

TEST_F(MainFlowTest, AnyOtherKeyContinuesAndAnInterruptedRunKeepsEveryAnswerGiven) {
  struct Case {
    std::string key;
    const char* handle;
  };
  // Up continues (its first byte is 0) and its second byte is the handle's first letter.
  const Case cases[] = {{"y", "Owl"},    {"Y", "Owl"}, {"\r", "Owl"},
                        {"\x1B", "Owl"}, {"q", "Owl"}, {std::string(keys::up), "HOwl"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.key));
    testing::write_file(kFile, "an earlier application\r\n");
    console::ScriptedHost host;
    // The keys run out in the real name question: the run ends there, as a hangup would.
    EXPECT_EQ(testing::run_with_keys(host, c.key + "Owl\rJa"), console::kInputEndedStatus);
    EXPECT_EQ(read_file(kFile), kHeading + "Handle: " + c.handle + "\r\n");
  }
}

TEST_F(MainFlowTest, AFileThatCannotBeOpenedIsReportedOverTheBackground) {
  ASSERT_EQ(mkdir(kFile, 0755), 0);
  console::ScriptedHost host;
  host.type("y");
  console::Console con(host);
  // The run takes its colours from the cell under the cursor: yellow on blue here.
  con.screen().put(1, 1, console::Cell{' ', console::attribute(14, 1)});
  // The run ends early the way a host ends one, with its status for the runner.
  int status = 0;
  try {
    status = run(con);
  } catch (const console::RunEnded& ended) {
    status = ended.status();
  }
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(host.keys_left());

  const console::Screen& page = con.screen();
  const console::Screen intro = stored(intro_screen());
  const std::string message = "Error opening output file - Exiting Program";
  EXPECT_EQ(page.row_text(2, 1, 43), message);
  for (int col = 1; col <= 43; ++col) EXPECT_EQ(page.at(col, 2).attr, console::attribute(12, 1));
  EXPECT_TRUE(same_row(page, intro, 2, 44, 80));
  for (int row = 1; row <= 25; ++row) {
    if (row == 2) continue;
    EXPECT_TRUE(same_row(page, intro, row)) << row;
  }
  EXPECT_EQ(page.cursor().column, 1);
  EXPECT_EQ(page.cursor().row, 3);
}

TEST_F(MainFlowTest, AFullDiskIsReportedAndEndsTheRunKeepingWhatWasWritten) {
  // The file size limit stands for the full disk, in a child so that it binds nothing else.
  constexpr rlim_t kLimit = 150;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = kLimit;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(20);
    console::ScriptedHost host;
    host.type_apart(kWorkedKeys);
    const int status = console::dos::run_program(host, {}, &run);
    const console::Screen& page = host.last_page();
    const std::string message = "Error writing output file - Disk full - Exiting Program";
    int shown = 0;
    for (int row = 1; row <= 25; ++row) {
      const std::string text = page.row_text(row, 1, static_cast<int>(message.size()));
      if (text == message && console::foreground_of(page.at(1, row).attr) == 12) ++shown;
    }
    // 0: reported once, status 1, and no key taken after the failure.
    _exit(status != 1 ? 21 : shown != 1 ? 22 : !host.keys_left() ? 23 : 0);
  }
  int wait_status = 0;
  ASSERT_EQ(waitpid(child, &wait_status, 0), child);
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 0);
  EXPECT_EQ(read_file(kFile), kWorkedFile.substr(0, kLimit));
}

}  // namespace
}  // namespace package
