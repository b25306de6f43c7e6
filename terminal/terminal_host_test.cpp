#include "terminal_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/scratch_dir.h"

namespace console::terminal {
namespace {

using namespace std::chrono_literals;

std::string drain(int fd) {
  std::string out;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::string queued(Keyboard& keys) {
  std::string s;
  while (auto b = keys.take_byte()) s += static_cast<char>(*b);
  return s;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Keys come from a pipe, frames go to another: no terminal anywhere.
class PipeHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(in_), 0);
    ASSERT_EQ(pipe(out_), 0);
    fcntl(out_[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    for (int fd : {in_[0], in_[1], out_[0], out_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(write(in_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_input() {
    close(in_[1]);
    in_[1] = -1;
  }
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
};

TEST_F(PipeHostTest, KeysAreDecodedFromAPipeAndTheEndOfInputEndsTheRun) {
  TerminalHost host(in_[0], out_[1], {});
  Keyboard keys;
  type("\x1b[Ba\x7f");
  close_input();
  host.wait_for_key(keys);
  EXPECT_EQ(queued(keys), std::string("\0\x50"
                                      "a\b",
                                      4));
  try {
    host.wait_for_key(keys);
    FAIL() << "no RunEnded";
  } catch (const RunEnded& e) {
    EXPECT_EQ(e.status(), kInputEndedStatus);
  }
}

// The host draws by the marks of the page it is shown: the frame after a change is that
// change alone, and the page is drawn whole again after a resize.
TEST_F(PipeHostTest, AFrameAfterAChangeIsTheChangeAlone) {
  TerminalHost host(in_[0], out_[1], {});
  Screen page;
  page.put(70, 20, Cell{'W', attribute(7, 0)});
  host.present(page);
  page.clear_marks();
  drain(out_[0]);
  page.put(5, 7, Cell{'Q', attribute(14, 1)});
  host.present(page);
  page.clear_marks();
  const std::string frame = drain(out_[0]);
  EXPECT_NE(frame.find('Q'), std::string::npos);
  EXPECT_EQ(frame.find('W'), std::string::npos) << "only the changed cell is drawn";
  EXPECT_LT(frame.size(), 20u);
  ASSERT_EQ(kill(getpid(), SIGWINCH), 0);
  host.sleep_until(host.now() + 5ms);
  EXPECT_NE(drain(out_[0]).find('W'), std::string::npos) << "redrawn whole after a resize";
}

TEST_F(PipeHostTest, ALoneEscArrivesAfterTheTimeout) {
  TerminalHost host(in_[0], out_[1], {});
  Keyboard keys;
  type("\x1b");
  const Millis start = host.now();
  host.wait_for_key(keys);
  EXPECT_EQ(queued(keys), "\x1b");
  EXPECT_GE(host.now() - start, vt::KeyDecoder::kTimeout);
}

TEST_F(PipeHostTest, KeyPendingAndSleepLeaveTheKeyInTheInput) {
  TerminalHost host(in_[0], out_[1], {});
  EXPECT_FALSE(host.key_pending());
  type("k");
  host.sleep_until(host.now() + 5ms);
  EXPECT_TRUE(host.key_pending());
  EXPECT_TRUE(host.key_pending()) << "asking again still finds it";
  char c = 0;
  ASSERT_EQ(read(in_[0], &c, 1), 1);
  EXPECT_EQ(c, 'k') << "the key is still there for whatever reads next";
}

TEST_F(PipeHostTest, AKeyTypedDuringASleepIsSeenByTheKeyTestAfterIt) {
  TerminalHost host(in_[0], out_[1], {});
  host.sleep_until(host.now() + 5ms);
  EXPECT_FALSE(host.key_pending()) << "nothing came during the sleep";
  std::thread typist([this] {
    std::this_thread::sleep_for(10ms);
    type("k");
  });
  host.sleep_until(host.now() + 200ms);
  typist.join();
  EXPECT_TRUE(host.key_pending());
  Keyboard keys;
  host.wait_for_key(keys);
  EXPECT_EQ(queued(keys), "k");
}

TEST_F(PipeHostTest, KeysTypedAheadArriveTogetherAndLaterOnesAreNotLost) {
  TerminalHost host(in_[0], out_[1], {});
  Keyboard keys;
  type("abc");
  host.wait_for_key(keys);
  EXPECT_EQ(queued(keys), "abc") << "one wait takes all that was typed ahead";
  type("d");
  host.poll(keys);
  host.poll(keys);
  EXPECT_EQ(queued(keys), "d") << "a key that came after the read is found by a later look";
}

// Input at its end is no key on any kind of input: the test for a waiting key ends the run
// with the input's end status; a byte there is a key, and it stays unread.
TEST_F(PipeHostTest, KeyPendingTellsTheEndOfEveryKindOfInputFromAKey) {
  const vrx_testing::ScratchDir dir("key_pending");
  const auto file_with = [&](const char* name, std::string_view bytes) {
    dir.write(name, bytes);
    return open((dir / name).c_str(), O_RDONLY);
  };
  int closed_pipe[2];
  ASSERT_EQ(pipe(closed_pipe), 0);
  close(closed_pipe[1]);
  int pipe_with_key[2];
  ASSERT_EQ(pipe(pipe_with_key), 0);
  ASSERT_EQ(write(pipe_with_key[1], "k", 1), 1);
  struct Case {
    const char* what;
    int fd;
    bool key;  // otherwise the input's end
  } const cases[] = {
      {"a pipe closed empty", closed_pipe[0], false},
      {"/dev/null", open("/dev/null", O_RDONLY), false},
      {"an empty file", file_with("empty", ""), false},
      {"a file of one byte", file_with("one", "k"), true},
      {"a pipe holding a byte", pipe_with_key[0], true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.fd, 0);
    {
      TerminalHost host(c.fd, out_[1], {});
      try {
        EXPECT_EQ(host.key_pending(), c.key);
        EXPECT_TRUE(c.key) << "no RunEnded";
      } catch (const RunEnded& e) {
        EXPECT_FALSE(c.key) << "ended: " << e.what();
        EXPECT_EQ(e.status(), kInputEndedStatus);
      }
    }
    char byte = 0;
    EXPECT_EQ(read(c.fd, &byte, 1), c.key ? 1 : 0) << "the key is still there";
    close(c.fd);
  }
  close(pipe_with_key[1]);
}

TEST_F(PipeHostTest, FramesAreWrittenToTheOutputAndDefaultsComeBackAtTheEnd) {
  {
    TerminalHost host(in_[0], out_[1], {});
    Screen page;
    page.write("hello");
    host.present(page);
    const std::string frame = drain(out_[0]);
    EXPECT_NE(frame.find("hello"), std::string::npos);
    EXPECT_EQ(frame.rfind("\x1b[?2026h", 0), 0u);
  }
  // SGR 0, cursor shown, default shape.
  EXPECT_NE(drain(out_[0]).find("\x1b[0m\x1b[?25h\x1b[0 q"), std::string::npos);
}

TEST_F(PipeHostTest, AClosedOutputEndsTheRunInsteadOfKillingTheProcess) {
  TerminalHost host(in_[0], out_[1], {});
  close(out_[0]);
  out_[0] = -1;
  try {
    host.present(Screen{});  // SIGPIPE is ignored: the write fails with EPIPE
    FAIL() << "no RunEnded";
  } catch (const RunEnded& e) {
    EXPECT_EQ(e.status(), 128 + SIGPIPE);
  }
}

TEST_F(PipeHostTest, EndingSignalsEndTheRunAtTheNextWaitWithTheirStatus) {
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    TerminalHost host(in_[0], out_[1], {});
    raise(sig);  // caught into the pipe; nothing happens until the host waits
    Keyboard keys;
    try {
      host.wait_for_key(keys);
      ADD_FAILURE() << "no RunEnded for signal " << sig;
    } catch (const RunEnded& e) {
      EXPECT_EQ(e.status(), 128 + sig);
    }
  }
  {
    // A closing terminal brings SIGHUP twice (the shell's and the kernel's): still one
    // orderly end.
    TerminalHost host(in_[0], out_[1], {});
    raise(SIGHUP);
    raise(SIGHUP);
    Keyboard keys;
    EXPECT_THROW(host.wait_for_key(keys), RunEnded);
  }
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "the previous disposition is back";
}

// A signal that arrives when no wait is left to act on it (while the record is written,
// just before the end): the run's work is finished, and the run still ends by the signal.
int g_late_signal = 0;
int raise_and_finish(Console&) {
  raise(g_late_signal);
  return 0;
}

TEST_F(PipeHostTest, ASignalAfterTheLastWaitStillEndsTheRunByIt) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    g_late_signal = sig;
    TerminalHost host(in_[0], out_[1], {});
    const posix::Ending ending = posix::run_on_host(host, raise_and_finish);
    EXPECT_EQ(ending.status, 128 + sig);
    EXPECT_EQ(ending.signal, sig);
  }
}

// A pseudo-terminal: the host runs on the slave, the test plays the terminal on the master.
class PtyHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  termios modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  // Whether bytes typed on the master are still unread on the slave.
  bool input_unread() const {
    int n = 0;
    return ioctl(slave_, FIONREAD, &n) == 0 && n > 0;
  }
  int master_ = -1, slave_ = -1;
  termios before_{};
};

TEST_F(PtyHostTest, RawModeWhileRunningAndTheExactModesAfter) {
  {
    TerminalHost host(slave_, slave_, {});
    const termios raw = modes();
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | IEXTEN));
    EXPECT_TRUE(raw.c_lflag & ISIG) << "Ctrl+C, Ctrl+\\ and Ctrl+Z keep their meaning";
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL)) << "Ctrl+S, Ctrl+Q and Enter reach the program";
    EXPECT_EQ(raw.c_cc[VMIN], 1);
  }
  EXPECT_TRUE(same_modes(modes(), before_));
}

