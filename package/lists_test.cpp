#include "package/lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "package/test_support.h"

namespace package {
namespace {

using namespace std::string_literals;
namespace keys = console::keys;

constexpr std::uint8_t kWhiteOnCyan = 0x3F, kWhiteOnBlue = 0x1F;

class ListsTest : public testing::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    fresh();
  }
  // A new console over the background and an empty output file.
  void fresh() {
    bench_ = std::make_unique<testing::Bench>();
    bench_->s.infile = console::dos::DosFile::create("out.txt");
  }
  // Runs `page` with `typed` waiting and returns what it wrote.
  std::string run(void (*page)(State&), const std::string& typed) {
    bench_->host.type(typed);
    page(bench_->s);
    return testing::read_file("out.txt");
  }
  const console::Screen& screen() const { return bench_->screen(); }
  void type_apart(std::string_view keys) { bench_->host.type_apart(keys); }
  const std::vector<console::Frame>& frames() const { return bench_->host.frames(); }
  std::unique_ptr<testing::Bench> bench_;
};

using testing::cat;

std::string repeat(std::string_view key, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += key;
  return out;
}

TEST_F(ListsTest, MailerRecordsTheFlagOfTheRowUnderTheBarWhenEnterIsPressed) {
  struct Case {
    std::string keys;
    const char* flag;
  };
  const Case cases[] = {
      {"\r", "XA, "},                           // row 4, the bar's start
      {repeat(keys::down, 7) + "\r", "XB, "},   // row 11, Dutchie 2.90b
      {repeat(keys::down, 15) + "\r", "XX, "},  // row 19, InterMail 2.01
      {repeat(keys::down, 8) + "\r", "XC, "},
      {cat({keys::up, "\r"}), "XX, "},                       // 4 wraps to 19
      {repeat(keys::up, 7) + "\r", "XP, "},                  // 4 wraps to 19, up to row 13
      {repeat(keys::down, 24) + "\r", "XC, "},               // 19 wraps to 4, on to row 12
      {repeat(keys::up, 5) + "\r", "XW, "},                  // row 15
      {cat({keys::left, "\r"}), "XX, "},                     // Left acts as Up
      {cat({keys::right, keys::right, "\r"}), "XA, "},       // Right as Down: row 6
      {"PPPPPPPPP\r", "XP, "},                               // capital P as Down: row 13
      {"MMMMMMMMMMK\r", "XP, "},                             // ten M down to row 14, K back to 13
      {"H\r", "XX, "},                                       // capital H as Up
      {cat({"hkmp\x1BQqx\t", keys::insert, "\r"}), "XA, "},  // all ignored; only Enter ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    fresh();
    const std::string written = run(&mailer, c.keys);
    EXPECT_EQ(written,
              testing::on_disk("Mailer/Nodelist Info\n--------------------\nMailer: ") + c.flag);
    EXPECT_FALSE(bench_->host.keys_left());
  }
}

TEST_F(ListsTest, BarCoversExactlyOneRowTextAndLeavesTheCursorAtItsRightEnd) {
  State& s = bench_->s;
  bench_->con.set_colors(15, 3);
  for (int row = 4; row <= 19; ++row) {
    bench_->con.move_cursor(20, row);
    bench_->con.print(mailer_rows[static_cast<std::size_t>(row - 4)].text);
  }
  highlight(s, 4, kMailerList);
  up_arrow(s, kMailerList);  // 4 -> 19
  up_arrow(s, kMailerList);  // 19 -> 18
  const console::Screen& page = screen();
  for (int row = 4; row <= 19; ++row) {
    const std::uint8_t want = row == 18 ? kWhiteOnBlue : kWhiteOnCyan;
    EXPECT_EQ(page.row_text(row, 20, 37), mailer_rows[static_cast<std::size_t>(row - 4)].text);
    for (int col = 20; col <= 37; ++col)
      ASSERT_EQ(page.at(col, row).attr, want) << col << "," << row;
    EXPECT_NE(page.at(19, row).attr, kWhiteOnBlue);
    EXPECT_NE(page.at(38, row).attr, kWhiteOnBlue);
  }
  EXPECT_EQ(page.cursor().column, 38);
  EXPECT_EQ(page.cursor().row, 18);

  // Off the list nothing is drawn and the cursor stays.
  bench_->con.move_cursor(60, 22);
  const console::PageBytes before = page.bytes();
  down_arrow(s, kMailerList);
  highlight(s, 3, kMailerList);
  highlight(s, 17, kFlagList);
  EXPECT_EQ(page.bytes(), before);
  EXPECT_EQ(page.cursor().column, 60);
  EXPECT_EQ(page.cursor().row, 22);
}

