/*
 * Drives the console against a scripted host and checks cursor placement, key reading, delays,
 * presenting, bells and how a run ends. A test queues keys or clock jumps on the host, calls the
 * console, then reads back the host's clock, frames and beeps. Expected times are exact because
 * the clock starts at 0 and moves as the script and the waits move it. Keys have to be scripted
 * before a blocking read, since a wait with none left throws RunEnded.
 */
#include "console.h"

#include <gtest/gtest.h>

#include "dos/run.h"
#include "scripted_host.h"

namespace console {
namespace {

using std::chrono::milliseconds;

// The console keeps a reference to the host, so host must stay declared first: it is built before
// con and destroyed after it.
struct ConsoleTest : ::testing::Test {
  ScriptedHost host;
  Console con{host};
};

TEST_F(ConsoleTest, CheckedLocateRefusesOutOfRangeValues) {
  // Each entry breaks one bound and leaves the other fields unset, so a refusal can come from that
  // bound alone.
  const Locate bad[] = {{.column = 0}, {.column = 81}, {.row = 0},
                        {.row = 26},   {.top = 32},    {.bottom = -1}};
  for (const Locate& where : bad) {
    try {
      con.locate(where);
      ADD_FAILURE() << "accepted column " << where.column.value_or(-9) << " row "
                    << where.row.value_or(-9);
    } catch (const DosError& e) {
      EXPECT_EQ(e.message(), "Illegal function call");
    }
  }
}

TEST_F(ConsoleTest, LocateLeavesOutWhatIsNotGiven) {
  con.locate({.column = 34, .row = 5});
  con.locate({.row = 9, .visible = false});
  EXPECT_EQ(con.cursor_column(), 34);
  EXPECT_EQ(con.cursor_row(), 9);
  EXPECT_FALSE(con.screen().cursor().visible);
  con.locate({.visible = true, .top = 0, .bottom = 7});
  EXPECT_EQ(con.screen().cursor(), (Cursor{34, 9, true, 0, 7}));
}

TEST_F(ConsoleTest, WaitByteLeavesTheScanCodeAsTheNextKey) {
  host.type(keys::up);
  host.type("a");
  EXPECT_EQ(con.wait_byte(), 0);
  // Up is queued as 0 then 72. The byte read took the 0, so 72 now stands at the front and is read
  // as a plain key.
  EXPECT_EQ(con.read_key(), (Key{72, 0})) << "the scan code reads as an ordinary byte";
  EXPECT_EQ(con.wait_key(), (Key{'a', 0}));
}

TEST(KeyboardQueue, OnlyTheScanCodeAOneByteReadLeftIsDropped) {
  Keyboard kb;
  kb.push(keys::up);
  kb.push("H");
  kb.drop_orphaned_scan_code();
  EXPECT_EQ(kb.size(), 3u) << "a whole key at the front is not half a key";
  EXPECT_EQ(kb.take_byte(), 0);
  // 'H' is also 72, the same value as the scan code left behind, so the drop must go by what
  // take_byte did and remove just one byte.
  kb.drop_orphaned_scan_code();
  EXPECT_EQ(kb.take_key(), (Key{'H', 0}));
  EXPECT_TRUE(kb.empty());
}

TEST_F(ConsoleTest, WaitKeyTakesAnExtendedKeyWhole) {
  host.type(keys::ctrl_f10);
  const Key k = con.wait_key();
  EXPECT_TRUE(k.extended());
  EXPECT_EQ(k.scan, scan::ctrl_f10);
}

TEST_F(ConsoleTest, KeyWaitingTakesNothing) {
  EXPECT_FALSE(con.key_waiting());
  host.type("k");
  // key_waiting asks the host without polling it, so the key stays in the script until wait_byte
  // fetches it.
  EXPECT_TRUE(con.key_waiting());
  EXPECT_TRUE(con.key_waiting());
  EXPECT_TRUE(host.keys_left());
  EXPECT_EQ(con.wait_byte(), 'k');
  EXPECT_FALSE(con.key_waiting());
}

TEST_F(ConsoleTest, WaitingWithNoKeysLeftEndsTheRun) {
  try {
    con.wait_byte();
    FAIL() << "returned without a key";
  } catch (const RunEnded& e) {
    EXPECT_EQ(e.status(), kInputEndedStatus);
  }
}

TEST_F(ConsoleTest, DelaysRunAgainstAbsoluteDeadlines) {
  for (int i = 0; i < 100; ++i) con.delay(175);
  EXPECT_EQ(host.now(), milliseconds(17500));
  host.type("x");
  con.wait_byte();  // not a wait: the key was there
  con.delay(10);
  EXPECT_EQ(host.now(), milliseconds(17510));
}

// The clock jumps between two delays of a 175 ms chain that ends at 1750 ms (the process
// was stopped, or held up): within a step the chain keeps its deadlines; past its next
// deadline by more than a step it restarts from now instead of catching up at once.
TEST(ConsoleDelay, AChainWhoseDeadlinePassedLongAgoRestartsFromNow) {
  struct Case {
    milliseconds jump, next_end, following_end;
  } const cases[] = {
      {milliseconds(0), milliseconds(1925), milliseconds(2100)},
      {milliseconds(100), milliseconds(1925), milliseconds(2100)},
      {milliseconds(300), milliseconds(2050), milliseconds(2100)},  // late by 125: catches up
      {milliseconds(20000), milliseconds(21925), milliseconds(22100)},
  };
  // With the 300 ms jump, now is 2050 and the deadline 1925: 125 late is within 175, so the delay
  // ends at once and the next runs to 2100. With 20000, now is 21750, 19825 late, so the deadline
  // becomes 21750 + 175 = 21925.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jump.count());
    ScriptedHost host;
    Console con(host);
    for (int i = 0; i < 10; ++i) con.delay(175);
    ASSERT_EQ(host.now(), milliseconds(1750));
    host.jump(c.jump);
    con.delay(175);
    EXPECT_EQ(host.now(), c.next_end);
    con.delay(175);
    EXPECT_EQ(host.now(), c.following_end);
  }
}

TEST_F(ConsoleTest, ADelayAfterAKeyWaitCountsFromNow) {
  con.delay(100);
  host.type_at(milliseconds(5000), "k");
  // The blocking wait ends at 5000 and has cleared the previous deadline, so the next delay gives
  // 5000 + 100.
  con.wait_byte();
  con.delay(100);
  EXPECT_EQ(host.now(), milliseconds(5100));
}

TEST_F(ConsoleTest, KeysTypedDuringADelayStayWaiting) {
  host.type_at(milliseconds(50), "q");
  con.delay(200);
  EXPECT_EQ(host.now(), milliseconds(200));
  EXPECT_TRUE(con.key_waiting());
  EXPECT_TRUE(host.keys_left()) << "a timed sleep takes no key";
}

TEST_F(ConsoleTest, PresentsOnlyBeforeWaitsAndOnlyWhenChanged) {
  con.print("one");
  EXPECT_TRUE(host.frames().empty());
  con.delay(10);
  ASSERT_EQ(host.frames().size(), 1u);
  EXPECT_EQ(host.frames()[0].page.row_text(1, 1, 3), "one");
  con.delay(10);
  EXPECT_EQ(host.frames().size(), 1u) << "nothing changed";
  con.print("two");
  host.type("k");
  con.wait_byte();  // the key is there: no wait, no present
  EXPECT_EQ(host.frames().size(), 1u);
  host.type_at(milliseconds(100), "k");
  con.wait_byte();
  ASSERT_EQ(host.frames().size(), 2u);
  // The page is presented before the wait starts, so the frame carries 20, the end of the two
  // delays, and not 100, when the key arrives.
  EXPECT_EQ(host.frames()[1].at, milliseconds(20));
  // Each frame's marks say what changed since the one before; a cursor hidden and nothing
  // else is a change to show too.
  EXPECT_EQ(host.frames()[1].page.marked_rows(), 1u) << "row 1 alone";
  // "one" filled columns 1-3 and its marks were cleared once shown, which leaves "two" in columns
  // 4-6.
  EXPECT_EQ(host.frames()[1].page.mark(1).first, 4);
  EXPECT_EQ(host.frames()[1].page.mark(1).last, 6);
  con.hide_cursor();
  con.delay(10);
  ASSERT_EQ(host.frames().size(), 3u);
  EXPECT_FALSE(host.frames()[2].page.cursor().visible);
  EXPECT_EQ(host.frames()[2].page.marked_rows(), 0u);
}

TEST_F(ConsoleTest, BellBytesBeepOnce) {
  con.print("a\ab\a");
  EXPECT_EQ(host.beeps(), 2u);
  // A direct beep goes straight to the host and leaves the count of rung bells alone, so later
  // prints neither repeat nor skip one.
  con.beep();
  EXPECT_EQ(host.beeps(), 3u);
}

TEST_F(ConsoleTest, PrintLineUnderDeferredWrapLeavesNoEmptyRow) {
  con.screen().set_wrap(Wrap::deferred);
  // Eighty characters fill row 1 exactly. The line end must then move down one row in total, not
  // once for the wrap and again for itself.
  con.print_line(std::string(80, '\xDC'));
  con.print_line("next");
  EXPECT_EQ(con.screen().row_text(2, 1, 4), "next");
  EXPECT_EQ(con.cursor_row(), 3);
}

int entry_waiting_for_a_key(Console& c) {
  c.print("drawn");
  // With no key scripted this throws RunEnded, so the 0 below is not returned; the text has
  // already been presented by then.
  c.wait_byte();
  return 0;
}

TEST(RunProgram, InputEndingMidRunGivesItsStatusAndTheLastPicture) {
  ScriptedHost host;
  EXPECT_EQ(dos::run_program(host, {}, entry_waiting_for_a_key), kInputEndedStatus);
  EXPECT_EQ(host.last_page().row_text(1, 1, 5), "drawn");
}

int entry_failing(Console& c) {
  // Row 99 is beyond 25, so locate throws DosError and the run's status comes from run_program,
  // not from the return below.
  c.locate({.row = 99});
  return 0;
}

TEST(RunProgram, AnUnhandledDosErrorIsAFailedRun) {
  ScriptedHost host;
  EXPECT_EQ(dos::run_program(host, {}, entry_failing), 1);
}

}  // namespace
}  // namespace console
