// Signals, hang-ups, suspension and the end of input at every kind of wait of the built
// programs: a key wait, a line input, the form editor, a list, the command interpreter at
// work, a timed wait. Every way out gives its status, the terminal's modes as they were
// and a visible cursor, and brivolox keeps every answer given so far on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/host.h"
#include "e2e_support.h"
#include "pty_harness.h"

namespace {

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

// A wait of a program and the keys that reach it.
struct Wait {
  const char* what;
  const char* program;
  std::function<testing::AssertionResult(Pty&)> reach;
  std::string file{};              // brivolox: BRIVOLOX.TXT once the run has ended there
  std::string_view interpreter{};  // COMSPEC: a script that takes its time over "type"
};

struct Ending {
  const char* what;
  std::function<void(Pty&)> end;
  ExitStatus status;      // the process dies of the signal, once the terminal is put back
  bool hangs_up;          // the terminal is gone afterwards: nothing more can be read from it
  const char* passed_on;  // the signal an interpreter at work gets, as the shell names it
};

const Ending kEndings[] = {
    // Through the terminal's own interrupt character, so its ISIG path is what ends the run.
    {"Ctrl+C", [](Pty& p) { p.send(key::ctrl_c); }, ExitStatus::killed(SIGINT), false, "INT"},
    {"Ctrl+\\", [](Pty& p) { p.send(key::ctrl_backslash); }, ExitStatus::killed(SIGQUIT), false,
     "QUIT"},
    {"SIGQUIT", [](Pty& p) { p.signal(SIGQUIT); }, ExitStatus::killed(SIGQUIT), false, "QUIT"},
    {"SIGTERM", [](Pty& p) { p.signal(SIGTERM); }, ExitStatus::killed(SIGTERM), false, "TERM"},
    {"SIGHUP", [](Pty& p) { p.signal(SIGHUP); }, ExitStatus::killed(SIGHUP), false, "HUP"},
    // As a hangup, whether the program sees the input's end or SIGHUP first.
    {"the terminal hangs up", [](Pty& p) { p.hang_up(); }, ExitStatus::killed(SIGHUP), true, "HUP"},
};

// External interpreters that leave a mark in the working directory and then sleep instead of
// ending, one with its output open, one that has closed it. (Their output would show only at
// the program's next wait.)
constexpr std::string_view kSlowInterpreter =
    "#!/bin/sh\n"
    ": >interpreter-started\n"
    "exec sleep 30\n";
constexpr std::string_view kSilentInterpreter =
    "#!/bin/sh\n"
    "exec >/dev/null 2>&1\n"
    ": >interpreter-started\n"
    "exec sleep 30\n";

// One that starts a child of its own (which, started in the background, ignores SIGINT and
// SIGQUIT) and notes the signal that reaches it.
constexpr std::string_view kParentInterpreter =
    "#!/bin/sh\n"
    "sleep 30 &\n"
    "echo $! >child-pid\n"
    "for s in INT QUIT TERM HUP; do trap \": >got-$s; exit 1\" $s; done\n"
    ": >interpreter-started\n"
    "wait\n";

// The state letter (/proc/PID/stat) of the process whose pid `file` holds: 'T' stopped, 'Z'
// a zombie, '-' gone.
char state_of_child(const fs::path& file) {
  const std::string pid = read_file(file).substr(0, read_file(file).find('\n'));
  const std::string stat = pid.empty() ? "" : read_file("/proc/" + pid + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '-' : stat[paren + 2];
}

// Whether that process has ended (or is a zombie nobody reaps), within two seconds.
testing::AssertionResult child_ended(const fs::path& file) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  char state;
  while ((state = state_of_child(file)) != '-' && state != 'Z') {
    if (std::chrono::steady_clock::now() > give_up) {
      return testing::AssertionFailure() << "the interpreter's child runs on (" << state << ")";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return testing::AssertionSuccess();
}

// The wait status of a child vrxapp, killed (and the test failed) if it has not ended within
// 10 s.
int status_within_10s(pid_t pid) {
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= give_up) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "vrxapp did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

void expect_no_screen_files(const fs::path& dir) {
  for (const char* name : {"vrxlogo.ans", "vrx2.ans", "vrx3.ans"}) {
    EXPECT_FALSE(fs::exists(dir / name)) << name << " left behind";
  }
}

void end_every_way(const Wait& w) {
  for (const Ending& e : kEndings) {
    // A closed terminal reaches a job as SIGHUP through its shell, which this harness's
    // shell does not pass on; an interpreter that reads nothing never sees the hang-up.
    if (!w.interpreter.empty() && e.hangs_up) continue;
    SCOPED_TRACE(std::string(w.what) + ", " + e.what);
    TempDir dir("signals");
    PtyOptions o{.program = w.program, .cwd = dir.path().string()};
    if (!w.interpreter.empty()) {
      write_file(dir.path() / "shell", w.interpreter);
      fs::permissions(dir.path() / "shell", fs::perms::owner_all);
      o.env["COMSPEC"] = (dir.path() / "shell").string();
    }
    Pty p(o);
    ASSERT_TRUE(w.reach(p));
    if (!w.interpreter.empty()) {
      ASSERT_TRUE(p.wait_until([&] { return fs::exists(dir.path() / "interpreter-started"); },
                               "the interpreter's start"));
    }
    e.end(p);
    EXPECT_EQ(p.wait_exit(std::chrono::seconds(5)), e.status);
    if (!e.hangs_up) {
      EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
      EXPECT_TRUE(p.cursor().visible);
      EXPECT_TRUE(e2e::below_the_picture(p)) << "where the shell's prompt goes";
    }
    if (std::string_view(w.program) == "brivolox") {
      EXPECT_EQ(read_file(dir.path() / bri::kFile), w.file) << "every answer given so far";
    }
    if (std::string_view(w.program) == "vrxapp") expect_no_screen_files(dir.path());
    if (w.interpreter == kParentInterpreter) {
      EXPECT_TRUE(fs::exists(dir.path() / (std::string("got-") + e.passed_on)))
          << "the interpreter got no SIG" << e.passed_on;
      EXPECT_TRUE(child_ended(dir.path() / "child-pid"));
    }
  }
}

TEST(Signals, VrxappEndsWithTheSignalsStatusAtEveryWait) {
  const Wait waits[] = {
      {"the logo's key wait", "vrxapp", vrx::at_logo_prompt},
      {"the menu's answer line", "vrxapp",
       [](Pty& p) {
         if (auto r = vrx::at_menu(p); !r) return r;
         p.send("1,");
         return p.wait_for_text(32, 12, "1,");
       }},
      {"the form editor", "vrxapp",
       [](Pty& p) {
         if (auto r = vrx::at_general_page(p); !r) return r;
         p.send("Zed");
         return p.wait_for_text(34, 5, "Zed");
       }},
      {"the interpreter at work", "vrxapp", [](Pty&) { return testing::AssertionSuccess(); }, "",
       kSlowInterpreter},
      {"the interpreter at work, its output closed", "vrxapp",
       [](Pty&) { return testing::AssertionSuccess(); }, "", kSilentInterpreter},
      {"the interpreter at work with a child of its own", "vrxapp",
       [](Pty&) { return testing::AssertionSuccess(); }, "", kParentInterpreter},
  };
  for (const Wait& w : waits) end_every_way(w);
}

TEST(Signals, BrivoloxEndsWithTheSignalsStatusAtEveryWaitKeepingEachAnswerOnDisk) {
  const std::string personal = bri::kHeading +
                               "Handle: Night Owl\r\nReal Name: Jane Roe\r\nPhone: 555-0123\r\n"
                               "Time to Call: Evenings\r\nCollect: N\r\n";
  const std::string board = personal +
                            "\r\nLocation Info\r\n-------------\r\nCity: Springfield\r\n"
                            "State: OH\r\nZip: 12345\r\n"
                            "\r\nBBS Info\r\n--------\r\nName: The Owl's Nest\r\n"
                            "Phone: 555-0199\r\nSoftware: OwlBoard 2.1\r\n\r\n"
                            "Mailer/Nodelist Info\r\n--------------------\r\n";
  const auto to_mailer_list = [](Pty& p) {
    if (auto r = bri::at_handle(p); !r) return r;
    p.send("Night Owl\rJane Roe\r555-0123\rEvenings\rn");
    if (auto r = p.wait_for_text(39, 8, " Location Info "); !r) return r;
    p.send("Springfield\rOH\r12345\rThe Owl's Nest\r555-0199\rOwlBoard 2.1\r");
    if (auto r = p.wait_for_text(20, 3, " Mailer Software "); !r) return r;
    p.send(key::down);
    return settled(p, 38, 5);
  };
  const Wait waits[] = {
      {"the welcome question's key wait", "brivolox", bri::at_welcome, ""},
      {"a bounded line", "brivolox",
       [](Pty& p) {
         if (auto r = bri::at_handle(p); !r) return r;
         p.send("Night Owl\rJane");
         return p.wait_for_text(42, 10, "Jane");
       },
       bri::kHeading + "Handle: Night Owl\r\n"},
      {"the mailer list", "brivolox", to_mailer_list, board},
      {"the ending screen's key wait", "brivolox",
       [&](Pty& p) {
         if (auto r = to_mailer_list(p); !r) return r;
         p.send("\ry\r" + std::string(key::down) + "\rqRed Fox\rBlue Jay\r\r");
         if (auto r = p.wait_for_text(37, 10, "1st BBS Reference"); !r) return r;
         p.send("The Den\rFox Hole\rJay's Perch\r");
         return p.wait_until([&] { return !p.cursor().visible; }, "the ending screen");
       },
       board +
           "Mailer: XA, CM\r\nNodelist Flags: V32 V32b \r\n"
           "\r\nUser References\r\n---------------\r\n1st: Red Fox\r\n2nd: Blue Jay\r\n3rd: \r\n"
           "\r\nBBS References\r\n--------------\r\n1st: The Den\r\n2nd: Fox Hole\r\n"
           "3rd: Jay's Perch\r\n"},
  };
  for (const Wait& w : waits) end_every_way(w);
}

TEST(Signals, LoaderEndsWithTheSignalsStatusInItsTimedWaits) {
  end_every_way({"the caption cycle", "loader",
                 [](Pty& p) { return p.wait_for_text(30, 24, "VRX \u00BB Pigmentry Design"); }});
}

// Ctrl+Z gives the shell its terminal back; "fg" redraws the whole picture and the
// program goes on from where it stood.
TEST(Signals, CtrlZThenContinueRedrawsInFullAndTheProgramGoesOn) {
  struct Case {
    const char* program;
    std::function<testing::AssertionResult(Pty&)> reach;
    std::function<testing::AssertionResult(Pty&)> redrawn;  // the picture after "fg"
    std::function<testing::AssertionResult(Pty&)> go_on;    // keys that show it still works
    int status;
  };
  const Case cases[] = {
      {"vrxapp",
       [](Pty& p) {
         if (auto r = vrx::at_menu(p); !r) return r;
         p.send("2");
         return p.wait_for_text(32, 12, "2");
       },
       [](Pty& p) {
         if (auto r = p.wait_for_text(1, 12, vrx::kMenuQuestion + "2"); !r) return r;
         if (auto r = p.wait_for_text(1, 2, "\u2219 VRX Application Generator 1.1"); !r) return r;
         return settled(p, 33, 12);
       },
       [](Pty& p) {
         p.send("\r");  // "2": the programmer's questionnaire
         if (auto r = p.wait_for_text(1, 5, " \u2261 Your Handle/Alias"); !r) return r;
         if (auto r = settled(p, 34, 5); !r) return r;
         p.send("q");  // a letter in the editor now, no quit
         return p.wait_for_text(34, 5, "q");
       },
       -1},
      {"brivolox",
       [](Pty& p) {
         if (auto r = bri::at_handle(p); !r) return r;
         p.send("Night");
         return p.wait_for_text(31, 9, "Night");
       },
       [](Pty& p) {
         if (auto r = p.wait_for_text(31, 9, "Night\u2592"); !r) return r;
         if (auto r = p.wait_for_text(19, 1, "Brivolox Application Package"); !r) return r;
         return settled(p, 36, 9);
       },
       [](Pty& p) {
         p.send(" Owl\r");
         return p.wait_for_text(37, 8, " What is your real name?");
       },
       -1},
      {"loader", [](Pty& p) { return p.wait_for_text(30, 24, "VRX \u00BB Pigmentry Design"); },
       [](Pty& p) {
         return p.wait_until(
             [&] { return p.row_text(23, 1, 79).starts_with("\u2500\u2500\u2500"); },
             "the large logo's frame");
       },
       [](Pty& p) {
         if (auto r = p.wait_for_text(33, 24, "Proudly Presents"); !r) return r;
         p.send("x");
         return testing::AssertionSuccess();
       },
       255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir("suspend");
    Pty p({.program = c.program, .cwd = dir.path().string()});
    ASSERT_TRUE(c.reach(p));
    p.send(key::ctrl_z);
    ASSERT_TRUE(p.wait_stopped());
    EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before())) << "the shell's modes while stopped";
    EXPECT_TRUE(p.cursor().visible);

    const std::size_t stopped_at = p.output().size();
    p.resume();
    ASSERT_TRUE(p.wait_for_output("\x1b[2J", stopped_at)) << "a full redraw";
    ASSERT_TRUE(c.redrawn(p));
    EXPECT_FALSE(p.modes().c_lflag & ICANON) << "raw mode again";
    ASSERT_TRUE(c.go_on(p));
    if (c.status >= 0) {
      EXPECT_EQ(p.wait_exit(), ExitStatus::exited(c.status));
    } else {
      p.signal(SIGTERM);
      EXPECT_EQ(p.wait_exit(), ExitStatus::killed(SIGTERM));
    }
    EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  }
}

// Ctrl+Z while an external interpreter runs (one that has closed its output) stops the
// interpreter, the child it started and the program together; "fg" continues them all, and
// the program goes on once the interpreter has ended, which ends its child too.
TEST(Signals, CtrlZDuringAnInterpreterRunSuspendsBoth) {
  TempDir dir("suspend_interpreter");
  // It closes its output first: the wait is then for its end alone.
  write_file(dir.path() / "shell",
             "#!/bin/sh\n"
             "exec >/dev/null 2>&1\n"
             "sleep 30 &\n"
             "echo $! >child-pid\n"
             ": >interpreter-started\n"
             "while [ ! -e go ]; do sleep 0.05; done\n"
             ": >interpreter-done\n");
  fs::permissions(dir.path() / "shell", fs::perms::owner_all);
  PtyOptions o{.program = "vrxapp", .cwd = dir.path().string()};
  o.env["COMSPEC"] = (dir.path() / "shell").string();
  Pty p(o);
  ASSERT_TRUE(p.wait_until([&] { return fs::exists(dir.path() / "interpreter-started"); },
                           "the interpreter's start"));
  p.send(key::ctrl_z);
  ASSERT_TRUE(p.wait_stopped()) << "the program stops with its interpreter";
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before())) << "the shell's modes while stopped";
  write_file(dir.path() / "go", "");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(dir.path() / "interpreter-done")) << "the interpreter ran on";
  EXPECT_EQ(state_of_child(dir.path() / "child-pid"), 'T') << "its child ran on";

  p.resume();
  ASSERT_TRUE(p.wait_until([&] { return fs::exists(dir.path() / "interpreter-done"); },
                           "the interpreter's end"));
  ASSERT_TRUE(vrx::at_logo_prompt(p)) << "the program went on after the interpreter";
  EXPECT_TRUE(child_ended(dir.path() / "child-pid"));
  EXPECT_FALSE(p.modes().c_lflag & ICANON) << "raw mode again";
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait_exit(), ExitStatus::killed(SIGTERM));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
}

