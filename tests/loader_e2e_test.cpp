// The built loader in a pseudo-terminal: the small logo with "Presents . . .", the large
// logo, the captions, a key that ends it and stays unread, and the terminal afterwards.
// The caption cycle's length on a real terminal is measured by `make bench`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kRule = repeat("\u2500", 79);

TEST(LoaderTerminal, LogosThenCaptionsUntilAKeyThatStaysUnread) {
  e2e::Pty p({.program = "loader"});

  ASSERT_TRUE(p.wait_for_text(35, 15, "Presents . . ."));
  EXPECT_EQ(p.row_text(8, 31, 47),
            "\u2588\u2588 \u2588\u2588 \u2588\u2588\u2580\u2588\u2584 "
            "\u2588\u2588 \u2588\u2588");  // the small logo's first line
  EXPECT_EQ(p.row_text(23), std::string(80, ' '));

  // The large logo erases the page, with its frame rules on rows 23 and 25.
  ASSERT_TRUE(p.wait_until([&] { return p.row_text(23, 1, 79) == kRule; }, "the large logo"));
  EXPECT_EQ(p.row_text(25, 1, 79), kRule);
  EXPECT_NE(p.row_text(15, 35, 48), "Presents . . .");
  EXPECT_EQ(p.cell(1, 1).text(), "\u2591");

  ASSERT_TRUE(p.wait_for_text(33, 24, "Proudly Presents"));
  p.send("x");
  EXPECT_EQ(p.wait_exit(), e2e::ExitStatus::exited(255));

  // The key was only looked at: it waits for whatever reads the terminal next.
  EXPECT_EQ(p.leftover_input(), "x");
  // The terminal is restored; the picture is not: the logo stays, scrolled up by one line
  // since it reaches row 25, and the cursor stands on the fresh line below it.
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  EXPECT_TRUE(p.cursor().visible);
  EXPECT_EQ(p.cursor().row, 25);
  EXPECT_EQ(p.row_text(22, 1, 79), kRule);
  EXPECT_EQ(p.row_text(24, 1, 79), kRule);
  EXPECT_TRUE(e2e::below_the_picture(p));
  EXPECT_EQ(e2e::foreign_output(p.output()), std::vector<std::string>{});
}

// Stopped for two seconds and continued, the run goes on from the caption state where it
// stopped at its own pace: right after the resume come the full redraw and the state that
// was due, not the seven or so states that the pause skipped. (Each state is one frame of
// synchronized output.)
TEST(LoaderTerminal, AfterAPauseTheCaptionsGoOnAtTheirPaceWithoutReplayingWhatWasMissed) {
  e2e::Pty p({.program = "loader"});
  ASSERT_TRUE(p.wait_for_text(33, 24, "Proudly Presents"));
  p.signal(SIGSTOP);
  ASSERT_TRUE(p.wait_stopped());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::size_t before = p.output().size();
  p.resume();
  ASSERT_TRUE(p.wait_for_output("\x1b[?2026l", before));  // the first frame after the resume
  p.read_for(e2e::Millis(120));                           // less than the shortest step, 175 ms
  std::size_t frames = 0;
  const std::string_view after = std::string_view(p.output()).substr(before);
  for (std::size_t at = after.find("\x1b[?2026l"); at != std::string_view::npos;
       at = after.find("\x1b[?2026l", at + 1)) {
    ++frames;
  }
  EXPECT_LE(frames, 3u) << "caption states replayed at once after the resume";
  EXPECT_TRUE(p.running());
  p.send("x");
  EXPECT_EQ(p.wait_exit(), e2e::ExitStatus::exited(255));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
}

// Standard input that is no terminal: its end, whatever kind of input it is, ends the run
// with the input's end status at the first key test; only a byte there is a key. All
// cases run at once (each needs the second of the small logo).
TEST(LoaderInput, TheEndOfAnyKindOfInputIs66AndOnlyAByteIsAKey) {
  e2e::support::TempDir dir("loader_input");
  dir.write("empty", "");
  dir.write("one", "x");
  int empty_pipe[2];
  ASSERT_EQ(pipe2(empty_pipe, O_CLOEXEC), 0);
  struct Case {
    const char* what;
    int fd;
    int status;
    pid_t pid = -1;
  } cases[] = {
      {"a pipe closed empty", empty_pipe[0], 66},
      {"/dev/null", open("/dev/null", O_RDONLY | O_CLOEXEC), 66},
      {"an empty file", open((dir / "empty").c_str(), O_RDONLY | O_CLOEXEC), 66},
      {"a file of one byte", open((dir / "one").c_str(), O_RDONLY | O_CLOEXEC), 255},
  };
  const std::string loader = e2e::support::program_path("loader");
  char* const argv[] = {const_cast<char*>(loader.c_str()), nullptr};
  char* const envp[] = {nullptr};
  for (Case& c : cases) {
    ASSERT_GE(c.fd, 0) << c.what;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, c.fd, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&c.pid, loader.c_str(), &actions, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  close(empty_pipe[1]);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 200 && (ended = waitpid(c.pid, &status, WNOHANG)) == 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ended == 0) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      ADD_FAILURE() << "still running after 10 s";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    close(c.fd);
  }
}

}  // namespace
