// The command interpreter (built-in and external), the fatal error report and the settings.
#include "interpreter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <thread>

#include "core/console.h"
#include "core/scripted_host.h"
#include "posix/spawn_interpreter.h"
#include "tests/scratch_dir.h"

namespace console::dos {
namespace {

namespace fs = std::filesystem;

// Each test runs in an empty directory of its own: the interpreter works on the current one.
class InterpreterTest : public ::testing::Test {
 protected:
  // An external interpreter: a shell script in the test's directory.
  std::string script(const std::string& name, std::string_view body, bool executable = true) {
    put(name, "#!/bin/sh\n" + std::string(body));
    fs::permissions(name, executable ? fs::perms::owner_all : fs::perms::owner_read);
    return (scratch_.path() / name).string();
  }

  static void put(const std::string& name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  vrx_testing::ScratchDir scratch_{"interpreter_test", vrx_testing::ScratchDir::Enter::yes};
};

posix::SpawnInterpreter g_spawn;

// The interpreter COMSPEC chooses, with processes started by `external`.
Settings with(const std::string& comspec, ExternalInterpreter* external = &g_spawn) {
  return Settings{comspec, external};
}

// Runs `commands` on a fresh console and gives its page.
Screen page_after(std::initializer_list<std::string_view> commands, Settings settings = {}) {
  ScriptedHost host;
  DosInterpreter interpreter(std::move(settings));
  Console con(host, &interpreter);
  for (const std::string_view command : commands) con.run_command(command);
  return con.screen();
}

std::string row(const Screen& page, int r) {
  std::string text = page.row_text(r);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// No started interpreter is left unreaped.
bool no_children_left() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Whether the process whose pid the file `pid_file` holds has ended within two seconds: gone,
// or a zombie that its new parent has not reaped yet.
bool ended(const std::string& pid_file) {
  std::ifstream pid_in(pid_file);
  std::string pid;
  if (!(pid_in >> pid)) return false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  do {
    std::ifstream stat_in("/proc/" + pid + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(stat_in), {}};
    if (stat.empty() || stat.find(") Z ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

TEST_F(InterpreterTest, TypePaintsTheFileThroughTheAnsiDriverUpToEndOfFile) {
  put("vrxlogo.ans", "\x1B[0;1;31mAB\x1B[0;44m C\r\nnext\x1A hidden\r\n");
  ScriptedHost host;
  DosInterpreter builtin({});
  Console con(host, &builtin);
  con.set_colors(3, 0);  // the program's colours play no part
  con.run_command("type vrxlogo.ans");
  const Screen& page = con.screen();
  EXPECT_EQ(page.at(1, 1), (Cell{'A', attribute(12, 0)}));
  EXPECT_EQ(page.at(2, 1), (Cell{'B', attribute(12, 0)}));
  EXPECT_EQ(page.at(3, 1), (Cell{' ', attribute(7, 1)}));
  EXPECT_EQ(page.at(4, 1), (Cell{'C', attribute(7, 1)}));
  EXPECT_EQ(row(page, 2), "next");
  EXPECT_EQ(row(page, 3), "");
  EXPECT_EQ(page.cursor().column, 5);
  EXPECT_EQ(page.cursor().row, 2);
}

// A clear and the screen typed after it go out as one frame at the next wait: the cleared
// page alone is never shown.
TEST_F(InterpreterTest, ClsAndTheTypeAfterItAreOneFrame) {
  put("art.ans", "ART\r\n");
  ScriptedHost host;
  DosInterpreter builtin({});
  Console con(host, &builtin);
  con.print("Returning");
  con.run_command("cls");
  con.run_command("type art.ans");
  EXPECT_TRUE(host.frames().empty());
  con.delay(10);
  ASSERT_EQ(host.frames().size(), 1u);
  EXPECT_EQ(row(host.frames()[0].page, 1), "ART");
}

// What was written before an external command is shown while it runs, though it writes
// nothing: the interpreter ends once it sees the host was shown the page.
TEST_F(InterpreterTest, WhatWasWrittenIsShownWhileAQuietCommandRuns) {
  struct Host : ScriptedHost {
    void present(const Screen& screen) override {
      ScriptedHost::present(screen);
      put("shown", "");
    }
  } host;
  const std::string comspec =
      script("shell",
             "n=0; while [ ! -e shown ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n+1)); done\n"
             "[ -e shown ] && : >saw-it\n");
  DosInterpreter external(with(comspec));
  Console con(host, &external);
  con.print("Returning");
  con.run_command("wait");
  EXPECT_TRUE(fs::exists("saw-it")) << "the page was shown while the interpreter ran";
  ASSERT_EQ(host.frames().size(), 1u);
  EXPECT_EQ(row(host.frames()[0].page, 1), "Returning");
}

// A flood of output is shown as it comes, at most one frame every 16 ms: the frames the
// host got over the run's length.
TEST_F(InterpreterTest, AFloodOfOutputIsShownAtMostOnceAFrameTime) {
  const std::string comspec = script("shell", "head -c 30000000 /dev/zero | tr '\\0' x\n");
  ScriptedHost host;
  DosInterpreter external(with(comspec));
  Console con(host, &external);
  const auto start = std::chrono::steady_clock::now();
  con.run_command("flood");
  const auto took = std::chrono::steady_clock::now() - start;
  const auto frame_times = took / posix::SpawnInterpreter::kShowEvery;
  EXPECT_GE(host.frames().size(), 1u) << "shown while it flowed";
  EXPECT_LE(static_cast<long>(host.frames().size()), frame_times + 1)
      << "over " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

TEST_F(InterpreterTest, MessagesForWhatIsNotThere) {
  struct Case {
    std::string_view command, message;
  } const cases[] = {
      {"type vrx3.ans", "File not found - vrx3.ans"},
      {"Del Vrx3.ans", "File not found"},
      {"format c:", "Bad command or file name"},
      {"typevrx3.ans", "Bad command or file name"},
  };
  for (const Case& c : cases) {
    const Screen page = page_after({c.command});
    EXPECT_EQ(row(page, 1), c.message) << c.command;
    EXPECT_EQ(page.cursor(), (Cursor{1, 2})) << c.command << ": the message ends in CR LF";
  }
}

// Something put in a found file's place before TYPE opens it: a FIFO (nobody writing to it)
// never holds TYPE up, and is no file to type. Another thread keeps swapping a regular
// file and a FIFO under the name while TYPE runs; all in a child, so that a TYPE that
// blocks fails the test instead of hanging it.
TEST_F(InterpreterTest, AFifoSwappedInBeforeTypeOpensTheFileHoldsNothingUp) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::atomic<bool> done{false};
    std::thread swapper([&done] {
      while (!done) {
        put("r.tmp", "art");
        std::rename("r.tmp", "x.ans");
        ::mkfifo("p.tmp", 0600);
        std::rename("p.tmp", "x.ans");
      }
    });
    int bad = 0;
    for (int i = 0; i < 3000; ++i) {
      const std::string shown = row(page_after({"type x.ans"}), 1);
      if (shown != "art" && shown != "File not found - x.ans") ++bad;
    }
    done = true;
    swapper.join();
    ::_exit(bad == 0 ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "TYPE blocked opening a FIFO";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "TYPE showed something other than the file or its absence";
}

TEST_F(InterpreterTest, DelMatchesTheNameWithoutRegardToCase) {
  for (const std::string_view command : {"del VRX2.ANS", "Del vrx2.ans", "  @DEL  Vrx2.ans "}) {
    put("Vrx2.ans", "art");
    put("vrx3.ans", "art");
    const Screen page = page_after({command});
    EXPECT_FALSE(fs::exists("Vrx2.ans")) << command;
    EXPECT_TRUE(fs::exists("vrx3.ans")) << command << ": only the named file goes";
    EXPECT_EQ(row(page, 1), "") << command;
  }
  put("VRXLOGO.ANS", "Logo");
  EXPECT_EQ(row(page_after({"TYPE vrxlogo.ans"}), 1), "Logo");
}

TEST_F(InterpreterTest, DelTakesNoWildcardsOrDirectories) {
  put("vrx2.ans", "art");
  fs::create_directory("sub");
  put("sub/vrx2.ans", "art");
  for (const std::string_view command :
       {"del *.ans", "del vrx?.ans", "del ./vrx2.ans", "del .\\vrx2.ans", "del sub/vrx2.ans",
        "del sub", "del ..", "type sub/vrx2.ans"}) {
    EXPECT_NE(row(page_after({command}), 1).find("File not found"), std::string::npos) << command;
  }
  EXPECT_TRUE(fs::exists("vrx2.ans"));
  EXPECT_TRUE(fs::exists("sub/vrx2.ans"));
}

// A link is no file for TYPE or DEL, whether it leads out of the directory or stays in it,
// also when only the case of its name matches.
TEST_F(InterpreterTest, TypeAndDelRefuseSymbolicLinks) {
  const vrx_testing::ScratchDir outside("interpreter_outside");
  outside.write("secret", "../outside");
  put("inner.ans", "inside");
  fs::create_symlink(outside / "secret", "out");
  fs::create_symlink("../" + (outside.path().filename().string() + "/secret"), "up");
  fs::create_symlink("inner.ans", "in");
  fs::create_symlink("inner.ans", "Vrx2.ans");
  for (const char* link : {"out", "up", "in", "vrx2.ans"}) {
    EXPECT_EQ(row(page_after({std::string("type ") + link}), 1),
              std::string("File not found - ") + link);
    EXPECT_EQ(row(page_after({std::string("del ") + link}), 1), "File not found");
  }
  for (const char* link : {"out", "up", "in", "Vrx2.ans"}) EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(outside.read("secret"), "../outside");
  EXPECT_EQ(row(page_after({"type inner.ans"}), 1), "inside") << "the file itself is typed";
}

TEST_F(InterpreterTest, EchoAndTheLeadingAt) {
  struct Case {
    std::initializer_list<std::string_view> commands;
    std::string_view shown;
  } const cases[] = {
      {{"echo Returning You To DOS..."}, "Returning You To DOS..."},
      {{"@ EcHo Hi"}, "Hi"},
      {{"@echo off"}, ""},
      {{"ECHO On"}, ""},
      {{"echo off", "echo"}, "ECHO is on"},  // each run is a fresh interpreter
      {{"@"}, ""},
      {{""}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row(page_after(c.commands), 1), c.shown) << *c.commands.begin();
  }
}

TEST_F(InterpreterTest, ClsClearsInTheDriversRendition) {
  put("blue.ans", "\x1B[44mxyz");
  ScriptedHost host;
  DosInterpreter builtin({});
  Console con(host, &builtin);
  con.set_colors(3, 0);
  con.run_command("type blue.ans");
  con.run_command("CLS");
  const Screen& page = con.screen();
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      ASSERT_EQ(page.at(c, r), (Cell{' ', attribute(7, 1)})) << c << "," << r;
    }
  }
  EXPECT_EQ(page.cursor().column, 1);
  EXPECT_EQ(page.cursor().row, 1);
}

TEST_F(InterpreterTest, ExternalInterpreterGetsTheCommandAsOneArgument) {
  const std::string comspec = script("shell", R"(printf '[%s]' "$@"
printf '|err' >&2
if read line; then printf '|stdin'; else printf '|eof'; fi
)");
  const std::string command = "type a;b $(touch x) `touch y` > z";
  const Screen page = page_after({command}, with(comspec));
  EXPECT_EQ(row(page, 1), "[/C][" + command + "]|err|eof");
  EXPECT_FALSE(fs::exists("x") || fs::exists("y") || fs::exists("z")) << "a shell read it";
  EXPECT_TRUE(no_children_left());
}

TEST_F(InterpreterTest, ExternalOutputGoesThroughTheAnsiDriver) {
  const std::string comspec = script("shell", R"(printf '\033[1;32mOK\033[0m\r\n')");
  const Screen page = page_after({"cls"}, with(comspec));
  EXPECT_EQ(page.at(1, 1), (Cell{'O', attribute(10, 0)}));
  EXPECT_EQ(page.at(2, 1), (Cell{'K', attribute(10, 0)}));
  EXPECT_EQ(page.cursor(), (Cursor{1, 2}));
}

// Output of many pipefuls reaches the page whole: every glyph moves the cursor on, so one
// piece lost or painted twice would leave it in another column.
TEST_F(InterpreterTest, ExternalOutputOfManyPipefulsIsShownWhole) {
  const std::string comspec = script("shell", "head -c 300003 /dev/zero | tr '\\0' x\n");
  const Screen page = page_after({"cls"}, with(comspec));
  EXPECT_EQ(page.cursor(), (Cursor{300003 % 80 + 1, 25}));
  EXPECT_EQ(row(page, 25), "xxx");
  EXPECT_EQ(row(page, 24), std::string(80, 'x'));
}

TEST_F(InterpreterTest, UnstartableInterpreterIsIllegalFunctionCall) {
  fs::create_directory("dir");
  const std::string cases[] = {
      (scratch_.path() / "no-such-shell").string(),
      script("plain", "echo never\n", false),
      (scratch_.path() / "dir").string(),
  };
  for (const std::string& comspec : cases) {
    ScriptedHost host;
    DosInterpreter interpreter(with(comspec));
    Console con(host, &interpreter);
    try {
      con.run_command("type vrxlogo.ans");
      ADD_FAILURE() << comspec << " started";
    } catch (const DosError& e) {
      EXPECT_EQ(e.message(), "Illegal function call") << comspec;
      EXPECT_EQ(e.where(), "start interpreter");
    }
  }
  EXPECT_TRUE(no_children_left());
}

TEST_F(InterpreterTest, CommandTailIsAtMost124Bytes) {
  // The tail is "/C " and the command: 121 bytes of command fill it.
  const std::string fits = "echo " + std::string(116, 'x');
  const std::string_view rows[] = {std::string_view(fits).substr(5, 80),
                                   std::string_view(fits).substr(85)};
  const Screen page = page_after({fits});
  EXPECT_EQ(page.row_text(1), rows[0]);
  EXPECT_EQ(row(page, 2), rows[1]);

  const std::string comspec = script("shell", "printf ran\n");
  for (const Settings& settings : {Settings{}, with(comspec)}) {
    ScriptedHost host;
    DosInterpreter interpreter(settings);
    Console con(host, &interpreter);
    try {
      con.run_command(fits + "x");
      ADD_FAILURE() << "a 125-byte tail ran with comspec '" << settings.comspec << "'";
    } catch (const DosError& e) {
      EXPECT_EQ(e.message(), "Illegal function call");
    }
    EXPECT_EQ(row(con.screen(), 1), "");
  }
}

// The wait for an external interpreter acts on the host's attention descriptor at once, for
// an interpreter still writing and for one that closed its output and runs on; the child is
// killed and reaped as the run unwinds.
TEST_F(InterpreterTest, AttentionDuringTheWaitEndsTheRunAndReapsTheChild) {
  // Each starts a child of its own, which ends with it; the signal that ended the run reaches
  // the interpreter first.
  const std::pair<const char*, const char*> cases[] = {
      {"writing",
       "sleep 30 &\necho $! >child-pid\nprintf started\nwhile :; do sleep 1; printf .; done\n"},
      {"output closed",
       "sleep 30 &\necho $! >child-pid\nprintf started\nexec >/dev/null 2>&1\nexec sleep 30\n"},
      {"trapping the signal",
       "sleep 30 &\necho $! >child-pid\ntrap ': >got-TERM; exit 1' TERM\nprintf started\n"
       "while :; do sleep 0.05; done\n"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    const std::string comspec = script("shell", body);
    int wake[2];
    ASSERT_EQ(::pipe(wake), 0);
    int acted = 0;
    posix::SpawnInterpreter spawn({wake[0], [&] {
                                     ++acted;
                                     throw RunEnded(143, "terminated");
                                   }});
    // The host's signal arrives 200 ms into the wait.
    std::thread signal([w = wake[1]] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      [[maybe_unused]] ssize_t n = ::write(w, "x", 1);
    });
    ScriptedHost host;
    DosInterpreter interpreter(with(comspec, &spawn));
    Console con(host, &interpreter);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(con.run_command("type vrxlogo.ans"), RunEnded);
    const auto took = std::chrono::steady_clock::now() - start;
    signal.join();
    ::close(wake[0]);
    ::close(wake[1]);
    EXPECT_EQ(acted, 1);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(no_children_left());
    EXPECT_EQ(row(con.screen(), 1).substr(0, 7), "started");
    EXPECT_TRUE(ended("child-pid")) << "the interpreter's child runs on";
    if (std::string_view(name) == "trapping the signal") {
      EXPECT_TRUE(fs::exists("got-TERM"));
    }
  }
}

// An interpreter that leaves a process behind holding its output ends the wait when it
// ends itself; what was written by then is shown, and the process left behind is ended.
// Also when whoever started the program ignores SIGCHLD (or asks for no zombies), which the
// program inherits and which would have the kernel reap the interpreter before its group is
// ended; the disposition is as it was afterwards.
TEST_F(InterpreterTest, WaitEndsWithTheInterpreterNotWithItsLeftovers) {
  const std::string comspec = script("shell", "printf done\nsleep 30 &\necho $! >child-pid\n");
  struct sigaction dfl {
  }, ignored{}, no_zombies{};
  dfl.sa_handler = SIG_DFL;
  ignored.sa_handler = SIG_IGN;
  no_zombies.sa_handler = SIG_DFL;
  no_zombies.sa_flags = SA_NOCLDWAIT;
  const std::pair<const char*, struct sigaction> dispositions[] = {
      {"SIGCHLD as by default", dfl},
      {"SIGCHLD ignored", ignored},
      {"SA_NOCLDWAIT", no_zombies},
  };
  for (const auto& [name, action] : dispositions) {
    SCOPED_TRACE(name);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGCHLD, &action, &before), 0);
    const auto start = std::chrono::steady_clock::now();
    const Screen page = page_after({"cls"}, with(comspec));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(row(page, 1), "done");
    EXPECT_TRUE(ended("child-pid"));
    struct sigaction after {};
    ::sigaction(SIGCHLD, &before, &after);
    EXPECT_EQ(after.sa_handler, action.sa_handler);
    EXPECT_EQ(after.sa_flags & SA_NOCLDWAIT, action.sa_flags & SA_NOCLDWAIT);
    fs::remove("child-pid");
  }
}

TEST_F(InterpreterTest, ComspecWithNoWayToStartItIsIllegalFunctionCall) {
  ScriptedHost host;
  DosInterpreter interpreter(with("/bin/sh", nullptr));
  Console con(host, &interpreter);
  try {
    con.run_command("cls");
    ADD_FAILURE() << "ran";
  } catch (const DosError& e) {
    EXPECT_EQ(e.message(), "Illegal function call");
  }
}

TEST_F(InterpreterTest, FatalReportShowsMessageAndPlaceThenWaitsForAKey) {
  ScriptedHost host;
  Console con(host);
  con.set_colors(3, 0);
  con.print("Choose");
  host.type_at(std::chrono::milliseconds(10), "x");  // typed once the report is waiting
  con.fatal_report(DosError("Disk full", "write vrxansi.app"));
  EXPECT_FALSE(host.keys_left()) << "the key was taken";
  ASSERT_FALSE(host.frames().empty()) << "the report was not presented before the wait";
  const Screen& shown = host.last_page();
  EXPECT_EQ(row(shown, 1), "Choose");
  EXPECT_EQ(row(shown, 2), "Disk full in write vrxansi.app");
  EXPECT_EQ(row(shown, 3), "Hit any key to return to system");
  EXPECT_EQ(shown.at(1, 2).attr, attribute(3, 0));
  EXPECT_EQ(shown.cursor().column, 32);

  ScriptedHost no_keys;
  Console waiting(no_keys);
  EXPECT_THROW(waiting.fatal_report(DosError("Path not found", "create sub/x")), RunEnded)
      << "the report must wait for a key";
}

TEST(Settings, ComspecFromTheEnvironment) {
  const char* saved = std::getenv("COMSPEC");
  const std::string before = saved ? saved : "";
  ::unsetenv("COMSPEC");
  EXPECT_EQ(Settings::from_environment().comspec, "");
  ::setenv("COMSPEC", "", 1);
  EXPECT_EQ(Settings::from_environment().comspec, "");
  ::setenv("COMSPEC", "/bin/dosshell", 1);
  EXPECT_EQ(Settings::from_environment().comspec, "/bin/dosshell");
  if (saved) {
    ::setenv("COMSPEC", before.c_str(), 1);
  } else {
    ::unsetenv("COMSPEC");
  }
}

}  // namespace
}  // namespace console::dos
