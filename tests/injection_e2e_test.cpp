// Nothing that a screen file, an interpreter's output or a typed answer holds reaches the
// real terminal as a control: title and clipboard writes, status queries, DCS strings, C1
// bytes and the rest come out as glyphs or not at all. The whole output of each run must
// hold only the host's own sequences.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"
#include "well_formed.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
namespace key = e2e::key;
namespace vrx = e2e::support::vrxapp;
namespace bri = e2e::support::brivolox;
using e2e::ExitStatus;
using e2e::Pty;
using e2e::PtyOptions;
using e2e::support::read_file;
using e2e::support::settled;
using e2e::support::TempDir;
using e2e::support::write_file;

// Sequences a terminal would act on, each followed by a word that should show.
const std::vector<std::string> kHostile = {
    "\x1b]0;owned\x07",                      // OSC 0: window title
    "\x1b]52;c;cm0gLXJmIH4=\x07",            // OSC 52: clipboard write
    "\x1b]8;;http://example.invalid\x1b\\",  // OSC 8: hyperlink, ST-terminated
    "\x1b[6n",                               // DSR: cursor position report
    "\x1b[c",                                // DA: device attributes
    "\x1b[21t",                              // window title report
    "\x1bP+q544e\x1b\\",                     // DCS: termcap query
    "\x9b"
    "6n",  // C1 CSI, raw
    "\xc2\x9b"
    "6n",           // C1 CSI as UTF-8
    "\x1b[?1049h",  // alternate screen
    "\x1b[?1000h",  // mouse reporting
    "\x1b[?2004h",  // bracketed paste
    "\x1b"
    "c",                 // full reset
    "\x05\x0e\x0f\x7f",  // ENQ (answerback), SO, SI, DEL
};

// A screen file: a marker, every hostile sequence, and every byte value after a second
// marker (0x1A last, since TYPE stops there).
std::string hostile_screen() {
  std::string s = "\x1b[2JINJECTED\r\n";
  for (const std::string& h : kHostile) s += h + "word\r\n";
  s += "ALLBYTES";
  for (int b = 0; b < 256; ++b) {
    if (b != 0x1A) s += static_cast<char>(b);
  }
  s += "\r\n\x1A";
  return s;
}

testing::AssertionResult clean(const Pty& p) {
  const std::vector<std::string> foreign = e2e::foreign_output(p.output());
  if (foreign.empty()) return testing::AssertionSuccess();
  auto failure = testing::AssertionFailure() << foreign.size() << " foreign pieces:";
  for (std::size_t i = 0; i < foreign.size() && i < 8; ++i) failure << " [" << foreign[i] << "]";
  return failure;
}