// Keys from a pipe that ends: each program takes them in order and then ends with status 66,
// brivolox keeping what was answered.
TEST(Signals, TheEndOfPipedInputEndsEachProgramWithStatus66) {
  struct Case {
    const char* program;
    std::string input;
    std::string file;  // brivolox
  };
  const Case cases[] = {
      {"vrxapp", "\r\r1\rZed", ""},
      {"brivolox", "yNight Owl\rJa", bri::kHeading + "Handle: Night Owl\r\n"},
      {"loader", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir("input_end");
    PtyOptions o{.program = c.program, .cwd = dir.path().string()};
    o.input = c.input;
    Pty p(o);
    EXPECT_EQ(p.wait_exit(), ExitStatus::exited(console::kInputEndedStatus));
    EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
    EXPECT_TRUE(p.cursor().visible);
    EXPECT_TRUE(e2e::below_the_picture(p));
    if (std::string_view(c.program) == "brivolox") {
      EXPECT_EQ(read_file(dir.path() / bri::kFile), c.file);
    }
    if (std::string_view(c.program) == "vrxapp") {
      EXPECT_EQ(p.row_text(5, 34, 36), "Zed") << "the keys reached the editor";
      expect_no_screen_files(dir.path());
    }
  }
}

// Output into a pipe nobody reads any more ends vrxapp as a broken pipe (its death by SIGPIPE,
// 141 in a shell), and its screen files go with it.
TEST(Signals, AClosedOutputEndsVrxappBySigpipeWithoutLeavingItsScreenFiles) {
  TempDir dir("closed_output");
  int input[2], output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  const std::string program = e2e::support::program_path("vrxapp");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    for (int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
    if (::chdir(dir.path().c_str()) == 0) ::execl(program.c_str(), "vrxapp", nullptr);
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  ::close(output[0]);  // nobody reads the frames; the keys' end stays open
  const int status = status_within_10s(pid);
  ::close(input[1]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
  expect_no_screen_files(dir.path());
}

// A standard input or output closed by whoever started the program: no descriptor the
// program opens takes its place (the signal pipe would be read for keys, waiting for ever).
// A closed input is one that has ended (66), a closed output one that is gone (its death by
// SIGHUP, 129); vrxapp's screen files go either way.
TEST(Signals, AClosedStandardInputOrOutputEndsTheRunAsTheEndOfEither) {
  struct Case {
    const char* what;
    int closed;
    int status;  // the exit status, or 128 + the signal the process dies of
  };
  const Case cases[] = {
      {"standard input closed", 0, console::kInputEndedStatus},
      {"standard output closed", 1, 128 + SIGHUP},
  };
  const std::string program = e2e::support::program_path("vrxapp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("closed_standard");
    int keys[2];
    ASSERT_EQ(::pipe(keys), 0);  // an input that stays open, where it is not closed
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(keys[0], 0);
      ::dup2(null, 1);
      ::close(c.closed);
      for (int fd : {keys[0], keys[1], null}) ::close(fd);
      if (::chdir(dir.path().c_str()) == 0) ::execl(program.c_str(), "vrxapp", nullptr);
      ::_exit(127);
    }
    ::close(keys[0]);
    const int status = status_within_10s(pid);
    ::close(keys[1]);
    const int got = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    EXPECT_EQ(got, c.status);
    expect_no_screen_files(dir.path());
  }
}

}  // namespace

namespace {

// A terminal whose output is stopped (XOFF, a reader that stopped, a full SSH window): every
// ending signal still ends the run within about a second, the modes put back and the status
// the signal's; a second signal meanwhile takes the emergency way out, which never waits
// for the output either.
TEST(Signals, AStoppedOutputKeepsNoSignalFromEndingTheRun) {
  struct Case {
    const char* program;
    std::function<testing::AssertionResult(Pty&)> reach;
  };
  const Case cases[] = {{"vrxapp", vrx::at_logo_prompt}, {"brivolox", bri::at_welcome}};
  struct Way {
    const char* what;
    std::vector<int> signals;  // sent one right after the other
  };
  const Way ways[] = {{"SIGTERM", {SIGTERM}},
                      {"SIGINT", {SIGINT}},
                      {"SIGHUP", {SIGHUP}},
                      {"SIGTERM, then SIGQUIT", {SIGTERM, SIGQUIT}}};
  for (const Case& c : cases) {
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(c.program) + ", " + w.what);
      TempDir dir("stopped_output");
      Pty p({.program = c.program, .cwd = dir.path().string()});
      ASSERT_TRUE(c.reach(p));
      p.stop_output(true);
      for (const int sig : w.signals) p.signal(sig);
      const ExitStatus status = p.wait_exit(std::chrono::seconds(4));
      p.stop_output(false);
      // Two signals may arrive in either order: the process dies of the one handled last.
      bool expected = false;
      for (const int sig : w.signals) expected = expected || status == ExitStatus::killed(sig);
      EXPECT_TRUE(expected) << "status " << status;
      EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
    }
  }
}

