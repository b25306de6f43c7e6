#include "program_bench.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "console/cp437.h"
#include "console/screen.h"
#include "loader/script.h"
#include "pty_session.h"
#include "tests/scratch_dir.h"
#include "tests/vterm_screen.h"

namespace bench {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Keys as an xterm sends them.
constexpr std::string_view kEnter = "\r";
constexpr std::string_view kBackspace = "\x7f";
constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kCtrlF10 = "\x1b[21;5~";

constexpr auto kFirstFrameQuiet = milliseconds(200);  // silence that ends the first frame
constexpr auto kStepQuiet = milliseconds(60);         // silence that ends a step's output
constexpr auto kKeyTimeout = seconds(1);
constexpr auto kIdle = seconds(5);
constexpr int kLatencyKeys = 300;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void first_frame(PtySession& s, ProgramFigures& f) {
  const Burst b = s.read_until_quiet(kFirstFrameQuiet, seconds(10));
  if (!b.last) {
    f.problem = "no output at start";
    return;
  }
  f.first_frame_ms = ms_between(s.started(), *b.last);
  f.first_frame_bytes = b.bytes;
}

// The idle window: nothing sent for kIdle while the program waits.
void idle(PtySession& s, ProgramFigures& f) {
  const double cpu = s.cpu_ms(), scheduled = s.scheduled_ms();
  const auto start = Clock::now();
  s.read_for(kIdle);
  f.idle_seconds = ms_between(start, Clock::now()) / 1000.0;
  f.idle_cpu_ms = s.cpu_ms() - cpu;
  f.idle_scheduled_ms = s.scheduled_ms() - scheduled;
}

// Sends one step of keys and reads until its output has gone quiet.
void step(PtySession& s, std::string_view keys) {
  s.send(keys);
  s.read_until_quiet(kStepQuiet, kKeyTimeout);
}

// Each key on its own: the time from writing it to the read that completes the frame it
// brings. Output still arriving from before is read first so it cannot answer for a key.
void latencies(PtySession& s, ProgramFigures& f, std::string_view a, std::string_view b) {
  for (int i = 0; i < kLatencyKeys; ++i) {
    while (s.read_once(Clock::duration::zero()) > 0) {
    }
    const std::size_t from = s.output().size();
    const auto sent = Clock::now();
    s.send(i % 2 == 0 ? a : b);
    ++f.keys_sent;
    if (const auto shown = s.read_frame(from, kKeyTimeout)) {
      f.latencies_ms.push_back(ms_between(sent, *shown));
    }
  }
}

void finish(PtySession& s, ProgramFigures& f, std::string_view last_key) {
  f.peak_rss_kib = s.peak_rss_kib();
  s.send(last_key);
  f.exit_status = s.wait_exit(seconds(5));
  if (f.exit_status != f.expected_status && f.problem.empty()) {
    f.problem = "exit status " + std::to_string(f.exit_status);
  }
}

std::string path_of(const std::string& bin, const char* program) {
  return (std::filesystem::path(bin) / program).string();
}

}  // namespace

ProgramFigures measure_vrxapp(const std::string& bin) {
  ProgramFigures f;
  f.program = "vrxapp";
  f.expected_status = 0;
  const vrx_testing::ScratchDir dir("vrx-bench");
  PtySession s(path_of(bin, "vrxapp"), dir.path().string());
  first_frame(s, f);
  idle(s, f);  // at the logo's Press-Return prompt
  step(s, kEnter);
  step(s, kEnter);
  step(s, "1\r");  // the ANSi artist pages
  // Typing in the first field of the general page: a letter, then Backspace.
  latencies(s, f, "a", kBackspace);
  step(s, "Night Owl\rJane Roe\r");
  step(s, kCtrlF10);
  step(s, "3\r5\rRed Fox\r");
  step(s, kCtrlF10);  // the closing screen
  finish(s, f, kEnter);
  if (f.problem.empty() && dir.read("vrxansi.app").find("Night Owl") == std::string::npos) {
    f.problem = "no record written";
  }
  return f;
}

