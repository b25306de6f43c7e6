// The terminal host end to end: pty_probe (a page of known cells and a key display on
// run_in_terminal) in a pseudo-terminal, read back through libvterm.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/cp437.h"
#include "pty_harness.h"
#include "scratch_dir.h"

namespace {

using e2e::ExitStatus;
using e2e::Pty;
using e2e::PtyOptions;
namespace key = e2e::key;

// Compared with ends_with, so both the order of these three sequences and the absence of any later
// byte matter.
constexpr std::string_view kLeave = "\x1b[0m\x1b[?25h\x1b[0 q";  // SGR 0, cursor on, default shape

// Leaves the other options at their defaults; tests that need arguments or piped input change the
// returned copy before they build the Pty.
PtyOptions probe(std::map<std::string, std::string> env = {}) {
  return {.program = "pty_probe", .env = std::move(env)};
}

// Sends `keys` and waits until the probe has shown the `count`th key.
testing::AssertionResult press(Pty& p, std::string_view keys, int count) {
  // `count` is the total since the probe started, not the keys in this call. The space after the
  // number keeps "Count: 1 " from matching "Count: 12".
  p.send(keys);
  return p.wait_for_text(1, 12, "Count: " + std::to_string(count) + " ");
}

// The page's layout, which later tests rely on too: row 2 has the 16 foregrounds from column 1,
// row 3 the 8 backgrounds, rows 4 to 7 the 256 glyphs, 64 to a row.
TEST(TerminalE2E, FirstFrameInTheExactVgaPaletteOnA24BitTerminal) {
  Pty p(probe({{"COLORTERM", "truecolor"}}));
  ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
  EXPECT_EQ(p.cell(1, 1).fg.rgb, e2e::vga(14));
  EXPECT_EQ(p.cell(1, 1).bg.rgb, e2e::vga(1));
  // Colour 6 stands in column 7. The literal value checks the one irregular palette entry without
  // going through vga().
  EXPECT_EQ(p.cell(7, 2).fg.rgb, (e2e::Rgb{0xAA, 0x55, 0x00})) << "brown";
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(p.cell(1 + pc, 2).fg.rgb, e2e::vga(pc)) << "foreground " << pc;
    EXPECT_EQ(p.cell(1 + pc, 2).bg.rgb, e2e::vga(0)) << "foreground " << pc;
    EXPECT_FALSE(p.cell(1 + pc, 2).bold) << "brightness never comes from bold";
  }
  for (int bg = 0; bg < 8; ++bg) EXPECT_EQ(p.cell(1 + bg, 3).bg.rgb, e2e::vga(bg)) << bg;
  for (int b = 0; b < 256; ++b) {
    // Byte 0x41 (65) is at column 2, row 5; byte 0xFF at column 64, row 7.
    EXPECT_EQ(p.cell(1 + b % 64, 4 + b / 64).glyph,
              console::cp437_unicode(static_cast<std::uint8_t>(b)))
        << "code page 437 byte " << b;
  }
  EXPECT_EQ(p.cursor().column, 3);
  EXPECT_EQ(p.cursor().row, 20);
  EXPECT_TRUE(p.cursor().visible);
  EXPECT_EQ(p.cursor().shape, 2) << "scan lines 6-7: an underline";
}

// Without COLORTERM=truecolor the cells must carry palette indexes, so this compares index where
// the test above compares rgb.
TEST(TerminalE2E, FirstFrameInTheSixteenStandardColoursElsewhere) {
  Pty p(probe());
  ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(p.cell(1 + pc, 2).fg.index, e2e::ansi_index(pc)) << "foreground " << pc;
    EXPECT_FALSE(p.cell(1 + pc, 2).bold) << "foreground " << pc;
  }
  for (int bg = 0; bg < 8; ++bg) EXPECT_EQ(p.cell(1 + bg, 3).bg.index, e2e::ansi_index(bg)) << bg;
  // PC colour 14 is binary 1110; with its red and blue bits swapped it becomes 1011, index 11,
  // which SGR 90 + 3 selects.
  EXPECT_EQ(p.cell(1, 1).fg.index, 11) << "yellow is bright SGR 93";
}