// A second ending signal while the interpreter has its grace to end on the first, or one
// that comes with the first (both pending as the program goes on), before the run has
// passed the first on: the interpreter's group is ended all the same (nothing it started
// lives on) and the run still cleans up its screen files.
TEST(Signals, ASecondSignalInTheInterpretersGraceStillEndsItsGroup) {
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together ? "SIGTERM and SIGINT at once" : "SIGTERM once the first is passed on");
    TempDir dir("grace");
    // Notes the first TERM and goes on; its child ignores TERM: only the group's end ends it.
    write_file(dir.path() / "shell",
               "#!/bin/sh\n"
               "(trap '' TERM; exec sleep 300) &\n"
               "echo $! >child-pid\n"
               "trap ': >got-TERM' TERM\n"
               ": >interpreter-started\n"
               "while :; do wait; done\n");
    fs::permissions(dir.path() / "shell", fs::perms::owner_all);
    PtyOptions o{.program = "vrxapp", .cwd = dir.path().string()};
    o.env["COMSPEC"] = (dir.path() / "shell").string();
    Pty p(o);
    ASSERT_TRUE(p.wait_until([&] { return fs::exists(dir.path() / "interpreter-started"); },
                             "the interpreter's start"));
    ExitStatus status;
    if (together) {
      // Stopped, the program gets both once it goes on, one handler right after the other.
      p.signal(SIGSTOP);
      ASSERT_TRUE(p.wait_stopped());
      p.signal(SIGTERM);
      p.signal(SIGINT);
      p.resume();
      status = p.wait_exit(std::chrono::seconds(4));
      EXPECT_TRUE(status == ExitStatus::killed(SIGTERM) || status == ExitStatus::killed(SIGINT))
          << "status " << status;
    } else {
      p.signal(SIGTERM);
      ASSERT_TRUE(p.wait_until([&] { return fs::exists(dir.path() / "got-TERM"); },
                               "the first signal passed on"));
      p.signal(SIGTERM);
      EXPECT_EQ(p.wait_exit(std::chrono::seconds(4)), ExitStatus::killed(SIGTERM));
    }
    EXPECT_TRUE(child_ended(dir.path() / "child-pid"));
    expect_no_screen_files(dir.path());
    EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  }
}

