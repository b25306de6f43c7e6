/*
 * Runs the form pages on a scripted console and checks both what they write to out.txt and what
 * the screen shows while they wait. Typed keys go through `run`, which calls the pages in order on
 * one shared state, requires that no key is left over, and returns the file's bytes. The first
 * tests compare those bytes, covering length limits, ignored keys and single-key answers. The last
 * two type the keys apart and look at the recorded frames, then check that closing the boxes
 * brings the background back.
 */
#include "package/form_pages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "package/test_support.h"

namespace package {
namespace {

using namespace std::string_literals;
using testing::cat;
using testing::on_disk;
namespace keys = console::keys;

// The high digit is the background and the low digit the foreground: 3 is cyan, 1 is blue and F is
// bright white.
constexpr std::uint8_t kWhiteOnCyan = 0x3F, kWhiteOnBlue = 0x1F;
const std::string kPersonalHeading = "Personal/General Info\n---------------------\n";

class FormPagesTest : public testing::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    fresh();
  }
  // A new bench and a newly created file let a test loop over cases without one case's output or
  // frames showing up in the next.
  void fresh() {
    bench_ = std::make_unique<testing::Bench>();
    bench_->s.infile = console::dos::DosFile::create("out.txt");
  }
  // Runs the pages with `typed` waiting and returns what they wrote.
  std::string run(std::initializer_list<void (*)(State&)> pages, std::string_view typed,
                  bool apart = false) {
    // Keys typed apart give a frame per wait, so `frames()[n]` is the page after n keys have been
    // taken. Tests that check frames need this mode.
    if (apart) {
      bench_->host.type_apart(typed);
    } else {
      bench_->host.type(typed);
    }
    // The pages share one state and one key queue, so a byte that one page leaves unread is the
    // next page's first input.
    for (auto page : pages) page(bench_->s);
    EXPECT_FALSE(bench_->host.keys_left());
    return testing::read_file("out.txt");
  }
  // Both references point into the current bench and dangle once `fresh` replaces it.
  const std::vector<console::Frame>& frames() const { return bench_->host.frames(); }
  const console::Screen& screen() const { return bench_->screen(); }
  std::unique_ptr<testing::Bench> bench_;
};

TEST_F(FormPagesTest, AnswersAreStoredAsTypedUpToTheirLimits) {
  // Four lines ended by Enter answer the first four questions; the final "y" needs no Enter
  // because the collect question takes a single key. The `s` suffix keeps the zero byte that would
  // otherwise end the literal, and "%s%d" must come back unchanged because answers are never used
  // as a format.
  const std::string typed = cat({
      "ABCDEFGHIJKLMNOP\r",  // a 16th character is dropped
      "\bJo",
      keys::left,
      "e\r",              // Backspace on nothing, Left erases
      "1234567890123\r",  // a 13th digit is dropped
      "\x1B\t%s%d",
      keys::up,
      keys::home,
      keys::del,
      keys::right,
      "\0\x3B"s,
      "\r",  // kept; keys ignored
      "y",
  });
  EXPECT_EQ(
      run({&personal_info}, typed),
      on_disk(kPersonalHeading + "Handle: ABCDEFGHIJKLMNO\nReal Name: Je\nPhone: 123456789012\n"
                                 "Time to Call: \x1B\t%s%d\nCollect: Y\n"));
}

TEST_F(FormPagesTest, CollectRecordsTheKeyUpperCasedOnlyForLetters) {
  struct Case {
    std::string key, recorded;
  };
  const Case cases[] = {{"y", "Y"},       {"n", "N"},   {"N", "N"}, {"7", "7"},
                        {"\x1B", "\x1B"}, {"\r", "\r"}, {"~", "~"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.key));
    fresh();
    // The recorded byte and its line end stay outside `on_disk`, which turns each "\n" into
    // "\r\n". The Enter case thus expects exactly "\r\r\n" after the label.
    EXPECT_EQ(
        run({&personal_info}, "\r\r\r\r" + c.key),
        on_disk(kPersonalHeading + "Handle: \nReal Name: \nPhone: \nTime to Call: \nCollect: ") +
            c.recorded + "\r\n");
  }
}