TEST(TerminalE2E, KeySequencesOfEveryTerminalFamilyArriveAsDosKeys) {
  struct Case {
    const char* what;
    std::string_view sequence;
    // The hex bytes a DOS program reads: an extended key is 00 and then its scan code, a plain key
    // a single byte.
    const char* shown;
  };
  const Case cases[] = {
      {"xterm Up", key::up, "00 48"},
      {"xterm application Up", "\x1bOA", "00 48"},
      {"xterm Ctrl+F3", key::ctrl_f3, "00 60"},
      {"xterm Ctrl+F10", key::ctrl_f10, "00 67"},
      {"rxvt Ctrl+F3", "\x1b[13^", "00 60"},
      {"rxvt End", "\x1b[8~", "00 4F"},
      {"Linux console F1", "\x1b[[A", "00 3B"},
      {"Alt+R", "\x1br", "00 13"},
      {"Backspace", key::backspace, "08"},
      {"Enter", key::enter, "0D"},
      {"Ctrl+J", "\n", "0A"},
      {"Ctrl+S (no flow control)", "\x13", "13"},
      {"Ctrl+Q", "\x11", "11"},
      {"e acute", "\xc3\xa9", "82"},
      {"lone Esc", key::esc, "1B"},
  };
  Pty p(probe());
  ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
  int count = 0;
  for (const Case& c : cases) {
    // Waiting after each key keeps the bytes of one case from joining those of the next. A failure
    // ends the test, since one lost or doubled key would put every later count off.
    ASSERT_TRUE(press(p, c.sequence, ++count)) << c.what;
    // Compares only as many characters as the case expects, as one-byte keys fill two of the five
    // cells read.
    EXPECT_EQ(p.row_text(11, 1, 5).substr(0, std::string_view(c.shown).size()), c.shown) << c.what;
  }
  // Joined, the two writes are Ctrl+F3 and count as one key. Decoded apart, the final R would show
  // as 52 instead of 00 60.
  p.send("\x1b[1;5");  // a sequence split across two writes
  ASSERT_TRUE(press(p, "R", ++count));
  EXPECT_EQ(p.row_text(11, 1, 5), "00 60");
}

// Over SSH (SSH_CONNECTION set) the network may split a key's bytes: a lone Esc waits as
// long as on a board, so an arrow whose bytes arrive 80 ms apart is still an arrow; a lone
// Esc is still an Esc.
TEST(TerminalE2E, OverSshAKeySplitByTheNetworkIsOneKey) {
  Pty p(probe({{"SSH_CONNECTION", "192.0.2.7 50412 192.0.2.1 22"}}));
  ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
  p.send("\x1b");
  // The gap is the link's, not a wait for the program: read at once or not, it is one key.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  ASSERT_TRUE(press(p, "[A", 1));
  EXPECT_EQ(p.row_text(11, 1, 5), "00 48");
  ASSERT_TRUE(press(p, key::esc, 2));
  EXPECT_EQ(p.row_text(11, 1, 2), "1B");
}

