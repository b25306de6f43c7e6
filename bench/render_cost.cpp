#include "render_cost.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "core/cp437.h"
#include "tests/vterm_screen.h"

// ncurses last: its macros (erase, clear, move, ...) would clash with the console's names.
#include <ncursesw/curses.h>

namespace bench {
namespace {

// Written straight to the terminal after each checked frame and each timed pass; the
// drainer counts the bytes before it. An operating system command (OSC) that neither
// renderer ever writes, and that changes nothing on the screen.
constexpr std::string_view kMark = "\x1b]vrx-bench-mark\x07";
constexpr std::string_view kSyncBegin = "\x1b[?2026h";  // synchronized output: hold the frame
constexpr std::string_view kSyncEnd = "\x1b[?2026l";    // synchronized output: show it

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("write to the pseudo-terminal failed");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// An 80x25 pseudo-terminal in raw mode whose master side a thread of its own reads and
// counts, so that whatever writes to the slave side never waits on a full buffer.
class PtySink {
 public:
  PtySink() {
    winsize size{};
    size.ws_row = console::kRows;
    size.ws_col = console::kColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    termios modes{};
    tcgetattr(slave_, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave_, TCSANOW, &modes);
    drainer_ = std::thread([this] { drain(); });
  }
  ~PtySink() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    drainer_.join();
    ::close(slave_);
    ::close(master_);
  }
  PtySink(const PtySink&) = delete;
  PtySink& operator=(const PtySink&) = delete;

  int slave() const { return slave_; }

  // While on, the drainer also keeps the bytes it counts, for take_captured().
  void capture(bool on) {
    std::lock_guard lock(mutex_);
    capturing_ = on;
  }
  std::string take_captured() {
    std::lock_guard lock(mutex_);
    return std::exchange(captured_, {});
  }

  // The bytes that reached the terminal since the last call. Pre: every writer has flushed,
  // and writes nothing until this returns (so nothing follows the mark in the drainer's read).
  std::uint64_t settle() {
    write_all(slave_, kMark);
    std::unique_lock lock(mutex_);
    const std::uint64_t wanted = marks_sent_ + 1;
    ++marks_sent_;
    seen_.wait(lock, [&] { return marks_seen_ >= wanted; });
    const std::uint64_t bytes = counted_ - counted_at_last_mark_;
    counted_at_last_mark_ = counted_;
    return bytes;
  }

 private:
  void drain() {
    char buffer[1 << 16];
    std::string held;  // what may be the start of a mark, not counted until it is known
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stop_) return;
      }
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::string output;
      std::uint64_t marks = 0;
      for (ssize_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (c == kMark[held.size()]) {
          held += c;
          if (held.size() == kMark.size()) {
            ++marks;
            held.clear();
          }
          continue;
        }
        output += held;  // not a mark after all
        held.clear();
        // The mark starts with ESC, which occurs nowhere else inside it.
        if (c == kMark[0]) {
          held += c;
        } else {
          output += c;
        }
      }
      std::lock_guard lock(mutex_);
      counted_ += output.size();
      if (capturing_) captured_ += output;
      if (marks > 0) {
        marks_seen_ += marks;
        seen_.notify_all();
      }
    }
  }

  int master_ = -1, slave_ = -1;
  std::thread drainer_;
  std::mutex mutex_;
  std::condition_variable seen_;
  bool stop_ = false;
  bool capturing_ = false;
  std::string captured_;
  std::uint64_t counted_ = 0;  // bytes read, marks left out
  std::uint64_t counted_at_last_mark_ = 0;
  std::uint64_t marks_sent_ = 0, marks_seen_ = 0;
};

// Bytes of the synchronized-output brackets in `out`.
std::uint64_t count_sync_bytes(std::string_view out) {
  std::uint64_t bytes = 0;
  for (std::string_view bracket : {kSyncBegin, kSyncEnd}) {
    for (std::size_t at = out.find(bracket); at != std::string_view::npos;
         at = out.find(bracket, at + 1)) {
      bytes += bracket.size();
    }
  }
  return bytes;
}

// `out` with ITU T.416 colours ("38:2::r:g:b", as xterm-direct's entry writes them) in the
// semicolon form libvterm reads ("38;2;r;g;b"), for the terminal model only: libvterm takes
// the empty colour-space field for the red.
std::string semicolon_colours(std::string_view out) {
  std::string fixed;
  fixed.reserve(out.size());
  for (std::size_t i = 0; i < out.size();) {
    if ((out.substr(i, 6) == "38:2::" || out.substr(i, 6) == "48:2::")) {
      fixed += out.substr(i, 2);
      fixed += ";2;";
      i += 6;
      for (; i < out.size() && (std::isdigit(static_cast<unsigned char>(out[i])) || out[i] == ':');
           ++i) {
        fixed += out[i] == ':' ? ';' : out[i];
      }
      continue;
    }
    fixed += out[i++];
  }
  return fixed;
}

bool blank(char32_t c) { return c == U' ' || c == U'\u00A0'; }

// Whether every cell of `terminal` shows the page's glyph and background, and its foreground
// where the glyph has visible ink (not a blank), and the cursor stands where the page's does
// when the page shows it.
bool shows(const e2e::VirtualTerminal& terminal, const console::Screen& page) {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell want = page.at(column, row);
      const char32_t g = console::cp437_unicode(want.glyph);
      const e2e::CellView shown = terminal.cell(column, row);
      if (shown.glyph != g && !(blank(shown.glyph) && blank(g))) return false;
      if (e2e::pc_color(shown.bg, 0) != console::background_of(want.attr)) return false;
      if (!blank(g) && e2e::pc_color(shown.fg, 7) != console::foreground_of(want.attr)) {
        return false;
      }
    }
  }
  const e2e::CursorView cursor = terminal.cursor();
  return !page.cursor().visible ||
         (cursor.row == page.cursor().row && cursor.column == page.cursor().column);
}