TEST_F(FormPagesTest, AnExtendedCollectKeyRecordsZeroAndItsSecondByteStartsTheCity) {
  // The Down key arrives as 0x00 0x50. The collect question records the zero, and 0x50, the letter
  // P, stays queued, so "ville" becomes the city "Pville".
  const std::string written =
      run({&personal_info, &location}, cat({"\r\r\r\r", keys::down, "ville\rOHX\r12345678901\r"}));
  EXPECT_EQ(written, on_disk(kPersonalHeading +
                             "Handle: \nReal Name: \nPhone: \nTime to Call: \nCollect: ") +
                         std::string(1, '\0') + "\r\n" +
                         on_disk("\nLocation Info\n-------------\nCity: Pville\nState: OH\n"
                                 "Zip: 1234567890\n"));
}

TEST_F(FormPagesTest, BoardPageEndsItsBlockAndALineFeedInAnAnswerSplitsTheLine) {
  // The 21st digit of the name is dropped. "555\n0199" counts as 8 of the 12 characters allowed
  // for the phone, line feed included.
  EXPECT_EQ(run({&bbs_info}, "123456789012345678901\r555\n0199\r\r"),
            on_disk("\nBBS Info\n--------\nName: 12345678901234567890\nPhone: 555\n0199\n"
                    "Software: \n\n"));
}

TEST_F(FormPagesTest, ReferencesUseTheSameLabelsInBothBlocks) {
  EXPECT_EQ(run({&references}, "a\rb\r\r123456789012345678901\r%n\r \r"),
            on_disk("\nUser References\n---------------\n1st: a\n2nd: b\n3rd: \n"
                    "\nBBS References\n--------------\n1st: 12345678901234567890\n2nd: %n\n"
                    "3rd:  \n"));
}

TEST_F(FormPagesTest, PersonalPageShowsOneBoxAtATimeWithItsHelpBar) {
  // The page is copied before any box opens, as the reference for the restored background.
  const console::PageBytes background = screen().bytes();
  console::Screen original;
  original.load(background);
  // Nine keys: "ab", Backspace and Enter for the handle, "x" and Enter for the name, two Enters,
  // then "n". That makes frame 4 the name box, 6 the phone, 7 the best time and 8 the collect
  // question.
  run({&personal_info}, "ab\b\rx\r\r\rn", true);
  const auto& f = frames();
  // Waiting for the handle: the help bar, the first box, its prompt and placeholder.
  const console::Screen& handle = f[0].page;
  EXPECT_EQ(handle.row_text(24, 24, 56), "Personal Data/General Information");
  EXPECT_EQ(handle.at(24, 24).attr, kWhiteOnBlue);
  EXPECT_EQ(handle.at(1, 24).glyph, 0xDB);
  EXPECT_EQ(handle.at(24, 6).glyph, 0xC9);
  EXPECT_EQ(handle.row_text(7, 26, 51), "What is your handle/alias?");
  EXPECT_EQ(handle.row_text(9, 31, 45), std::string(15, '\xB1'));
  EXPECT_EQ(handle.at(31, 9).attr, kWhiteOnCyan);
  // Column 46 is the first cell past the 15 shades in columns 31 to 45, so it shows the box's own
  // fill.
  EXPECT_EQ(handle.at(46, 9), (console::Cell{0xDB, 0x33}));
  EXPECT_EQ(handle.cursor().column, 31);
  EXPECT_EQ(handle.cursor().row, 9);
  // After "ab" and Backspace the erased cell is a blank, not the shade.
  const console::Screen& erased = f[3].page;
  EXPECT_EQ(erased.row_text(9, 31, 33), "a \xB1");
  EXPECT_EQ(erased.at(32, 9).attr, kWhiteOnCyan);
  // The real name box: the handle box is gone, the background back under it.
  const console::Screen& name = f[4].page;
  // Both cells lie inside the handle box but outside the name box, which starts at column 36 and
  // row 7, so they prove that the first box was removed.
  EXPECT_EQ(name.at(24, 6), original.at(24, 6));
  EXPECT_EQ(name.at(31, 9), original.at(31, 9));
  EXPECT_EQ(name.row_text(8, 37, 60), " What is your real name?");
  EXPECT_EQ(name.row_text(10, 42, 56), std::string(15, '\xB1'));
  EXPECT_EQ(name.cursor().column, 42);
  EXPECT_EQ(name.cursor().row, 10);
  // Phone and best time.
  const console::Screen& phone = f[6].page;
  EXPECT_EQ(phone.row_text(11, 17, 48), "What is your voice phone number?");
  EXPECT_EQ(phone.row_text(13, 26, 38), std::string(12, '\xB1') + "\xDB");
  const console::Screen& best = f[7].page;
  EXPECT_EQ(best.row_text(11, 13, 38), " What is the best time for");
  EXPECT_EQ(best.row_text(12, 19, 33), "us to call you?");
  EXPECT_EQ(best.row_text(14, 19, 33), std::string(15, '\xB1'));
  // The collect question waits after "[Y/N]".
  const console::Screen& collect = f[8].page;
  EXPECT_EQ(collect.row_text(7, 29, 52), "Can we call you collect?");
  EXPECT_EQ(collect.row_text(8, 37, 41), "[Y/N]");
  // The prompt fills columns 37 to 41. With no placeholder to go to, the cursor stays just behind
  // it.
  EXPECT_EQ(collect.cursor().column, 42);
  EXPECT_EQ(collect.cursor().row, 8);
  EXPECT_EQ(collect.row_text(24, 24, 56), "Personal Data/General Information");
  // Afterwards: the background, and row 24 an empty blue bar.
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // A full block shows only its foreground, here colour 1, blue, so the background value 3 is
      // not visible.
      const console::Cell want =
          row == 24 ? console::Cell{0xDB, console::attribute(1, 3)} : original.at(col, row);
      ASSERT_EQ(screen().at(col, row), want) << col << "," << row;
    }
  }
}

