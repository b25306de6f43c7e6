// The built programs as doors: over a pipe pair as a board hands the connection over, and
// over a pty; drop files that cannot be used; the idle and time limits; carrier loss.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "board_load.h"
#include "core/cp437.h"
#include "package/worked_example.h"
#include "pty_harness.h"
#include "scratch_dir.h"
#include "screen_marks.h"
#include "vterm_screen.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Millis = std::chrono::milliseconds;
using e2e::ExitStatus;

const std::string kDoor32 =
    "2\r\n0\r\n38400\r\nSynchronet 3.19\r\n7\r\nJane Roe\r\nNightOwl\r\n50\r\n30\r\n1\r\n4\r\n";
const std::string kHeading = "Personal/General Info\r\n---------------------\r\n";

// Code page 437 output as UTF-8, for libvterm.
std::string to_utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += console::cp437_utf8(b);
    }
  }
  return out;
}

ExitStatus exit_status(int wait_status) {
  return WIFEXITED(wait_status) ? ExitStatus::exited(WEXITSTATUS(wait_status))
                                : ExitStatus::killed(WTERMSIG(wait_status));
}

// How `pid` ended within `limit`; nothing when it is still running then.
std::optional<ExitStatus> ended_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return exit_status(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

// A program with its standard input and output on pipes, as a board starts a door.
class Door {
 public:
  // `small_output`: the output pipe holds one page, as a caller's full connection would.
  Door(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
       bool small_output = false) {
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    if (small_output) {
      EXPECT_GT(::fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
    }
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> argv = {std::string(VRX_BIN_DIR) + "/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    to_ = in[1];
    from_ = out[0];
    err_ = err[0];
  }
  ~Door() {
    close_input();
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(from_);
    ::close(err_);
  }
  void send(std::string_view bytes) {
    ASSERT_EQ(::write(to_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // As send, for a door that may have ended meanwhile: false once the pipe is closed.
  bool send_while_open(std::string_view bytes) {
    return ::write(to_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void close_input() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }
  // Reads output until `done()` or the end of output or 20 s.
  bool read_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[8192];
      const ssize_t n = ::read(from_, buf, sizeof buf);
      if (n <= 0) break;
      output_.append(buf, static_cast<std::size_t>(n));
      screen_.feed(to_utf8(std::string_view(buf, static_cast<std::size_t>(n))));
    }
    return done();
  }
  bool shows(int column, int row, std::string_view utf8) {
    return read_until([&] { return screen_.row_text(row, column).rfind(utf8, 0) == 0; });
  }
  // How the program ended; reads the rest of the output first.
  ExitStatus wait() {
    read_until([] { return false; });
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = exit_status(status);
    return *status_;
  }
  // How the program ended within `limit`, reading none of the output; nothing when the
  // program is still running then.
  std::optional<ExitStatus> wait_unread(std::chrono::milliseconds limit) {
    status_ = ended_within(pid_, limit);
    return status_;
  }
  std::string error_output() {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(err_, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
  }
  const std::string& output() const { return output_; }
  e2e::VirtualTerminal& screen() { return screen_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1, err_ = -1;
  std::optional<ExitStatus> status_;
  std::string output_;
  e2e::VirtualTerminal screen_{80, 25};
};

// Only what board terminals know: no UTF-8, no 24-bit colour, no SGR 90-97, no
// synchronized output, no queries.
void expect_board_output(const std::string& out) {
  EXPECT_EQ(out.find("\x1b[?2026"), std::string::npos);
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
  // SGR 90-97 (bright by colour number) is not known everywhere: SGR 1 with 30-37 is.
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 1)) {
    const std::size_t end = out.find_first_of("ABCDGHJKlhmqsu", at + 2);
    if (end == std::string::npos || out[end] != 'm') continue;
    const std::string params = ";" + out.substr(at + 2, end - at - 2) + ";";
    EXPECT_EQ(params.find(";9"), std::string::npos) << params;
  }
  EXPECT_EQ(out.find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(out.find("\xE2\x95"), std::string::npos) << "box drawing as UTF-8";
}

class DoorTest : public ::testing::Test {
 protected:
  vrx_testing::ScratchDir dir_{"door_e2e"};
  fs::path spool_ = dir_ / "apps";
  // The one spool directory made; empty when there is not exactly one.
  fs::path only_spool_dir() const {
    std::vector<fs::path> dirs;
    if (fs::exists(spool_)) {
      for (const auto& e : fs::directory_iterator(spool_)) dirs.push_back(e.path());
    }
    return dirs.size() == 1 ? dirs[0] : fs::path();
  }
};

TEST_F(DoorTest, WorkedExampleOverPipesLandsInItsSpoolDirectory) {
  dir_.write("DOOR32.SYS", kDoor32);
  Door door("brivolox", {"--door", (dir_ / "DOOR32.SYS").string(), "--spool", spool_.string()},
            dir_.path());
  ASSERT_TRUE(door.shows(screen_marks::kWelcomeColumn, screen_marks::kWelcomeRow,
                         screen_marks::kWelcomeQuestion));
  EXPECT_EQ(door.screen().cell(21, 7).text(), "\u2554");  // the box's corner, as CP437 0xC9
  // Enter as a telnet-ish board sends it: CR LF, and CR NUL for the last ones.
  int enters = 0;
  for (const std::string& key : board_load::brivolox().keys) {
    std::string bytes = board_load::terminal_bytes(key);
    if (bytes == "\r") bytes = ++enters % 2 == 0 ? std::string("\r\n") : std::string("\r\0", 2);
    door.send(bytes);
  }
  EXPECT_EQ(door.wait(), ExitStatus::exited(1));
  const fs::path spool = only_spool_dir();
  ASSERT_FALSE(spool.empty());
  const std::string name = spool.filename().string();
  EXPECT_NE(name.find("-n4-Jane_Roe"), std::string::npos) << name;
  EXPECT_EQ(board_load::files_in(spool),
            (board_load::Files{{"BRIVOLOX.TXT", package::testing::kWorkedFile}}));
  expect_board_output(door.output());
  EXPECT_NE(door.output().find("\x1b[?7l"), std::string::npos);
  EXPECT_NE(door.output().rfind("\x1b[?7h"), std::string::npos);
}

TEST_F(DoorTest, CarrierLossKeepsEveryAnswer) {
  dir_.write("DOOR32.SYS", kDoor32);
  for (const char* program : {"brivolox", "vrxapp"}) {
    SCOPED_TRACE(program);
    vrx_testing::ScratchDir run("door_run");
    Door door(program, {"--door", (dir_ / "DOOR32.SYS").string()}, run.path());
    const board_load::Program p =
        std::string(program) == "vrxapp" ? board_load::vrxapp() : board_load::brivolox();
    const std::size_t cut = p.keys.size() / 2;
    for (std::size_t i = 0; i < cut; ++i) door.send(board_load::terminal_bytes(p.keys[i]));
    door.close_input();
    EXPECT_EQ(door.wait(), ExitStatus::exited(129));
    board_load::Files files = board_load::files_in(run.path());
    files.erase("DOOR32.SYS");
    EXPECT_EQ(files, board_load::expected_files(p, cut)) << "vrxapp's screen files go too";
  }
}

// SIGTERM to a door whose command interpreter is at work ends the interpreter and what it
// started as well, and vrxapp's screen files go.
TEST_F(DoorTest, ASignalEndsTheInterpretersChildrenToo) {
  dir_.write("DOOR32.SYS", kDoor32);
  vrx_testing::ScratchDir run("door_interpreter");
  run.write("shell", "#!/bin/sh\nsleep 30 &\necho $! >child-pid\n: >interpreter-started\nwait\n");
  fs::permissions(run / "shell", fs::perms::owner_all);
  ::setenv("COMSPEC", (run / "shell").c_str(), 1);
  Door door("vrxapp", {"--door", (dir_ / "DOOR32.SYS").string()}, run.path());
  ::unsetenv("COMSPEC");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(run / "interpreter-started") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(run / "interpreter-started"));
  ::kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.wait_unread(std::chrono::seconds(5)), ExitStatus::killed(SIGTERM));
  const pid_t child = std::stoi(run.read("child-pid"));
  int state = 0;  // the child is gone, or a zombie its new parent has not reaped yet
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream in("/proc/" + std::to_string(child) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    state = stat.empty() ? '-' : stat[stat.rfind(')') + 2];
    if (state == '-' || state == 'Z') break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(state == '-' || state == 'Z') << "the interpreter's child runs on";
  for (const char* screen : {"vrxlogo.ans", "vrx2.ans", "vrx3.ans"}) {
    EXPECT_FALSE(fs::exists(run / screen)) << screen;
  }
}

// The pty's screen reads UTF-8 and the door writes code page 437, so only ASCII texts are
// looked for, anywhere on their row.
testing::AssertionResult row_shows(e2e::Pty& p, int row, const std::string& text) {
  return p.wait_until([&] { return p.row_text(row).find(text) != std::string::npos; }, text);
}

TEST_F(DoorTest, OverAPtyTheModesAreRawAndTheHangupEndsIt) {
  dir_.write("DOOR32.SYS", kDoor32);
  e2e::Pty p({.program = "brivolox",
              .args = {"--door", (dir_ / "DOOR32.SYS").string(), "--spool", spool_.string()},
              .cwd = dir_.path().string()});
  ASSERT_TRUE(row_shows(p, screen_marks::kWelcomeRow, std::string(screen_marks::kWelcomeQuestion)));
  EXPECT_FALSE(p.modes().c_lflag & ECHO);
  EXPECT_FALSE(p.modes().c_lflag & ICANON);
  p.send("y");
  ASSERT_TRUE(row_shows(p, 7, "What is your handle/alias?"));
  p.send("Night Owl\r");
  ASSERT_TRUE(row_shows(p, 8, "What is your real name?"));
  p.hang_up();
  EXPECT_EQ(p.wait_exit(), ExitStatus::killed(SIGHUP));
  const fs::path spool = only_spool_dir();
  ASSERT_FALSE(spool.empty());
  EXPECT_EQ(board_load::files_in(spool)["BRIVOLOX.TXT"], kHeading + "Handle: Night Owl\r\n");
}

TEST_F(DoorTest, UnusableDropFilesStopBeforeAnythingIsSent) {
  dir_.write("DOOR.SYS", "COM1:\r\n38400\r\n");
  ASSERT_EQ(::mkfifo((dir_ / "DOOR32.FIFO").c_str(), 0600), 0);
  const fs::path odd = dir_ / "evil\x1b[2J\nDOOR.SYS";  // a name a sysop's terminal would act on
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--door", (dir_ / "DOOR.SYS").string()}, "too short"},
      {{"--door", (dir_ / "DOOR32.SYS").string()}, "cannot be read"},
      {{"--door", (dir_ / "DOOR32.FIFO").string()}, "is not a regular file"},
      {{"--door", odd.string()}, "evil\\x1b[2J\\x0aDOOR.SYS cannot be read"},
      {{"--door"}, "usage: brivolox"},
      {{"--telnet", "--idle", "soon"}, "usage: brivolox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Door door("brivolox", c.args, dir_.path());
    EXPECT_EQ(door.wait_unread(std::chrono::seconds(10)), ExitStatus::exited(2));  // no FIFO wait
    door.read_until([] { return false; });  // up to the end of output
    EXPECT_EQ(door.output(), "");
    const std::string err = door.error_output();
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(err.rfind("brivolox: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "BRIVOLOX.TXT"));
}

TEST_F(DoorTest, HelpAndVersionAnswerOnStandardOutputAndBadOptionsKeepStatusTwo) {
  struct Case {
    const char* program;
    const char* own_status;  // a line of its own in --help
  };
  for (const Case& c :
       {Case{"vrxapp", "\n  0 "}, Case{"brivolox", "\n  1 "}, Case{"loader", "\n  255 "}}) {
    SCOPED_TRACE(c.program);
    {
      Door door(c.program, {"--help"}, dir_.path());
      EXPECT_EQ(door.wait(), ExitStatus::exited(0));
      const std::string& out = door.output();
      // One line saying what the program is, then the usage.
      const std::size_t first_end = out.find('\n');
      EXPECT_EQ(out.rfind(std::string(c.program) + " - ", 0), 0u) << out;
      EXPECT_LT(first_end, 80u) << out;
      EXPECT_EQ(out.find(std::string("\n\nusage: ") + c.program + " "), first_end) << out;
      for (const char* part : {"--door DROPFILE", "--telnet", "--esc-timeout MS", "--version",
                               "Exit status:", c.own_status, "\n  2 "}) {
        EXPECT_NE(out.find(part), std::string::npos) << part;
      }
      EXPECT_EQ(door.error_output(), "");
      Door short_form(c.program, {"-h"}, dir_.path());
      EXPECT_EQ(short_form.wait(), ExitStatus::exited(0));
      EXPECT_EQ(short_form.output(), out);
    }
    {
      // A word that is no option (a board's node number, say) stops nothing.
      Door door(c.program, {"3", "--version"}, dir_.path());
      EXPECT_EQ(door.wait(), ExitStatus::exited(0));
      EXPECT_EQ(door.output(), std::string(c.program) + " (vrxpack) " VRX_VERSION "\n");
    }
    {
      Door door(c.program, {"--helpp"}, dir_.path());
      EXPECT_EQ(door.wait(), ExitStatus::exited(2));
      EXPECT_EQ(door.output(), "");
      EXPECT_NE(door.error_output().find("unknown option \"--helpp\""), std::string::npos);
    }
  }
  // Help that cannot be written is a failure, said on standard error.
  const std::string full = "'" VRX_BIN_DIR "/brivolox' --help >/dev/full 2>/dev/null";
  const int status = std::system(full.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(DoorTest, AnIdleCallerAndTimeUpAreToldAndEnded) {
  // DOOR.SYS with one second left (line 18), and a long idle limit; then the reverse.
  std::string door_sys = "COM0:\r\n38400\r\n8\r\n1\r\n";
  for (int line = 5; line <= 52; ++line) {
    door_sys += line == 10 ? "Jane Roe" : line == 18 ? "1" : line == 19 ? "1" : "0";
    door_sys += "\r\n";
  }
  dir_.write("DOOR.SYS", door_sys);
  dir_.write("DOOR32.SYS", kDoor32);
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {{"--door", (dir_ / "DOOR.SYS").string()}, "Your time on the board is up"},
      {{"--door", (dir_ / "DOOR32.SYS").string(), "--idle", "1"}, "No key for 1 second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Door door("brivolox", c.args, dir_.path());
    EXPECT_EQ(door.wait(), ExitStatus::exited(129));
    EXPECT_NE(door.screen().row_text(25).find(c.line), std::string::npos) << door.screen().dump();
  }
}

// A caller who stops reading (the connection full) is let go after the idle limit, and a
// signal that ends the run is acted on even while the program waits to write: on the first
// page, and on a later one, when the run's last words to the caller (the terminal's
// defaults) find no room either.
TEST_F(DoorTest, ACallerWhoStopsReadingDoesNotHoldTheSession) {
  dir_.write("DOOR32.SYS", kDoor32);
  struct Case {
    const char* what;
    const char* program;
    const char* idle;
    const char* read_until;  // the caller reads until this shows on row 24, then sends Enter
    int signal;              // sent once the program is stuck writing; 0 for none
    ExitStatus status;
  } const cases[] = {
      {"the idle limit", "brivolox", "1", nullptr, 0, ExitStatus::exited(129)},
      {"SIGTERM", "brivolox", "300", nullptr, SIGTERM, ExitStatus::killed(SIGTERM)},
      {"SIGTERM on a later page", "vrxapp", "300", "Press Return", SIGTERM,
       ExitStatus::killed(SIGTERM)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vrx_testing::ScratchDir run("door_stall");
    Door door(c.program, {"--door", (dir_ / "DOOR32.SYS").string(), "--idle", c.idle}, run.path(),
              true);
    if (c.read_until != nullptr) {
      ASSERT_TRUE(door.read_until(
          [&] { return door.screen().row_text(24).find(c.read_until) != std::string::npos; }));
      door.send("\r");
    }
    if (c.signal != 0) {
      EXPECT_EQ(door.wait_unread(std::chrono::milliseconds(500)), std::nullopt) << "stuck writing";
      ::kill(door.pid(), c.signal);
    }
    EXPECT_EQ(door.wait_unread(std::chrono::seconds(10)), c.status);
  }
}

// The same over a pty, which poll() calls writable while it has any room at all: its buffer
// is filled before the door starts but for a little room, and nobody reads it.
TEST_F(DoorTest, ACallerWhoStopsReadingAPtyDoesNotHoldTheSession) {
  dir_.write("DOOR32.SYS", kDoor32);
  struct Case {
    const char* what;
    const char* idle;
    int signal;  // sent once the program is stuck writing; 0 for none
    ExitStatus status;
  } const cases[] = {
      {"the idle limit", "1", 0, ExitStatus::exited(129)},
      {"SIGTERM", "300", SIGTERM, ExitStatus::killed(SIGTERM)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::fcntl(slave, F_SETFL, O_NONBLOCK), 0);
    const std::string filler(1024, 'x');
    while (::write(slave, filler.data(), filler.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
    ASSERT_EQ(::fcntl(slave, F_SETFL, 0), 0);  // the door gets the descriptor blocking
    char some[512];
    ASSERT_GT(::read(master, some, sizeof some), 0);
    pollfd room{slave, POLLOUT, 0};
    ASSERT_EQ(::poll(&room, 1, 2000), 1) << "the pty shows no room";

    vrx_testing::ScratchDir run("door_pty_stall");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, run.path().c_str());
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<std::string> argv = {std::string(VRX_BIN_DIR) + "/brivolox", "--door",
                                     (dir_ / "DOOR32.SYS").string(), "--idle", c.idle};
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    if (c.signal != 0) {
      EXPECT_EQ(ended_within(pid, std::chrono::milliseconds(500)), std::nullopt) << "stuck writing";
      ::kill(pid, c.signal);
    }
    const std::optional<ExitStatus> status = ended_within(pid, std::chrono::seconds(10));
    EXPECT_EQ(status, c.status);
    if (!status) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(master);
  }
}

// The same over a socket (a board that hands the door its caller's connection, or a telnet
// caller whose window stays shut from the start, so that even the option negotiation finds
// no room): the socket is full before the program starts and nobody reads it; its
// description is blocking, so only a send that never waits keeps the program in charge of
// its limits.
TEST_F(DoorTest, ACallerWhoStopsReadingASocketDoesNotHoldTheSession) {
  dir_.write("DOOR32.SYS", kDoor32);
  struct Case {
    const char* what;
    const char* idle;
    int signal;  // sent once the program is stuck writing; 0 for none
    ExitStatus status;
  } const cases[] = {
      {"the idle limit", "1", 0, ExitStatus::exited(129)},
      {"SIGTERM", "300", SIGTERM, ExitStatus::killed(SIGTERM)},
  };
  const std::vector<std::string> modes[] = {{"--door", (dir_ / "DOOR32.SYS").string()},
                                            {"--telnet"}};
  for (const std::vector<std::string>& mode : modes)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + mode[0]);
      int ends[2] = {-1, -1};
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      const int caller = ends[0], door_end = ends[1];
      ASSERT_EQ(::fcntl(door_end, F_SETFL, O_NONBLOCK), 0);
      const std::string filler(4096, 'x');
      while (::write(door_end, filler.data(), filler.size()) > 0) {
      }
      ASSERT_EQ(errno, EAGAIN);
      ASSERT_EQ(::fcntl(door_end, F_SETFL, 0), 0);  // the door gets the socket blocking

      vrx_testing::ScratchDir run("door_socket_stall");
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, door_end, 0);
      posix_spawn_file_actions_adddup2(&actions, door_end, 1);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addchdir_np(&actions, run.path().c_str());
      std::vector<std::string> argv = {std::string(VRX_BIN_DIR) + "/brivolox"};
      argv.insert(argv.end(), mode.begin(), mode.end());
      argv.insert(argv.end(), {"--idle", c.idle});
      std::vector<char*> cargv;
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      pid_t pid = -1;
      ASSERT_EQ(posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ), 0);
      posix_spawn_file_actions_destroy(&actions);
      ::close(door_end);
      if (c.signal != 0) {
        EXPECT_EQ(ended_within(pid, std::chrono::milliseconds(500)), std::nullopt)
            << "stuck writing";
        ::kill(pid, c.signal);
      }
      const std::optional<ExitStatus> status = ended_within(pid, std::chrono::seconds(10));
      EXPECT_EQ(status, c.status);
      if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
      ::close(caller);
    }
}

// Only finished keys keep a caller: bytes that never make one (NUL filler, a sequence that
// never ends) do not hold the session past the idle limit; real keys do.
TEST_F(DoorTest, TheIdleClockCountsKeysNotBytes) {
  dir_.write("DOOR32.SYS", kDoor32);
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string first;  // sent once the first question shows
    std::string every;  // then sent again and again
    Millis gap;
    bool ends;
  } const cases[] = {
      {"NUL filler", "y", "\0"s, Millis(300), true},
      {"a sequence that never ends", "y\x1b[", "1", Millis(100), true},
      {"keys", "y", "a", Millis(300), false},
  };
  ::signal(SIGPIPE, SIG_IGN);  // the door may end between two sends
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vrx_testing::ScratchDir run("door_idle");
    Door door("brivolox", {"--door", (dir_ / "DOOR32.SYS").string(), "--idle", "1"}, run.path());
    ASSERT_TRUE(door.shows(screen_marks::kWelcomeColumn, screen_marks::kWelcomeRow,
                           screen_marks::kWelcomeQuestion));
    door.send(c.first);
    const auto start = std::chrono::steady_clock::now();
    std::optional<ExitStatus> status;
    while (!status && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2000)) {
      door.send_while_open(c.every);
      status = door.wait_unread(c.gap);
    }
    if (c.ends) {
      EXPECT_EQ(status, ExitStatus::exited(129));
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
      door.read_until([] { return false; });
      EXPECT_NE(door.screen().row_text(25).find("No key for 1 second"), std::string::npos)
          << door.screen().dump();
    } else {
      EXPECT_EQ(status, std::nullopt) << "a caller typing was let go";
    }
  }
}

TEST_F(DoorTest, SighupIsCarrierLoss) {
  dir_.write("DOOR32.SYS", kDoor32);
  Door door("loader", {"--door", (dir_ / "DOOR32.SYS").string()}, dir_.path());
  ASSERT_TRUE(door.read_until([&] { return door.output().size() > 100; }));
  ::kill(door.pid(), SIGHUP);
  EXPECT_EQ(door.wait(), ExitStatus::killed(SIGHUP));
}

}  // namespace