TEST_F(PtyHostTest, TypedAheadKeysSurviveTheRestore) {
  {
    TerminalHost host(slave_, slave_, {});
    ASSERT_EQ(write(master_, "k", 1), 1);
    for (int i = 0; i < 100 && !host.key_pending(); ++i) host.sleep_until(host.now() + 1ms);
    EXPECT_TRUE(host.key_pending());
  }
  EXPECT_EQ(drain(slave_), "k");
}

// Whatever the output terminal's line-end processing, and whether or not the input is that
// terminal too, each line end arrives as one CR LF: never CR CR LF, never a bare LF.
TEST_F(PtyHostTest, EachLineEndReachesTheTerminalOnceWhateverItsOutputModes) {
  struct Case {
    const char* what;
    tcflag_t cleared;  // output flags taken off the terminal's usual ones
    bool input_is_the_terminal;
  } const cases[] = {
      {"the usual modes", 0, true},
      {"no output processing", OPOST, true},
      {"no CR added to LF", ONLCR, true},
      {"the usual modes, input from a pipe", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    termios modes = before_;
    modes.c_oflag &= ~c.cleared;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &modes), 0);
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    std::string wire;
    {
      TerminalHost host(c.input_is_the_terminal ? slave_ : keys[0], slave_, {});
      Screen page;
      for (int row = 1; row <= kRows; ++row) {
        page.write("row");
        if (row < kRows) page.line_end();
      }
      host.present(page);
      wire = drain(master_);
    }
    close(keys[0]);
    close(keys[1]);
    EXPECT_EQ(wire.find("\r\r\n"), std::string::npos);
    std::size_t line_ends = 0, bare = 0;
    for (std::size_t at = wire.find('\n'); at != std::string::npos; at = wire.find('\n', at + 1)) {
      ++(at > 0 && wire[at - 1] == '\r' ? line_ends : bare);
    }
    EXPECT_GE(line_ends, static_cast<std::size_t>(kRows - 2));
    EXPECT_EQ(bare, 0u);
    drain(master_);
  }
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before_), 0);
}