TEST_F(ListsTest, MailerPageShowsItsHelpAndListAndPutsTheBackgroundBack) {
  const console::PageBytes background = screen().bytes();
  type_apart(cat({keys::down, "\r"}));
  run(&mailer, "");
  // While waiting for the first key: help bar, box, rows, bar on row 4.
  const console::Screen& first = frames().front().page;
  EXPECT_EQ(first.row_text(24, 15, 64), "Move Highlighter with Arrow Keys - ENTER to Select");
  EXPECT_EQ(first.row_text(3, 20, 36), " Mailer Software ");
  EXPECT_EQ(first.row_text(4, 20, 37), xa1);
  EXPECT_EQ(first.at(20, 4).attr, kWhiteOnBlue);
  EXPECT_EQ(first.row_text(19, 20, 37), xx3);
  EXPECT_EQ(first.at(20, 19).attr, kWhiteOnCyan);
  // Afterwards: the box is gone, row 24 a solid blue bar, the rest untouched.
  const console::Screen& page = screen();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + col - 1) * 2);
      const console::Cell want = row == 24 ? console::Cell{0xDB, page.at(col, 24).attr}
                                           : console::Cell{background[i], background[i + 1]};
      ASSERT_EQ(page.at(col, row), want) << col << "," << row;
    }
    EXPECT_EQ(console::foreground_of(page.at(1, 24).attr), 1);
  }
}

TEST_F(ListsTest, TwentyFourHourQuestionAppendsCmOnlyForY) {
  struct Case {
    std::string keys;
    const char* written;
  };
  const Case cases[] = {{"y", "CM\r\n"}, {"Y", "CM\r\n"},  {"n", "\r\n"},
                        {"\r", "\r\n"},  {"\x1B", "\r\n"}, {"1", "\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    fresh();
    type_apart(c.keys);
    EXPECT_EQ(run(&mailer2, ""), c.written);
    // The question waits just after its question mark, in its own box.
    const console::Screen& asked = frames().back().page;
    EXPECT_EQ(asked.row_text(7, 32, 53), "Do you run your mailer");
    EXPECT_EQ(asked.row_text(8, 31, 52), " 24 hours a day [Y/N]?");
    EXPECT_EQ(asked.cursor().column, 53);
    EXPECT_EQ(asked.cursor().row, 8);
  }
}

TEST_F(ListsTest, FlagListRecordsAFlagAtEveryEnterUntilQ) {
  struct Case {
    std::string keys;
    const char* flags;
  };
  const Case cases[] = {
      {"q", ""},
      {"Q", ""},
      {std::string(keys::page_down), ""},  // its second byte is "Q"
      {"\r\r\rq", "V32 V32 V32 "},
      {cat({keys::down, "\r", keys::down, keys::down, "\rq"}), "V32b V42b "},
      {cat({keys::up, "\rQ"}), "ZYX "},                                           // 6 wraps to 16
      {repeat(keys::down, 11) + "\rq", "V32 "},                                   // 16 wraps to 6
      {cat({repeat(keys::down, 4), "\r", keys::up, "\r\rq"}), "HST V42b V42b "},  // chosen order
      {cat({"P\rH\r", keys::right, "\r", keys::left, "\rq"}), "V32b V32 V32b V32 "},
      {cat({"\x1Bhkmpx\r", keys::home, "q"}), "V32 "},  // other bytes ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    fresh();
    EXPECT_EQ(run(&nodelist_flags, c.keys), "Nodelist Flags: "s + c.flags + "\r\n");
    EXPECT_FALSE(bench_->host.keys_left());
  }
}

TEST_F(ListsTest, EnterInTheFlagListChangesNothingOnScreen) {
  const console::PageBytes background = screen().bytes();
  type_apart(cat({"\r\r", keys::down, "q"}));
  run(&nodelist_flags, "");
  ASSERT_GE(frames().size(), 2u);
  // The first frame waits for the first key; Enter leaves nothing new to show, so the
  // next frame is the one after Down.
  const console::Screen& first = frames()[0].page;
  EXPECT_EQ(first.row_text(24, 8, 71),
            "Press ENTER to selects flags that apply to you - Q when yer done");
  EXPECT_EQ(first.row_text(5, 31, 46), " Nodelist Flags ");
  EXPECT_EQ(first.row_text(16, 21, 58), zyx);
  EXPECT_EQ(first.at(21, 6).attr, kWhiteOnBlue);
  EXPECT_EQ(first.cursor().column, 59);
  EXPECT_EQ(frames()[1].page.at(21, 7).attr, kWhiteOnBlue);
  EXPECT_EQ(frames()[1].page.at(21, 6).attr, kWhiteOnCyan);
  // Afterwards the background is back apart from the blue row 24.
  console::Screen expected;
  expected.load(background);
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(screen().at(col, row), expected.at(col, row)) << col << "," << row;
    }
  }
}

TEST_F(ListsTest, AnExtendedKeyAtTheTwentyFourHourQuestionMovesTheFlagBar) {
  bench_->host.type(cat({keys::down, "\rq"}));
  mailer2(bench_->s);
  nodelist_flags(bench_->s);
  EXPECT_EQ(testing::read_file("out.txt"), "\r\nNodelist Flags: V32b \r\n");
}

}  // namespace
}  // namespace package