// Every way out leaves the terminal as it was: modes, a visible cursor in the default shape,
// default colours; the picture stays, and the terminal's cursor stands at the start of the
// line below it (row 21: the page's last row with anything on it is 20, where the page's own
// cursor stands), for the shell's prompt and notices. The probe first hides its cursor, sets
// a block cursor and goes black on black, as the programs may.
TEST(TerminalE2E, EveryWayOutRestoresTheTerminalAndLeavesTheCursorBelowThePicture) {
  struct Case {
    const char* what;
    std::function<void(Pty&)> end;
    ExitStatus status;
  };
  const Case cases[] = {
      {"F12 with status 42", [](Pty& p) { p.send("42" + std::string(key::f12)); },
       ExitStatus::exited(42)},
      {"Ctrl+C", [](Pty& p) { p.send(key::ctrl_c); }, ExitStatus::killed(SIGINT)},
      {"Ctrl+\\", [](Pty& p) { p.send(key::ctrl_backslash); }, ExitStatus::killed(SIGQUIT)},
      {"SIGTERM", [](Pty& p) { p.signal(SIGTERM); }, ExitStatus::killed(SIGTERM)},
      {"SIGHUP", [](Pty& p) { p.signal(SIGHUP); }, ExitStatus::killed(SIGHUP)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty p(probe());
    ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
    ASSERT_TRUE(press(p, "hkb", 3));
    ASSERT_FALSE(p.cursor().visible);
    c.end(p);
    EXPECT_EQ(p.wait_exit(), c.status);
    EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
    EXPECT_TRUE(p.output().ends_with(kLeave)) << "defaults back at the very end";
    EXPECT_TRUE(p.cursor().visible);
    EXPECT_EQ(p.cursor().shape, 1) << "DECSCUSR 0: the terminal's default";
    EXPECT_EQ(p.cursor().column, 1);
    EXPECT_EQ(p.cursor().row, 21);
    EXPECT_EQ(p.row_text(1, 1, 11), "PROBE READY");
    EXPECT_EQ(p.row_text(20, 1, 2), "> ");
  }
}

// A picture that reaches row 25 scrolls up by one at the end: the shell's prompt goes on a
// fresh last row, and the picture stays whole above it.
TEST(TerminalE2E, APictureDownToTheLastRowScrollsUpByOneAtTheEnd) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "F12");
    Pty p(probe());
    ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
    ASSERT_TRUE(press(p, "l", 1));
    ASSERT_EQ(p.row_text(25, 1, 4), "LAST");
    if (by_signal) {
      p.signal(SIGTERM);
      EXPECT_EQ(p.wait_exit(), ExitStatus::killed(SIGTERM));
    } else {
      p.send(key::f12);
      EXPECT_EQ(p.wait_exit(), ExitStatus::exited(0));
    }
    EXPECT_EQ(p.row_text(24, 1, 4), "LAST");
    EXPECT_EQ(p.row_text(19, 1, 2), "> ");
    EXPECT_EQ(p.row_text(25), std::string(80, ' '));
    EXPECT_TRUE(p.cell(1, 25).bg.is_default) << "the fresh line in the terminal's own colours";
    EXPECT_EQ(p.cursor().column, 1);
    EXPECT_EQ(p.cursor().row, 25);
  }
}