// nohup, or a shell's background job: a SIGHUP, SIGINT or SIGQUIT ignored when the program
// started stays ignored (Ctrl+C too), also for the interpreter it starts; SIGTERM still ends
// the run.
TEST(Signals, SignalsIgnoredAtTheStartStayIgnored) {
  struct Way {
    const char* what;
    std::function<void(Pty&)> send;
  };
  const Way ways[] = {{"SIGHUP", [](Pty& p) { p.signal(SIGHUP); }},
                      {"SIGINT", [](Pty& p) { p.signal(SIGINT); }},
                      {"SIGQUIT", [](Pty& p) { p.signal(SIGQUIT); }},
                      {"Ctrl+C", [](Pty& p) { p.send(key::ctrl_c); }}};
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    TempDir dir("nohup");
    const std::string script =
        "trap '' HUP INT QUIT; exec '" + e2e::support::program_path("vrxapp") + "'";
    // An interpreter that notes the signals it ignores, then types the file named.
    write_file(dir.path() / "shell",
               "#!/bin/sh\n"
               "grep SigIgn /proc/$$/status >ignored\n"
               "set -- $2\n"
               "exec cat \"$2\"\n");
    fs::permissions(dir.path() / "shell", fs::perms::owner_all);
    Pty p({.program = "/bin/sh",
           .args = {"-c", script},
           .cwd = dir.path().string(),
           .env = {{"COMSPEC", (dir.path() / "shell").string()}}});
    ASSERT_TRUE(vrx::at_logo_prompt(p));
    const std::string ignored = read_file(dir.path() / "ignored");
    ASSERT_TRUE(ignored.starts_with("SigIgn:")) << ignored;
    const unsigned long mask = std::stoul(ignored.substr(7), nullptr, 16);
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT}) {
      EXPECT_TRUE(mask & (1UL << (sig - 1))) << "the interpreter does not ignore signal " << sig;
    }
    w.send(p);
    // A signal is taken before the key sent after it: the key shows the program went on.
    p.send(key::enter);
    ASSERT_TRUE(p.wait_for_text(4, 13, "Please upload this to Zandervale"));
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(), ExitStatus::killed(SIGTERM));
    EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  }
}