ProgramFigures measure_brivolox(const std::string& bin) {
  ProgramFigures f;
  f.program = "brivolox";
  f.expected_status = 1;
  const vrx_testing::ScratchDir dir("vrx-bench");
  PtySession s(path_of(bin, "brivolox"), dir.path().string());
  first_frame(s, f);
  idle(s, f);  // at the welcome box's question
  for (std::string_view keys :
       {"y", "Night Owl\r", "Jane Roe\r", "555-0123\r", "Evenings\r", "n", "Springfield\r", "OH\r",
        "12345\r", "The Owl's Nest\r", "555-0199\r", "OwlBoard 2.1\r"}) {
    step(s, keys);
  }
  // The highlight bar of the mailer list, down and up.
  latencies(s, f, kDown, kUp);
  for (std::string_view keys : {"\r", "y", "q", "Red Fox\r", "Blue Jay\r", "\r", "The Den\r",
                                "Fox Hole\r", "Jay's Perch\r"}) {
    step(s, keys);
  }
  finish(s, f, " ");  // the ending screen's key
  if (f.problem.empty() && dir.read("BRIVOLOX.TXT").find("3rd: Jay's Perch") == std::string::npos) {
    f.problem = "the application file is incomplete";
  }
  return f;
}

ProgramFigures measure_loader(const std::string& bin) {
  ProgramFigures f;
  f.program = "loader";
  f.expected_status = 255;
  const vrx_testing::ScratchDir dir("vrx-bench");
  PtySession s(path_of(bin, "loader"), dir.path().string());
  e2e::VirtualTerminal view(console::kColumns, console::kRows);
  s.on_output = [&view](std::string_view bytes) { view.feed(bytes); };

  // Caption 1 as the terminal shows it, and whether it is there in a colour that shows.
  const std::string_view caption = loader::kCaptions[0].text;
  const int column = loader::caption_column(caption.size());
  const auto caption_shown = [&] {
    for (std::size_t i = 0; i < caption.size(); ++i) {
      const int c = column + static_cast<int>(i);
      if (view.cell(c, loader::kCaptionRow).glyph !=
          console::cp437_unicode(static_cast<std::uint8_t>(caption[i]))) {
        return false;
      }
    }
    return e2e::pc_color(view.cell(column, loader::kCaptionRow).fg, 7) != 0;
  };
  const auto caption_dark_grey = [&] {
    return e2e::pc_color(view.cell(column, loader::kCaptionRow).fg, 7) == 8;
  };

  first_frame(s, f);  // the small logo with "Presents . . ."
  // Each cycle starts with caption 1's first fade state (dark grey) where it was not showing
  // before (its fifth state is dark grey too, but follows a showing one).
  std::vector<Clock::time_point> starts;
  bool was_shown = caption_shown();
  std::optional<Clock::time_point> idle_end;
  double idle_cpu = 0, idle_scheduled = 0;
  Clock::time_point idle_start;
  const auto give_up = Clock::now() + seconds(1 + 4 * 9 + 5);
  while (starts.size() < 4 && Clock::now() < give_up && !s.closed()) {
    auto until = give_up;
    if (idle_end && f.idle_cpu_ms < 0 && *idle_end < until) until = *idle_end;
    if (s.read_once(until - Clock::now()) > 0) {
      const bool shown = caption_shown();
      if (shown && !was_shown && caption_dark_grey()) starts.push_back(s.read_at());
      was_shown = shown;
    }
    // The idle window starts with the first cycle: 5 s in which the program only waits and
    // draws its captions.
    if (starts.size() == 1 && !idle_end) {
      idle_start = Clock::now();
      idle_end = idle_start + kIdle;
      idle_cpu = s.cpu_ms();
      idle_scheduled = s.scheduled_ms();
    }
    if (idle_end && f.idle_cpu_ms < 0 && Clock::now() >= *idle_end) {
      f.idle_cpu_ms = s.cpu_ms() - idle_cpu;
      f.idle_scheduled_ms = s.scheduled_ms() - idle_scheduled;
      f.idle_seconds = ms_between(idle_start, Clock::now()) / 1000.0;
    }
  }
  for (std::size_t i = 1; i < starts.size(); ++i) {
    f.cycles_ms.push_back(ms_between(starts[i - 1], starts[i]));
  }
  if (starts.size() < 4 && f.problem.empty()) {
    f.problem = "saw " + std::to_string(starts.size()) + " cycle starts of 4";
  }
  finish(s, f, "x");
  return f;
}

}  // namespace bench