// A terminfo entry that is a FIFO with no writer, or a link to the terminal itself, is
// passed over as a missing one: each program draws and goes on to the end of its input
// instead of waiting before its first frame (or reading the user's key as an entry).
TEST(TerminalE2E, AFifoOrTheTerminalAsTerminfoEntryHoldsNoProgramUp) {
  vrx_testing::ScratchDir terminfo("terminfo_fifo");
  std::filesystem::create_directories(terminfo.path() / "x");
  ASSERT_EQ(::mkfifo((terminfo.path() / "x" / "xterm").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/tty", terminfo.path() / "x" / "xterm-256color");
  for (const char* term : {"xterm", "xterm-256color"}) {
    for (const char* program : {"vrxapp", "brivolox", "loader"}) {
      SCOPED_TRACE(std::string(program) + " with TERM=" + term);
      vrx_testing::ScratchDir run("terminfo_fifo_run");
      PtyOptions o{.program = program,
                   .cwd = run.path().string(),
                   .env = {{"TERMINFO", terminfo.path().string()}, {"TERM", term}}};
      o.input = "";
      Pty p(o);
      EXPECT_EQ(p.wait_exit(), ExitStatus::exited(66));
      EXPECT_NE(p.row_text(1) + p.row_text(12) + p.row_text(24), std::string(240, ' '))
          << "a first frame was drawn";
    }
  }
}

TEST(TerminalE2E, TheEndOfPipedInputEndsTheRunWithStatus66) {
  PtyOptions o = probe();
  o.input = "ab";
  Pty p(o);
  EXPECT_EQ(p.wait_exit(), ExitStatus::exited(66));
  EXPECT_EQ(p.row_text(11, 1, 2), "62") << "keys from the pipe, frames to the terminal";
  EXPECT_EQ(p.row_text(12, 1, 8), "Count: 2");
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  EXPECT_EQ(p.cursor().column, 1) << "below the picture";
  EXPECT_EQ(p.cursor().row, 21);
}

TEST(TerminalE2E, AClosedTerminalEndsTheRunAsAHangup) {
  Pty p(probe());
  ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
  p.hang_up();
  // The same status as for a SIGHUP sent directly. No modes are compared, since the terminal is
  // gone.
  EXPECT_EQ(p.wait_exit(), ExitStatus::killed(SIGHUP));
}

TEST(TerminalE2E, CtrlZRestoresTheTerminalAndFgRedrawsInFullInRawMode) {
  Pty p(probe());
  ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
  ASSERT_TRUE(press(p, "h", 1));
  p.send(key::ctrl_z);
  ASSERT_TRUE(p.wait_stopped());
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before())) << "the shell gets its modes back";
  EXPECT_TRUE(p.output().ends_with(kLeave));
  EXPECT_TRUE(p.cursor().visible);
  EXPECT_EQ(p.cursor().column, 1) << "the shell's notice below the picture";
  EXPECT_EQ(p.cursor().row, 21);

  const std::size_t stopped_at = p.output().size();
  p.resume();
  ASSERT_TRUE(p.wait_for_output("\x1b[2J", stopped_at)) << "a full redraw";
  ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
  EXPECT_FALSE(p.modes().c_lflag & ICANON) << "raw mode again";
  EXPECT_FALSE(p.cursor().visible) << "the page's cursor is still hidden";
  ASSERT_TRUE(press(p, key::up, 2));
  EXPECT_EQ(p.row_text(11, 1, 5), "00 48");
  p.send(key::f12);
  EXPECT_EQ(p.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
}

TEST(TerminalE2E, ASmallTerminalShowsTheNeededSizeAndARestoredSizeRepaints) {
  Pty p(probe());
  ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
  // Too small both ways for the 80x25 page; the message gives columns before rows.
  p.resize(60, 20);
  ASSERT_TRUE(p.wait_for_text(1, 1, "Terminal too small: 60x20."));
  EXPECT_EQ(p.row_text(2, 1, 36), "Please enlarge it to at least 80x25.");
  p.resize(100, 30);
  ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
  // Byte 0xFF, a no-break space in code page 437, in the last cell of the glyph table.
  EXPECT_EQ(p.cell(64, 7).glyph, U'\u00A0') << "the last glyph of the table: the page is whole";
  EXPECT_EQ(p.row_text(2, 1, 16), "XXXXXXXXXXXXXXXX");
  // The first key counted, so neither resize was taken for one.
  ASSERT_TRUE(press(p, key::down, 1));
  EXPECT_EQ(p.row_text(11, 1, 5), "00 50");
}

TEST(TerminalE2E, OnlyTheHostsOwnSequencesReachTheTerminal) {
  // The page holds every byte, ESC, BEL and 0x9B among them; keys add diffed frames, a
  // resize a repaint, the end the defaults.
  Pty p(probe({{"COLORTERM", "truecolor"}}));
  ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
  // Three sequences go in but only two keys may be counted.
  ASSERT_TRUE(press(p, "\x1b[A\x1b[31mX", 2)) << "Up, an unknown sequence dropped, X";
  p.resize(90, 28);
  ASSERT_TRUE(press(p, "k", 3));
  p.send(key::f12);
  ASSERT_EQ(p.wait_exit(), ExitStatus::exited(0));
  // Taken after the exit so that the closing sequences are examined as well.
  const std::vector<std::string> foreign = e2e::foreign_output(p.output());
  // foreign[0] is evaluated only when the expectation fails, and then the vector has an element.
  EXPECT_TRUE(foreign.empty()) << foreign.size() << " foreign pieces, the first: " << foreign[0];
}

TEST(TerminalE2E, AKeyThatEndsAPollingProgramStaysInTheTerminal) {
  PtyOptions o = probe();
  o.args = {"poll"};
  Pty p(o);
  ASSERT_TRUE(p.wait_for_text(1, 1, "PROBE READY"));
  p.send("k");
  EXPECT_EQ(p.wait_exit(), ExitStatus::exited(255));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  // The probe ends on k without consuming it. Restoring the modes with TCSAFLUSH would discard
  // such unread input.
  EXPECT_EQ(p.leftover_input(), "k") << "restored with TCSANOW: typed-ahead input survives";
}

}  // namespace