// A signal delivered while the record's new file is put in place (strace raises it as the
// rename that makes it the record begins): no wait is left to act on it, yet the record is
// finished whole and then the process dies of the signal.
TEST(Signals, ASignalWhileTheRecordIsWrittenEndsTheProcessOnceTheRecordIsWhole) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_FAIL() << "needs strace (make deps)";
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    TempDir dir("late_signal");
    const std::string renames = "rename,renameat,renameat2";
    Pty p(
        {.program = "/usr/bin/strace",
         .args = {"-f", "-qq", "-o", "/dev/null", "-P", "vrxansi.app.new", "-e", "trace=" + renames,
                  "-e", "inject=" + renames + ":signal=" + std::to_string(sig),
                  e2e::support::program_path("vrxapp")},
         .cwd = dir.path().string()});
    ASSERT_TRUE(vrx::at_interest_page(p));
    ASSERT_TRUE(vrx::at_closing_prompt(p));
    p.send(key::enter);
    EXPECT_EQ(p.wait_exit(), ExitStatus::killed(sig));
    const std::string record = read_file(dir.path() / "vrxansi.app");
    // Whole: from the first box's top to the second box's bottom line.
    EXPECT_TRUE(record.starts_with("\xDA\xC4") && record.ends_with("\xC4\r\n") &&
                record.rfind("\r\n\xC0") != std::string::npos &&
                record.rfind("\r\n\xC0") > record.find("\r\n\xC0"))
        << "a whole record";
    EXPECT_FALSE(fs::exists(dir.path() / "vrxansi.app.new"));
    expect_no_screen_files(dir.path());
    EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  }
}