// The first pass goes frame by frame: the bytes of each frame are counted and fed to a
// terminal model, which must then show that frame. Then timed passes, each from a fresh
// terminal (`fresh`), until the CPU target is met. `draw` hands one page to the renderer
// and flushes it.
template <typename Fresh, typename Draw>
RenderCost measure(PtySink& sink, const std::vector<console::Screen>& frames, double min_cpu_ms,
                   Fresh fresh, Draw draw) {
  RenderCost cost;
  sink.settle();  // whatever set-up wrote is not a frame
  sink.capture(true);
  e2e::VirtualTerminal view(console::kColumns, console::kRows);
  for (const console::Screen& page : frames) {
    draw(page);
    cost.bytes += sink.settle();
    const std::string out = sink.take_captured();
    cost.sync_bytes += count_sync_bytes(out);
    view.feed(semicolon_colours(out));
    if (!shows(view, page)) ++cost.frames_shown_wrong;
  }
  sink.capture(false);

  double cpu = 0;
  do {
    const double start = thread_cpu_ms();
    fresh();
    for (const console::Screen& page : frames) draw(page);
    cpu += thread_cpu_ms() - start;
    sink.settle();
    ++cost.passes;
  } while (cpu < min_cpu_ms || cost.passes < 3);
  cost.cpu_ms = cpu / cost.passes;
  return cost;
}

// PC colour number to curses colour: bits 0 and 2 swapped (blue-green-red to
// red-green-blue), the bright bit kept.
short curses_color(int pc) {
  return static_cast<short>((pc & 8) | (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2));
}
short pair_of(std::uint8_t attr) {
  return static_cast<short>(1 + console::foreground_of(attr) + 16 * console::background_of(attr));
}

}  // namespace

RenderCost render_ours(const std::vector<console::Screen>& frames,
                       console::vt::Renderer::Colors colors,
                       console::vt::TerminalAbilities abilities, double min_cpu_ms) {
  PtySink sink;
  console::vt::Renderer renderer(colors, console::vt::Renderer::Glyphs::utf8,
                                 console::vt::Renderer::Shapes::decscusr, abilities);
  return measure(
      sink, frames, min_cpu_ms, [&] { renderer.invalidate(); },
      [&](const console::Screen& page) {
        const std::string out = renderer.frame(page);
        if (!out.empty()) write_all(sink.slave(), out);
      });
}

RenderCost render_ncurses(const std::vector<console::Screen>& frames, const char* term,
                          console::vt::Renderer::Colors colors, double min_cpu_ms) {
  PtySink sink;
  const std::string locale = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    throw std::runtime_error("no C.UTF-8 locale for ncursesw");
  }
  FILE* out = fdopen(dup(sink.slave()), "w");
  FILE* in = fdopen(dup(sink.slave()), "r");
  SCREEN* screen = newterm(term, out, in);
  if (screen == nullptr) throw std::runtime_error("ncurses newterm failed");
  set_term(screen);
  raw();
  noecho();
  nonl();
  typeahead(-1);  // no poll for pending input in every refresh
  start_color();
  const bool direct = colors == console::vt::Renderer::Colors::truecolor;
  if (direct && COLORS < (1 << 24)) {
    throw std::runtime_error(std::string("the terminfo entry ") + term + " has no direct colour");
  }
  // A direct-colour entry takes a colour as its red, green and blue in one number.
  const auto colour = [direct](int pc) {
    if (!direct) return static_cast<int>(curses_color(pc));
    const e2e::Rgb c = e2e::vga(pc);
    return (c.r << 16) | (c.g << 8) | c.b;
  };
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      init_extended_pair(1 + fg + 16 * bg, colour(fg), colour(bg));
    }
  }
  wchar_t glyphs[256][2];
  for (int b = 0; b < 256; ++b) {
    glyphs[b][0] = static_cast<wchar_t>(console::cp437_unicode(static_cast<std::uint8_t>(b)));
    glyphs[b][1] = L'\0';
  }

  int shown = -1;  // cursor visibility last set
  const console::Screen* previous = nullptr;
  const auto draw = [&](const console::Screen& page) {
    for (int row = 1; row <= console::kRows; ++row) {
      for (int column = 1; column <= console::kColumns; ++column) {
        const console::Cell cell = page.at(column, row);
        // Only what changed since the previous frame, as a program that knows its own
        // page would hand it; ncurses then compares with what the terminal shows.
        if (previous != nullptr && previous->at(column, row) == cell) continue;
        cchar_t c;
        setcchar(&c, glyphs[cell.glyph], A_NORMAL, pair_of(cell.attr), nullptr);
        // The bottom right cell is stored although the cursor cannot pass it (ERR).
        mvadd_wch(row - 1, column - 1, &c);
      }
    }
    const console::Cursor& cursor = page.cursor();
    const int visible = cursor.visible ? 1 : 0;
    if (visible != shown) {
      curs_set(visible);
      shown = visible;
    }
    leaveok(stdscr, cursor.visible ? FALSE : TRUE);
    if (cursor.visible) move(cursor.row - 1, cursor.column - 1);
    refresh();
    previous = &page;
  };
  // A fresh terminal: the next refresh clears it and draws everything.
  const auto fresh = [] { clearok(curscr, TRUE); };
  const RenderCost cost = measure(sink, frames, min_cpu_ms, fresh, draw);
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  std::setlocale(LC_CTYPE, locale.c_str());
  return cost;
}

}  // namespace bench