TEST_F(FormPagesTest, MultiInputPagesShowLabelsAndPlaceholdersAndCloseTheirBoxes) {
  struct Text {
    int column, row;
    std::string text;
  };
  struct Case {
    void (*page)(State&);
    std::string keys;
    int first_column, first_row;
    std::vector<Text> texts;
  };
  const std::string b15(15, '\xB1'), b20(20, '\xB1');
  // Each page gets one Enter per field. The expected texts run from the label through the fill to
  // the shades: "City" at column 36 plus three fill cells puts the first shade at 43, the answer
  // column.
  const Case cases[] = {
      {&location,
       "\r\r\r",
       43,
       10,
       {{39, 8, " Location Info "},
        {36, 10, "City\xDB\xDB\xDB" + b15},
        {36, 11, "State\xDB\xDB\xB1\xB1\xDB"},
        {36, 12, "Zip\xDB\xDB\xDB\xDB" + std::string(10, '\xB1') + "\xDB"}}},
      {&bbs_info,
       "\r\r\r",
       26,
       11,
       {{22, 9, " BBS Information "},
        {15, 11, "BBS Name\xDB\xDB\xDB" + b20},
        {15, 12, "BBS Phone\xDB\xDB" + std::string(12, '\xB1') + "\xDB"},
        {15, 13, "Software\xDB\xDB\xDB" + b15}}},
      {&references,
       "\r\r\r\r\r\r",
       33,
       13,
       {{24, 11, " User References "},
        {13, 13, "1st User Reference\xDB\xDB" + b20},
        {13, 14, "2nd User Reference\xDB\xDB" + b20},
        {13, 15, "3rd User Reference\xDB\xDB" + b20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts[0].text);
    fresh();
    console::Screen original;
    original.load(screen().bytes());
    run({c.page}, c.keys, true);
    const console::Screen& first = frames()[0].page;
    for (const Text& t : c.texts) {
      EXPECT_EQ(first.row_text(t.row, t.column, t.column + static_cast<int>(t.text.size()) - 1),
                t.text);
    }
    // The placeholders are drawn last, so this checks that the cursor was moved back to the first
    // answer.
    EXPECT_EQ(first.cursor().column, c.first_column);
    EXPECT_EQ(first.cursor().row, c.first_row);
    // These pages draw no help bar, so the whole page must match, row 24 included.
    EXPECT_EQ(screen().bytes(), original.bytes());
  }
  // The second box of the references page.
  const console::Screen& boards = frames()[3].page;
  // The bench still holds the last case, so `references` must stay last in the table. Frame 3
  // follows the three Enters that finish its first box.
  EXPECT_EQ(boards.row_text(8, 48, 63), " BBS References ");
  EXPECT_EQ(boards.row_text(10, 37, 75), "1st BBS Reference\xDB\xDB" + b20);
  EXPECT_EQ(boards.row_text(12, 37, 75), "3rd BBS Reference\xDB\xDB" + b20);
  EXPECT_EQ(boards.cursor().column, 56);
  EXPECT_EQ(boards.cursor().row, 10);
}

}  // namespace
}  // namespace package