TEST_F(PtyHostTest, ATooSmallTerminalShowsTheNoticeAndAResizeRepaintsInFull) {
  winsize small{};
  small.ws_col = 60;
  small.ws_row = 20;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &small), 0);
  TerminalHost host(slave_, slave_, {});
  Screen page;
  page.write("content");
  host.present(page);
  const std::string notice = drain(master_);
  EXPECT_NE(notice.find("60x20"), std::string::npos);
  EXPECT_EQ(notice.find("content"), std::string::npos);

  winsize big{};
  big.ws_col = 80;
  big.ws_row = 25;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &big), 0);
  raise(SIGWINCH);  // the test is no foreground job: deliver the resize ourselves
  host.sleep_until(host.now() + 1ms);
  const std::string repaint = drain(master_);
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(repaint.find("content"), std::string::npos);
}

// What is typed while only the notice shows is dropped: the user never saw what the keys
// would have acted on.
TEST_F(PtyHostTest, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
  winsize small{};
  small.ws_col = 60;
  small.ws_row = 20;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &small), 0);
  TerminalHost host(slave_, slave_, {});
  const Screen page;  // drawn once the terminal is large enough
  host.present(page);
  ASSERT_EQ(write(master_, "n[A", 4), 4);  // a key and an arrow
  pollfd typed{slave_, POLLIN, 0};
  ASSERT_EQ(::poll(&typed, 1, 10000), 1) << "the keys reach the terminal";
  Keyboard keys;
  for (int i = 0; i < 1000 && input_unread(); ++i) host.poll(keys);
  ASSERT_FALSE(input_unread());
  EXPECT_EQ(queued(keys), "");
  EXPECT_FALSE(host.key_pending());

  winsize big{};
  big.ws_col = 80;
  big.ws_row = 25;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &big), 0);
  raise(SIGWINCH);
  ASSERT_EQ(write(master_, "y", 1), 1);
  host.wait_for_key(keys);
  EXPECT_EQ(queued(keys), "y") << "keys count again once the page shows";
}