// Keys typed while the window is too small for the page are dropped: the user saw only the
// notice. An unseen "n" at brivolox's welcome box does not end it.
TEST(Signals, KeysTypedWhileTheTerminalIsTooSmallAreNotActedOn) {
  TempDir dir("too_small");
  Pty p({.program = "brivolox", .cwd = dir.path().string()});
  ASSERT_TRUE(bri::at_welcome(p));
  p.resize(60, 20);
  ASSERT_TRUE(p.wait_for_text(1, 1, "Terminal too small: 60x20."));
  // The program has read the key once its count of bytes read grows (it reads nothing else
  // at this wait); a resize after that cannot come first.
  const auto bytes_read = [&p] {
    const std::string io = read_file("/proc/" + std::to_string(p.pid()) + "/io");
    const std::size_t at = io.find("rchar: ");
    return at == std::string::npos ? -1L : std::stol(io.substr(at + 7));
  };
  const long before = bytes_read();
  ASSERT_GE(before, 0);
  p.send("n");
  ASSERT_TRUE(p.wait_until([&] { return bytes_read() > before; }, "the key read"));
  p.resize(80, 25);
  ASSERT_TRUE(bri::at_welcome(p)) << "still at the welcome box";
  p.send("y");
  ASSERT_TRUE(p.wait_for_text(26, 7, "What is your handle/alias?"));
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait_exit(), ExitStatus::killed(SIGTERM));
}

}  // namespace
