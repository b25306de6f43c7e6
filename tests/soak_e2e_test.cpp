// A short soak of each built program in a pseudo-terminal: a fixed number of runs of random
// terminal key sequences (text, UTF-8, every kind of key sequence, control bytes, lone Esc,
// sequences no key sends), then SIGTERM if the program still runs. No crash, no hang, only
// the host's own sequences on the terminal, the modes restored, and every file it wrote in
// its laid-down form.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "e2e_support.h"
#include "pty_harness.h"
#include "random_keys.h"
#include "well_formed.h"

namespace {

namespace fs = std::filesystem;
using e2e::ExitStatus;
using e2e::Pty;
using e2e::support::read_file;
using e2e::support::TempDir;

constexpr std::size_t kMostKeys = 600;  // for each run

// Types random keys, a few at a time, each burst followed by a wait for the program's
// answer (or a short while, for keys it ignores), until the program ends or the run has had
// kMostKeys. `extra` gives the program's own keys some weight.
template <class Extra>
void type_randomly(Pty& p, random_keys::Source& r, std::string& sent, Extra extra) {
  while (sent.size() < kMostKeys && p.running()) {
    std::string burst;
    for (int n = r.between(1, 6); n > 0; --n) {
      burst += r.chance(15) ? extra(r) : r.terminal_key();
    }
    const std::size_t before = p.output().size();
    p.send(burst);
    sent += burst;
    (void)p.wait_until([&] { return p.output().size() > before; }, "an answer to the keys",
                       std::chrono::milliseconds(30));
  }
}

// The end of a soak run: the program's own end or SIGTERM, then the terminal as it was.
void finish(Pty& p, int own_status) {
  const bool ran_on = p.running();
  if (ran_on) p.signal(SIGTERM);
  const ExitStatus status = p.wait_exit();
  // SIGTERM ends the run, and the process dies of it once the terminal is restored (a run
  // that had just ended its work may also meet it after that), which the checks below see.
  EXPECT_TRUE(status == ExitStatus::exited(own_status) ||
              (ran_on && status == ExitStatus::killed(SIGTERM)))
      << status;
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  EXPECT_TRUE(p.cursor().visible);
  // Keys that came after the end are the terminal's own echo, not the program's output.
  const std::string_view leave = "\x1b[0m\x1b[?25h\x1b[0 q";  // the host's last words
  const std::size_t end = p.output().rfind(leave);
  ASSERT_NE(end, std::string::npos);
  const std::vector<std::string> foreign =
      e2e::foreign_output(std::string_view(p.output()).substr(0, end + leave.size()));
  EXPECT_TRUE(foreign.empty()) << foreign.size() << " foreign pieces, the first: " << foreign[0];
}

// Each program, for start values 1 to its count (the same runs on every machine): vrxapp
// and brivolox typed at randomly until they end or have had kMostKeys, leaving only
// well-formed files; loader ended by random keys at its next key test, which stay in the
// terminal byte for byte. The terminal is as it was after every run.
TEST(SoakTerminal, EachProgramTakesRandomKeysAndLeavesItsFilesAndTheTerminalSound) {
  struct Program {
    const char* name;
    std::uint32_t seeds;
    std::function<void(Pty&, random_keys::Source&, std::uint32_t, const fs::path&)> soak;
  };
  const Program programs[] = {
      {"vrxapp", 3,
       [](Pty& p, random_keys::Source& r, std::uint32_t, const fs::path& dir) {
         ASSERT_TRUE(e2e::support::vrxapp::at_logo_prompt(p));  // raw mode: no echo from here
         std::string sent;
         type_randomly(p, r, sent, [](random_keys::Source& s) -> std::string {
           static const std::vector<std::string> kOwn = {"1\r", "2\r", "3\r", "4\r",
                                                         std::string(e2e::key::ctrl_f10)};
           return s.pick(kOwn);
         });
         SCOPED_TRACE("keys " + random_keys::printable(sent));
         finish(p, 0);
         for (const auto& entry : fs::directory_iterator(dir)) {
           const std::string name = entry.path().filename().string();
           if (name.ends_with(".app")) {
             EXPECT_TRUE(well_formed::application_record(name, read_file(entry.path()))) << name;
           } else {
             EXPECT_TRUE(name == "vrxlogo.ans" || name == "vrx2.ans" || name == "vrx3.ans") << name;
           }
         }
       }},
      {"brivolox", 3,
       [](Pty& p, random_keys::Source& r, std::uint32_t, const fs::path& dir) {
         ASSERT_TRUE(e2e::support::brivolox::at_welcome(p));
         std::string sent = "y";
         p.send(sent);
         type_randomly(p, r, sent, [](random_keys::Source& s) -> std::string {
           return s.chance(80) ? "\r" : "q";
         });
         SCOPED_TRACE("keys " + random_keys::printable(sent));
         const bool ended = !p.running();  // by itself only at the ending screen's key
         finish(p, 1);
         EXPECT_TRUE(well_formed::brivolox_text(read_file(dir / "BRIVOLOX.TXT"), ended));
       }},
      {"loader", 2,
       [](Pty& p, random_keys::Source& r, std::uint32_t value, const fs::path&) {
         std::string keys;
         for (int n = r.between(1, 8); n > 0; --n) keys += r.terminal_key();
         SCOPED_TRACE("keys " + random_keys::printable(keys));
         // During the small logo's blind second, or once the captions run; the terminal is
         // in raw mode once the first picture is there, so that no key is the line editor's.
         ASSERT_TRUE(value == 1 ? p.wait_for_text(35, 15, "Presents . . .")
                                : p.wait_for_text(30, 24, "VRX \u00BB Pigmentry Design"));
         p.send(keys);
         EXPECT_EQ(p.wait_exit(), ExitStatus::exited(255));
         EXPECT_EQ(random_keys::printable(p.leftover_input()), random_keys::printable(keys));
         EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
         EXPECT_TRUE(p.cursor().visible);
         EXPECT_TRUE(e2e::foreign_output(p.output()).empty());
       }},
  };
  for (const Program& program : programs) {
    for (std::uint32_t value = 1; value <= program.seeds && !HasFailure(); ++value) {
      SCOPED_TRACE(std::string(program.name) + ", start value " + std::to_string(value));
      random_keys::Source r(value);
      TempDir dir(std::string("soak_") + program.name);
      Pty p({.program = program.name, .cwd = dir.path().string()});
      program.soak(p, r, value, dir.path());
    }
  }
}

}  // namespace