TEST_F(PtyHostTest, ASecondEndingSignalRestoresTheTerminalFromTheHandlerAndDies) {
  EXPECT_EXIT(
      {
        TerminalHost host(slave_, slave_, {});
        raise(SIGINT);  // the first: waits for the program to end
        raise(SIGINT);  // the second: out now
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_TRUE(same_modes(modes(), before_));
  EXPECT_NE(drain(master_).find("\x1b[0m\x1b[?25h\x1b[0 q"), std::string::npos);
}

}  // namespace
}  // namespace console::terminal

namespace console::terminal {
namespace {

// Environment variables set for a test and put back as they were after it.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) set(name, value ? value->c_str() : nullptr);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // `value` null: unset.
  static void set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// An environment of the variables given; every other one is unset.
Environment environment(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

std::string describe(const std::map<std::string, std::string>& vars) {
  std::string s;
  for (const auto& [name, value] : vars) s += name + "=" + value + " ";
  return s;
}

constexpr const char* kSty = "1234.pts-0.host";
constexpr const char* kTmux = "/run/tmux/1000/default,4321,0";

// The colour form follows the innermost program that draws, whatever the outer ones set:
// never 24-bit into GNU screen, SGR 90-97 wherever the drawer takes them, bright as bold
// only on the Linux console and on an 8-colour entry with no sign of an emulator.
TEST(TerminalColours, ChosenByTheInnermostProgramThatDraws) {
  using C = vt::Renderer::Colors;
  using D = Drawer;
  const vt::TerminalAbilities eight{.colors = 8, .described = true};
  const vt::TerminalAbilities many{.colors = 256, .described = true};
  const vt::TerminalAbilities unsaid{.colors = -1, .described = true};  // vt100
  const vt::TerminalAbilities none{};                                   // no entry
  struct Case {
    std::map<std::string, std::string> env;
    vt::TerminalAbilities entry;
    Drawer drawer;
    C colors;
  };
  const Case cases[] = {
      // A terminal emulator with nothing in between.
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, many, D::emulator, C::truecolor},
      {{{"TERM", "xterm"}, {"COLORTERM", "24bit"}}, eight, D::emulator, C::truecolor},
      {{{"TERM", "xterm-256color"}}, many, D::unknown, C::standard},
      {{{"TERM", "xterm"}, {"VTE_VERSION", "7006"}}, eight, D::emulator, C::standard},
      {{{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}}, eight, D::emulator, C::standard},
      {{{"TERM", "xterm"}, {"KONSOLE_VERSION", "221203"}}, eight, D::emulator, C::standard},
      {{{"TERM", "xterm"}, {"KITTY_WINDOW_ID", "1"}}, eight, D::emulator, C::standard},
      // zutty sets only its version besides TERM; with TERM=xterm it draws bold as a bold face.
      {{{"TERM", "xterm"}, {"ZUTTY_VERSION", "0.14"}}, eight, D::emulator, C::standard},
      // mlterm's own entry has 8 colours, and it draws bold blocks neither bright nor grey.
      {{{"TERM", "mlterm"}, {"MLTERM", "3.9.0"}}, eight, D::emulator, C::standard},
      {{{"TERM", "xterm"}, {"TERM_PROGRAM", "iTerm.app"}}, eight, D::emulator, C::standard},
      {{{"TERM", "xterm"}, {"COLORTERM", "gnome-terminal"}}, eight, D::emulator, C::standard},
      // No sign of an emulator (over ssh, say): the entry decides.
      {{{"TERM", "xterm"}}, eight, D::unknown, C::eight},
      {{{"TERM", "xterm"}, {"COLORTERM", ""}, {"VTE_VERSION", ""}}, eight, D::unknown, C::eight},
      {{{"TERM", "vt100"}}, unsaid, D::unknown, C::eight},
      {{{"TERM", "no-such-terminal"}}, none, D::unknown, C::standard},
      {{}, none, D::unknown, C::standard},
      // The Linux console takes 90-97 as bold plus a colour.
      {{{"TERM", "linux"}}, eight, D::linux_console, C::eight},
      {{{"TERM", "linux"}, {"COLORTERM", "truecolor"}}, eight, D::linux_console, C::eight},
      // GNU screen innermost, wherever it runs: 90-97, never 24-bit.
      {{{"TERM", "screen"}, {"STY", kSty}, {"COLORTERM", "truecolor"}, {"VTE_VERSION", "7006"}},
       eight,
       D::gnu_screen,
       C::standard},
      {{{"TERM", "screen"}, {"STY", kSty}, {"TMUX", kTmux}, {"COLORTERM", "truecolor"}},
       eight,
       D::gnu_screen,
       C::standard},
      {{{"TERM", "screen.xterm-256color"},
        {"STY", kSty},
        {"TMUX", kTmux},
        {"COLORTERM", "truecolor"}},
       many,
       D::gnu_screen,
       C::standard},
      {{{"TERM", "xterm-256color"}, {"STY", kSty}, {"COLORTERM", "truecolor"}},
       many,
       D::gnu_screen,
       C::standard},
      {{{"TERM", "xterm"}, {"STY", kSty}, {"XTERM_VERSION", "XTerm(379)"}},
       eight,
       D::gnu_screen,
       C::standard},
      // Reached over ssh: TERM=screen without STY or TMUX may be either multiplexer.
      {{{"TERM", "screen"}}, eight, D::gnu_screen, C::standard},
      {{{"TERM", "screen"}, {"COLORTERM", "truecolor"}}, eight, D::gnu_screen, C::standard},
      // tmux innermost: 90-97 whatever its TERM, 24-bit where asked and no screen is outside.
      {{{"TERM", "screen"}, {"TMUX", kTmux}}, eight, D::tmux, C::standard},
      {{{"TERM", "screen"}, {"TMUX", kTmux}, {"COLORTERM", "truecolor"}},
       eight,
       D::tmux,
       C::truecolor},
      {{{"TERM", "tmux-256color"}, {"TMUX", kTmux}, {"COLORTERM", "truecolor"}},
       many,
       D::tmux,
       C::truecolor},
      {{{"TERM", "xterm"}, {"TMUX", kTmux}}, eight, D::tmux, C::standard},
      {{{"TERM", "tmux"}}, eight, D::tmux, C::standard},
      {{{"TERM", "tmux-256color"}, {"TMUX", kTmux}, {"STY", kSty}, {"COLORTERM", "truecolor"}},
       many,
       D::tmux,
       C::standard},
  };
  for (const Case& c : cases) {
    const Environment env = environment(c.env);
    EXPECT_EQ(innermost_drawer(env), c.drawer) << describe(c.env);
    EXPECT_EQ(choose_colors(env, c.entry), c.colors) << describe(c.env);
  }
}

// The whole choice from TERM's real entry: the colours, the cursor shapes, REP and bce as
// the entry claims them, except where the terminal is known not to do them whatever TERM
// says: REP under an xterm name outside xterm itself and tmux, either of them into GNU
// screen.
TEST(TerminalOptions, AbilitiesAndShapesFollowTheEntryAndWhoDraws) {
  using C = vt::Renderer::Colors;
  using S = vt::Renderer::Shapes;
  struct Case {
    std::map<std::string, std::string> env;
    C colors;
    S shapes;
    bool repeat, bce;
  };
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}}, C::standard, S::decscusr, false, true},  // mosh, PuTTY...
      {{{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}},
       C::standard,
       S::decscusr,
       true,
       true},
      {{{"TERM", "xterm-256color"}, {"TMUX", kTmux}}, C::standard, S::decscusr, true, true},
      {{{"TERM", "xterm-256color"}, {"STY", kSty}}, C::standard, S::decscusr, false, false},
      {{{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}, {"STY", kSty}},
       C::standard,
       S::decscusr,
       false,
       false},
      {{{"TERM", "xterm-256color"}, {"STY", kSty}, {"TMUX", kTmux}},
       C::standard,
       S::decscusr,
       false,
       false},
      {{{"TERM", "xterm"}}, C::eight, S::decscusr, false, true},
      {{{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}}, C::standard, S::decscusr, true, true},
      {{{"TERM", "ansi"}}, C::eight, S::decscusr, true, false},  // another name that claims REP
      {{{"TERM", "tmux-256color"}, {"TMUX", kTmux}}, C::standard, S::decscusr, false, false},
      {{{"TERM", "screen"}, {"STY", kSty}, {"TMUX", kTmux}, {"COLORTERM", "truecolor"}},
       C::standard,
       S::decscusr,
       false,
       false},
      {{{"TERM", "linux"}}, C::eight, S::linux_console, false, true},
  };
  for (const Case& c : cases) {
    const TerminalOptions o = TerminalOptions::from_environment(environment(c.env));
    EXPECT_EQ(o.colors, c.colors) << describe(c.env);
    EXPECT_EQ(o.shapes, c.shapes) << describe(c.env);
    EXPECT_EQ(o.abilities.repeat, c.repeat) << describe(c.env);
    EXPECT_EQ(o.abilities.erase_in_colour, c.bce) << describe(c.env);
  }
}

// Without an environment of its own the choice reads the process's.
TEST(TerminalOptions, TheProcessEnvironmentIsRead) {
  ScopedEnvironment env({"TERM", "COLORTERM", "STY", "TMUX"});
  env.set("TERM", "xterm-256color");
  env.set("COLORTERM", "truecolor");
  env.set("STY", nullptr);
  env.set("TMUX", nullptr);
  EXPECT_EQ(TerminalOptions::from_environment().colors, vt::Renderer::Colors::truecolor);
  env.set("STY", kSty);
  EXPECT_EQ(TerminalOptions::from_environment().colors, vt::Renderer::Colors::standard);
}

}  // namespace
}  // namespace console::terminal