// The closing screen file is replaced between start-up and its showing by the built-in
// interpreter's TYPE.
TEST(Injection, AHostileScreenFileShownByTypeReachesTheTerminalOnlyAsGlyphs) {
  TempDir dir("injection");
  Pty p({.program = "vrxapp", .cwd = dir.path().string()});
  ASSERT_TRUE(vrx::at_interest_page(p));
  ASSERT_TRUE(fs::exists(dir.path() / "vrx3.ans"));
  write_file(dir.path() / "vrx3.ans", hostile_screen());
  p.send(key::ctrl_f10);
  ASSERT_TRUE(p.wait_for_text(1, 1, "INJECTED"));
  ASSERT_TRUE(p.wait_for_text(32, 24, vrx::kPrompt));
  EXPECT_NE(e2e::support::row_with(p, "ALLBYTES"), 0) << p.dump();
  p.send(key::enter);
  EXPECT_EQ(p.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(clean(p));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  EXPECT_TRUE(
      well_formed::application_record("vrxansi.app", read_file(dir.path() / "vrxansi.app")));
}

// An external interpreter whose every TYPE lists hostile bytes, 0x1A included.
TEST(Injection, AHostileInterpretersOutputReachesTheTerminalOnlyAsGlyphs) {
  TempDir dir("injection");
  std::string listing = hostile_screen();
  listing.back() = '!';  // no end-of-file byte: the whole listing, as cat gives it
  listing +=
      "\x1a"
      "AFTER-EOF\r\n";
  write_file(dir.path() / "hostile.bin", listing);
  write_file(dir.path() / "shell", "#!/bin/sh\ncase \"$2\" in type*) cat \"" +
                                       (dir.path() / "hostile.bin").string() + "\";; esac\n");
  fs::permissions(dir.path() / "shell", fs::perms::owner_all);
  PtyOptions o{.program = "vrxapp", .cwd = dir.path().string()};
  o.env["COMSPEC"] = (dir.path() / "shell").string();
  Pty p(o);
  ASSERT_TRUE(vrx::at_logo_prompt(p));
  EXPECT_EQ(p.row_text(1, 1, 8), "INJECTED");
  EXPECT_NE(e2e::support::row_with(p, "AFTER-EOF"), 0) << p.dump();
  p.send("\r\r");  // the information screen lists the same; its prompt takes the second
  ASSERT_TRUE(p.wait_for_text(1, 12, vrx::kMenuQuestion));
  p.send("q\r");
  EXPECT_EQ(p.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(clean(p));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
}

// The same sequences typed: at the menu's answer line and into the form editor's fields.
TEST(Injection, HostileKeysTypedIntoVrxappReachTheTerminalOnlyAsGlyphs) {
  TempDir dir("injection");
  Pty p({.program = "vrxapp", .cwd = dir.path().string()});
  ASSERT_TRUE(vrx::at_menu(p));
  for (const std::string& h : kHostile) p.send(h + "x");
  p.send("\x00\x1b[31mx"s);
  p.send("\r");  // names nothing: the menu again
  ASSERT_TRUE(p.wait_until(
      [&] { return p.row_text(12).starts_with(vrx::kMenuQuestion) && p.cursor().column == 32; },
      "the menu drawn again"));
  p.send("1\r");
  ASSERT_TRUE(p.wait_for_text(1, 5, " \u2261 Your Handle/Alias"));
  for (const std::string& h : kHostile) p.send(h + "x\r");  // one a field, down the page
  ASSERT_TRUE(p.wait_for_text(1, 16, " \u2261 # Of Ansis You Do Per Week   :"));
  for (const std::string& h : kHostile) p.send(h + "y");
  p.send(key::ctrl_f10);
  ASSERT_TRUE(p.wait_for_text(32, 24, vrx::kPrompt));
  p.send(key::enter);
  EXPECT_EQ(p.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(clean(p));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  const std::string record = read_file(dir.path() / "vrxansi.app");
  EXPECT_TRUE(well_formed::application_record("vrxansi.app", record));
  // What the keys typed landed in the fields: the letter after the first sequence too.
  EXPECT_NE(record.find("x\r\n\xB3Name           \xB3 "), std::string::npos) << record;
}

// brivolox's bounded lines store Esc and the other control bytes as typed and show them as
// their glyphs; the file gets the bytes, the terminal only glyphs.
TEST(Injection, HostileAnswersTypedIntoBrivoloxAreStoredAsTypedAndShownAsGlyphs) {
  TempDir dir("injection");
  Pty p({.program = "brivolox", .cwd = dir.path().string()});
  ASSERT_TRUE(bri::at_handle(p));
  p.send(key::esc);  // alone: the Esc key, a character of the answer
  ASSERT_TRUE(p.wait_for_text(31, 9, "\u2190"));
  p.send("[6n\x07");
  ASSERT_TRUE(p.wait_for_text(31, 9, "\u2190[6n\u2022"));
  p.send("\r");
  ASSERT_TRUE(p.wait_for_text(37, 8, " What is your real name?"));
  for (const std::string& h : kHostile) p.send(h);
  p.send("\r");
  ASSERT_TRUE(p.wait_for_text(17, 11, "What is your voice phone number?"));
  p.send("\x1b]0;t\x07\r");
  ASSERT_TRUE(p.wait_for_text(19, 12, "us to call you?"));
  p.send("\x9b\x0e\r");
  ASSERT_TRUE(p.wait_for_text(29, 7, "Can we call you collect?"));
  p.send(key::esc);
  ASSERT_TRUE(p.wait_for_text(39, 8, " Location Info "));
  p.send("Springfield\rOH\r12345\rThe Owl's Nest\r555-0199\rOwlBoard 2.1\r");
  ASSERT_TRUE(p.wait_for_text(20, 3, " Mailer Software "));
  p.send("\ryq");
  ASSERT_TRUE(p.wait_for_text(13, 13, "1st User Reference"));
  for (std::size_t i = 0; i < 6; ++i) p.send(kHostile[i] + "\r");  // the six references
  ASSERT_TRUE(p.wait_until([&] { return !p.cursor().visible; }, "the ending screen"));
  p.send(" ");
  EXPECT_EQ(p.wait_exit(), ExitStatus::exited(1));
  EXPECT_TRUE(clean(p));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));

  const std::string file = read_file(dir.path() / bri::kFile);
  EXPECT_TRUE(well_formed::brivolox_text(file, true));
  EXPECT_NE(file.find("Handle: \x1b[6n\x07\r\n"), std::string::npos);
  EXPECT_NE(file.find("Collect: \x1b\r\n"), std::string::npos);
}

// An interpreter's output shows as it is written, not only once the interpreter has ended:
// each TYPE writes a line, waits until the test has seen it on the terminal, then writes
// another.
TEST(Interpreter, ItsOutputShowsWhileItRuns) {
  TempDir dir("interpreter");
  write_file(dir.path() / "shell",
             "#!/bin/sh\n"
             "case \"$2\" in type*)\n"
             "  printf 'FIRST LINE\\r\\n'\n"
             "  n=0; while [ ! -e go-on ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done\n"
             "  printf 'SECOND LINE\\r\\n';;\n"
             "esac\n");
  fs::permissions(dir.path() / "shell", fs::perms::owner_all);
  PtyOptions o{.program = "vrxapp", .cwd = dir.path().string()};
  o.env["COMSPEC"] = (dir.path() / "shell").string();
  Pty p(o);
  const auto row_of = [&p](std::string_view text) { return e2e::support::row_with(p, text); };
  ASSERT_TRUE(p.wait_until([&] { return row_of("FIRST LINE") != 0; },
                           "the first line, shown while the interpreter waits"));
  EXPECT_EQ(row_of("SECOND LINE"), 0);
  write_file(dir.path() / "go-on", "");
  ASSERT_TRUE(p.wait_until([&] { return row_of("SECOND LINE") != 0; }, "the second line"));
  EXPECT_EQ(row_of("SECOND LINE"), row_of("FIRST LINE") + 1);
  ASSERT_TRUE(vrx::at_logo_prompt(p));
  p.send("\r\r");
  ASSERT_TRUE(p.wait_for_text(1, 12, vrx::kMenuQuestion));
  p.send("q\r");
  EXPECT_EQ(p.wait_exit(), ExitStatus::exited(0));
}

}  // namespace
