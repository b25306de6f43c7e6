// vrxapp in a real tmux whose panes say TERM=xterm-256color (an entry that claims bce and
// rep, which tmux honours only in part): each key screen as tmux shows it, read from a
// client attached on a pty, must be the page the program drew, cell for cell.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/cp437.h"
#include "core/scripted_host.h"
#include "scratch_dir.h"
#include "screen_streams.h"
#include "vterm_screen.h"

namespace {

using namespace std::chrono_literals;

// The output of a shell command.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* f = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

class Tmux {
 public:
  explicit Tmux(const std::string& command) : socket_("vrxtmux-" + std::to_string(::getpid())) {
    run("-f /dev/null new-session -d -x 80 -y 25 " + quoted(command));
    run("set-option -g status off");
  }
  ~Tmux() { run("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // tmux draws glyphs beyond ASCII only for clients in a UTF-8 locale (-u says so too).
  std::string run(const std::string& args) const {
    return output_of("LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " " + args + " 2>/dev/null");
  }
  std::string text() const { return run("capture-pane -p -t 0"); }

  // What tmux shows, drawn by a client on an 80x25 pty for an entry with neither bce nor
  // rep, so that every cell arrives as a glyph in its colours; read until quiet.
  void view(e2e::VirtualTerminal& screen) const {
    int fd = -1;
    winsize size{.ws_row = 25, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
    const pid_t pid = ::forkpty(&fd, nullptr, nullptr, &size);
    if (pid == 0) {
      ::setenv("TERM", "screen-256color", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::execlp("tmux", "tmux", "-u", "-L", socket_.c_str(), "attach", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    char buf[65536];
    while (::poll(&p, 1, 400) > 0) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      screen.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(fd);
  }

 private:
  static std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  std::string socket_;
};

// `text`'s lines without their trailing blanks.
std::string trimmed_lines(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    at = end + 1;
  }
  return out;
}

// Whether tmux shows `page`'s text (trailing blanks aside), within a few seconds.
bool shows_text(const Tmux& t, const console::Screen& page) {
  const std::string want = trimmed_lines(console::dump_text(page));
  for (int i = 0; i < 100; ++i) {
    if (trimmed_lines(t.text()) == want) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The cells tmux shows that differ from `page` (a blank's foreground shows nowhere).
std::vector<std::string> wrong_cells(const e2e::VirtualTerminal& v, const console::Screen& page) {
  std::vector<std::string> wrong;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell want = page.at(column, row);
      const e2e::CellView got = v.cell(column, row);
      e2e::Color fg = got.fg;
      if (got.bold && fg.index >= 0 && fg.index < 8) fg.index += 8;  // bold shown bright
      const bool glyph_ok =
          got.glyph == console::cp437_unicode(want.glyph) || (want.glyph == ' ' && got.glyph == 0);
      const bool blank = want.glyph == ' ' || want.glyph == 0 || want.glyph == 0xFF;
      const bool fg_ok = blank || e2e::pc_color(fg, 7) == console::foreground_of(want.attr);
      const bool bg_ok = e2e::pc_color(got.bg, 0) == console::background_of(want.attr);
      if (!(glyph_ok && fg_ok && bg_ok)) {
        wrong.push_back("(" + std::to_string(column) + "," + std::to_string(row) + ") shows '" +
                        got.text() + "' " + std::to_string(e2e::pc_color(fg, 7)) + "/" +
                        std::to_string(e2e::pc_color(got.bg, 0)) + ", wanted '" +
                        std::string(console::cp437_utf8(want.glyph)) + "' " +
                        std::to_string(want.attr));
      }
    }
  }
  return wrong;
}

TEST(TmuxE2E, VrxappScreensShowCellForCellWithPanesSayingXterm256color) {
  if (output_of("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
  std::vector<streams::KeyScreen> screens;
  for (streams::KeyScreen& s : streams::key_screens()) {
    if (s.name.starts_with("vrxapp-")) screens.push_back(std::move(s));
  }
  ASSERT_EQ(screens.size(), 3u);
  vrx_testing::ScratchDir dir("tmux_e2e");
  // Quoted: the checkout's path may hold a space.
  const Tmux t("cd '" + dir.path().string() +
               "' && exec env -u COLORTERM TERM=xterm-256color LC_ALL=C.UTF-8 '" VRX_BIN_DIR
               "/vrxapp'");
  // The keys of each key screen after the one before, as tmux names them.
  const char* keys[] = {
      "", "Enter",
      "Enter 1 Enter N i g h t Space O x l Left Left DC IC w End a b c BSpace Home DC"};
  for (std::size_t i = 0; i < screens.size(); ++i) {
    SCOPED_TRACE(screens[i].name);
    if (*keys[i]) t.run(std::string("send-keys -t 0 ") + keys[i]);
    const console::Screen& page = screens[i].frames.back();
    ASSERT_TRUE(shows_text(t, page)) << t.text();
    e2e::VirtualTerminal v(80, 25);
    t.view(v);
    const std::vector<std::string> wrong = wrong_cells(v, page);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong cells, first " << wrong[0] << "\n"
                               << v.dump();
    const e2e::CursorView cursor = v.cursor();
    if (page.cursor().visible) {
      EXPECT_EQ(cursor.column, page.cursor().column);
      EXPECT_EQ(cursor.row, page.cursor().row);
    }
  }
}

}  // namespace
