#include "program_bench.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/cp437.h"
#include "core/screen.h"
#include "loader/script.h"
#include "pty_session.h"
#include "tests/random_keys.h"
#include "tests/scratch_dir.h"
#include "tests/vterm_screen.h"

namespace bench {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Keys as an xterm sends them.
constexpr std::string_view kEnter = "\r";
constexpr std::string_view kBackspace = "\x7f";
constexpr std::string_view kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
constexpr std::string_view kHome = "\x1b[H", kEnd = "\x1b[F";
// The same keys once a program has put the terminal's keypad in application mode (smkx),
// as dialog and whiptail do: curses knows only these forms then.
constexpr std::string_view kAppRight = "\x1bOC", kAppLeft = "\x1bOD";
constexpr std::string_view kAppHome = "\x1bOH", kAppEnd = "\x1bOF";
constexpr std::string_view kInsert = "\x1b[2~", kDelete = "\x1b[3~";

constexpr auto kFirstFrameQuiet = milliseconds(200);  // silence that ends the first frame
constexpr auto kStepQuiet = milliseconds(60);         // silence that ends a step's output
constexpr auto kGap = milliseconds(30);               // a typist's pause between keys
constexpr auto kKeyTimeout = seconds(1);
constexpr auto kIdle = seconds(3);
constexpr int kLatencyKeys = 200;
constexpr int kBatches = 5;       // back-to-back keys in batches, for the spread of their medians
constexpr int kTypingKeys = 100;  // under strace
constexpr int kSoakKeys = 1500;
// Output that comes this long after the last is a new caption state's (states are at least
// tens of milliseconds apart; one state's frame comes in one write).
constexpr auto kStateGap = milliseconds(10);

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void first_frame(PtySession& s, double& ms, std::uint64_t& bytes, std::string& problem) {
  const Burst b = s.read_until_quiet(kFirstFrameQuiet, seconds(10));
  if (!b.last) {
    problem = "no output at start";
    return;
  }
  ms = ms_between(s.started(), *b.last);
  bytes = b.bytes;
}

void drain(PtySession& s) {
  while (s.read_once(Clock::duration::zero()) > 0) {
  }
}

// Sends one step of keys and reads until its output has gone quiet.
void step(PtySession& s, std::string_view keys) {
  s.send(keys);
  s.read_until_quiet(kStepQuiet, kKeyTimeout);
}

// `count` keys, alternately `a` and `b`. Spaced: each key once the output for the one before
// has been quiet for kGap, so that the program has gone back to waiting. Back to back: each
// key as soon as the first output for the one before has been read.
Latencies type(PtySession& s, int count, std::string_view a, std::string_view b, bool spaced) {
  Latencies l;
  for (int i = 0; i < count && !s.closed(); ++i) {
    drain(s);
    const auto sent = Clock::now();
    s.send(i % 2 == 0 ? a : b);
    ++l.sent;
    if (spaced) {
      const Burst got = s.read_until_quiet(kGap, kKeyTimeout);
      if (got.first) l.ms.push_back(ms_between(sent, *got.first));
    } else if (s.read_once(kKeyTimeout) > 0) {
      l.ms.push_back(ms_between(sent, s.read_at()));
    }
  }
  return l;
}

// How a program is led to the place where it is typed in, the two keys typed there (a
// letter and the key that takes it back), and the keys of the soak.
struct Plan {
  std::vector<std::string> argv;
  std::function<void(PtySession&)> to_typing;
  std::string_view letter = "a", undo = kBackspace;
  std::vector<std::string_view> soak_keys;  // Backspace half the time, these the rest
};

std::vector<std::string_view> letters_and(std::initializer_list<std::string_view> more) {
  static constexpr std::string_view kTyped =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
  std::vector<std::string_view> keys;
  for (std::size_t i = 0; i < kTyped.size(); ++i) keys.push_back(kTyped.substr(i, 1));
  keys.insert(keys.end(), more);
  return keys;
}

ProgramFigures measure(const std::string& name, bool ours, const Plan& plan) {
  ProgramFigures f;
  f.program = name;
  f.ours = ours;
  const vrx_testing::ScratchDir dir("vrx-bench");
  PtySession s(plan.argv, dir.path().string());
  first_frame(s, f.first_frame_ms, f.first_frame_bytes, f.problem);
  {
    const double cpu = s.cpu_ms();
    const auto start = Clock::now();
    s.read_for(kIdle);
    f.idle_seconds = ms_between(start, Clock::now()) / 1000.0;
    f.idle_cpu_ms = s.cpu_ms() - cpu;
  }
  plan.to_typing(s);  // key latency: latency_side_by_side
  s.read_until_quiet(kStepQuiet, kStepQuiet);
  {
    StraceCount trace(s.pid());
    type(s, kTypingKeys, plan.letter, plan.undo, true);
    f.typing = trace.stop();
    f.typing_keys = kTypingKeys;
  }
  {
    // Each key once the output for the one before has been quiet for 3 ms (or none came in
    // 30 ms: a key that changes nothing).
    random_keys::Source random(1500);
    s.read_until_quiet(kStepQuiet, kStepQuiet);
    const std::size_t before = s.output().size();
    StraceCount trace(s.pid());
    for (int i = 0; i < kSoakKeys && !s.closed(); ++i) {
      const std::string_view key = random.chance(50) ? kBackspace : random.pick(plan.soak_keys);
      s.send(key);
      ++f.soak_keys;
      s.read_until_quiet(milliseconds(3), kGap);
    }
    f.soak_calls = trace.stop();
    s.read_until_quiet(kStepQuiet, kStepQuiet);
    f.soak_bytes = s.output().size() - before;
  }
  f.peak_rss_kib = s.peak_rss_kib();
  f.pss_kib = s.pss_kib();
  f.private_dirty_kib = s.private_dirty_kib();
  if (s.closed() && f.problem.empty()) f.problem = "it ended during the measures";
  return f;
}

std::string path_of(const std::string& bin, const char* program) {
  return (std::filesystem::path(bin) / program).string();
}

}  // namespace

double Latencies::median() const {
  if (ms.empty()) return -1;
  std::vector<double> v = ms;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}
double Latencies::p90() const {
  if (ms.empty()) return -1;
  std::vector<double> v = ms;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(v.size()))) - 1];
}
double Latencies::worst() const {
  return ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end());
}
double Latencies::spread() const {
  if (batch_medians.empty()) return 0;
  const auto [low, high] = std::minmax_element(batch_medians.begin(), batch_medians.end());
  return *high - *low;
}

Plan vrxapp_plan(const std::string& bin) {
  Plan plan;
  plan.argv = {path_of(bin, "vrxapp")};
  plan.to_typing = [](PtySession& s) {
    step(s, kEnter);
    step(s, kEnter);
    step(s, "1\r");  // the ANSi artist pages: the first field of the general page
  };
  plan.soak_keys = letters_and({kLeft, kRight, kUp, kDown, kHome, kEnd, kDelete, kInsert});
  return plan;
}

Plan brivolox_plan(const std::string& bin) {
  Plan plan;
  plan.argv = {path_of(bin, "brivolox")};
  plan.to_typing = [](PtySession& s) { step(s, "y"); };  // the first answer box
  plan.soak_keys = letters_and({});
  return plan;
}

Plan input_box_plan(const char* program) {
  Plan plan;
  plan.argv = {program, "--inputbox", "Handle:", "8", "60"};
  plan.to_typing = [](PtySession&) {};
  plan.soak_keys = letters_and({kAppLeft, kAppRight, kAppHome, kAppEnd});
  return plan;
}

ProgramFigures measure_vrxapp(const std::string& bin) {
  return measure("vrxapp", true, vrxapp_plan(bin));
}
ProgramFigures measure_brivolox(const std::string& bin) {
  return measure("brivolox", true, brivolox_plan(bin));
}
ProgramFigures measure_dialog() {
  return measure("dialog --inputbox", false, input_box_plan("dialog"));
}
ProgramFigures measure_whiptail() {
  return measure("whiptail --inputbox", false, input_box_plan("whiptail"));
}

std::optional<double> host_instructions(const std::string& bin, HostKeys what, int keys) {
  Plan plan = what == HostKeys::form ? vrxapp_plan(bin) : brivolox_plan(bin);
  if (what == HostKeys::list) {
    // brivolox's worked answers up to its first list (the mailers), moved Down and Up.
    plan.to_typing = [](PtySession& s) {
      for (const std::string_view answer :
           {"y", "Night Owl\r", "Jane Roe\r", "555-0123\r", "Evenings\r", "n", "Springfield\r",
            "OH\r", "12345\r", "The Owl's Nest\r", "555-0199\r", "OwlBoard 2.1\r", "\r", "y"}) {
        step(s, answer);
      }
    };
    plan.letter = kDown;
    plan.undo = kUp;
  }
  // Counted between two dumps, one once the program waits at the place it is typed in and
  // one once the keys' output has gone quiet: how many frames the start took (the
  // interpreter's output is presented as it flows) and the ending stay out of the count.
  const vrx_testing::ScratchDir dir("vrx-callgrind-host");
  const std::string out = (dir.path() / "callgrind.out").string();
  const auto dump = [](const PtySession& s) {
    return std::system(
               ("callgrind_control -d " + std::to_string(s.pid()) + " >/dev/null").c_str()) == 0;
  };
  bool dumped = false;
  {
    PtySession s({"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, plan.argv[0]},
                 dir.path().string());
    s.read_until_quiet(kFirstFrameQuiet, seconds(30));
    plan.to_typing(s);
    s.read_until_quiet(kStepQuiet, seconds(5));
    dumped = dump(s);
    type(s, keys, plan.letter, plan.undo, true);
    s.read_until_quiet(kStepQuiet, seconds(5));
    dumped = dumped && dump(s);
  }  // SIGTERM: the run ends as a signal ends it
  if (!dumped) return std::nullopt;
  std::ifstream in(out + ".2");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("summary: ")) return std::stod(line.substr(9));
  }
  return std::nullopt;
}

std::vector<SideBySide> latency_side_by_side(const std::string& bin) {
  const std::vector<std::pair<std::string, Plan>> plans = {
      {"vrxapp", vrxapp_plan(bin)},
      {"brivolox", brivolox_plan(bin)},
      {"dialog --inputbox", input_box_plan("dialog")},
      {"whiptail --inputbox", input_box_plan("whiptail")}};
  std::vector<SideBySide> out(plans.size());
  std::vector<std::unique_ptr<vrx_testing::ScratchDir>> dirs;
  std::vector<std::unique_ptr<PtySession>> sessions;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    out[i].program = plans[i].first;
    dirs.push_back(std::make_unique<vrx_testing::ScratchDir>("vrx-bench"));
    sessions.push_back(
        std::make_unique<PtySession>(plans[i].second.argv, dirs[i]->path().string()));
    double ms = 0;
    std::uint64_t bytes = 0;
    first_frame(*sessions[i], ms, bytes, out[i].problem);
    plans[i].second.to_typing(*sessions[i]);
  }
  // Rounds in which each takes its batch in turn, the order turned each round, so that a
  // moment of the machine's load falls on all of them alike.
  for (int round = 0; round < kBatches; ++round) {
    for (std::size_t k = 0; k < plans.size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(round)) % plans.size();
      const Plan& plan = plans[i].second;
      for (const bool spaced : {true, false}) {
        Latencies& all = spaced ? out[i].spaced : out[i].back_to_back;
        const Latencies part =
            type(*sessions[i], kLatencyKeys / kBatches, plan.letter, plan.undo, spaced);
        all.ms.insert(all.ms.end(), part.ms.begin(), part.ms.end());
        all.sent += part.sent;
        all.batch_medians.push_back(part.median());
        sessions[i]->read_until_quiet(kStepQuiet, kStepQuiet);
      }
    }
  }
  for (SideBySide& x : out) {
    if (x.problem.empty() && x.spaced.ms.size() < static_cast<std::size_t>(x.spaced.sent)) {
      x.problem = std::to_string(x.spaced.sent - static_cast<int>(x.spaced.ms.size())) +
                  " keys brought no output within 1 s";
    }
  }
  return out;
}

// How late each burst of `bursts` (one a caption state, from a cycle's first) came against
// the schedule `waits` sets (each state's wait, in order), less the least late one's.
std::vector<double> lateness(const std::vector<Clock::time_point>& bursts,
                             const std::vector<int>& waits) {
  std::vector<double> late;
  double offset = 0;
  for (std::size_t k = 0; k < bursts.size() && !waits.empty(); ++k) {
    late.push_back(ms_between(bursts[0], bursts[k]) - offset);
    offset += waits[k % waits.size()];
  }
  if (late.empty()) return late;
  const double least = *std::min_element(late.begin(), late.end());
  for (double& l : late) l -= least;
  return late;
}

// The bursts of bench_sleeper over `span`, one a state, from its first.
std::vector<Clock::time_point> sleeper_bursts(const std::string& bin, Clock::duration span) {
  const vrx_testing::ScratchDir dir("vrx-bench-sleeper");
  PtySession s({path_of(bin, "bench_sleeper")}, dir.path().string());
  std::vector<Clock::time_point> bursts;
  std::optional<Clock::time_point> last_read;
  const auto end = Clock::now() + span;
  while (Clock::now() < end && !s.closed()) {
    if (s.read_once(end - Clock::now()) == 0) continue;
    if (!last_read || s.read_at() - *last_read > kStateGap) bursts.push_back(s.read_at());
    last_read = s.read_at();
  }
  return bursts;
}

LoaderFigures measure_loader(const std::string& bin, int seconds_to_run) {
  LoaderFigures f;
  const loader::Script script = loader::intro_script();
  const auto waits = [](const std::vector<loader::Step>& steps, int& writes) {
    int ms = 0;
    writes = 0;
    for (const loader::Step& st : steps) {
      if (st.op == loader::Op::wait) ms += st.ms;
      if (st.op == loader::Op::write) ++writes;
    }
    return ms;
  };
  int intro_writes = 0, cycle_writes = 0;
  f.first_cycle_scheduled_ms = waits(script.intro, intro_writes);
  f.cycle_scheduled_ms = waits(script.cycle, cycle_writes);
  for (const loader::Step& st : script.cycle) {
    if (st.op == loader::Op::wait) f.state_wait_ms.push_back(st.ms);
  }
  // The floor beside it, in the same seconds: two cycles of its own.
  std::vector<Clock::time_point> floor_bursts;
  std::thread floor([&] {
    floor_bursts = sleeper_bursts(
        bin, std::chrono::duration_cast<Clock::duration>(
                 std::chrono::duration<double, std::milli>(2 * f.cycle_scheduled_ms + 500)));
  });
  std::vector<Clock::time_point> idle_bursts;  // cycle 1's caption states, untraced

  const vrx_testing::ScratchDir dir("vrx-bench");
  PtySession s({path_of(bin, "loader")}, dir.path().string());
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

  std::optional<Clock::time_point> first_byte;
  {
    const Burst b = s.read_until_quiet(milliseconds(50), seconds(10));
    first_byte = b.first;
    if (b.last) f.first_frame_ms = ms_between(s.started(), *b.last);
  }
  if (!first_byte) {
    f.problem = "no output at start";
    return f;
  }
  // Each cycle starts with caption 1's first fade state (dark grey) where it was not showing
  // before (its fifth state is dark grey too, but follows a showing one). Cycle 1 to 2 is
  // the idle window; whole cycles from the second start on are traced.
  std::vector<Clock::time_point> starts;
  std::optional<StraceCount> trace;
  std::size_t traced_from_byte = 0, traced_starts = 0;
  double idle_cpu = 0;
  bool was_shown = caption_shown();
  const auto end = s.started() + seconds(seconds_to_run);
  // The last read's time; none yet at the epoch's start.
  Clock::time_point last_read{};
  const auto after_pause = [&] {
    return last_read == Clock::time_point{} || s.read_at() - last_read > kStateGap;
  };
  while (Clock::now() < end && !s.closed()) {
    const std::size_t n = s.read_once(end - Clock::now());
    if (n == 0) continue;
    // Between the first two cycle starts, each burst is a caption state.
    if (starts.size() == 1 && after_pause()) {
      idle_bursts.push_back(s.read_at());
    }
    if (starts.size() <= 1) last_read = s.read_at();
    // While traced, output after a pause starts the next caption state's burst.
    if (trace) {
      if (after_pause()) f.state_bytes.push_back(0);
      f.state_bytes.back() += n;
      last_read = s.read_at();
    }
    const bool shown = caption_shown();
    if (shown && !was_shown && caption_dark_grey()) {
      starts.push_back(s.read_at());
      if (starts.size() == 1) {
        idle_bursts.assign(1, s.read_at());
        last_read = s.read_at();
        f.rss_start_kib = s.rss_kib();
        idle_cpu = s.cpu_ms();
      } else if (starts.size() == 2) {
        f.idle_cpu_ms = s.cpu_ms() - idle_cpu;
        f.idle_seconds = ms_between(starts[0], starts[1]) / 1000.0;
        traced_from_byte = s.output().size();
        idle_bursts.pop_back();  // cycle 2's first state
        last_read = {};
        trace.emplace(s.pid());
      } else if (trace) {
        // Stopped at the last start that leaves time for no other before the end.
        const double left = ms_between(Clock::now(), end);
        if (left < f.cycle_scheduled_ms) {
          f.calls = trace->stop();
          trace.reset();
          traced_starts = starts.size() - 2;
          f.fade_states = static_cast<int>(traced_starts) * cycle_writes;
          f.bytes_per_state = (s.output().size() - traced_from_byte) /
                              static_cast<std::uint64_t>(std::max(1, f.fade_states));
        }
      }
    }
    was_shown = shown;
  }
  if (trace) trace->stop();
  floor.join();
  f.state_late_ms = lateness(idle_bursts, f.state_wait_ms);
  f.sleeper_late_ms = lateness(floor_bursts, f.state_wait_ms);
  f.run_seconds = ms_between(s.started(), Clock::now()) / 1000.0;
  if (!starts.empty()) f.first_cycle_ms = ms_between(*first_byte, starts[0]);
  for (std::size_t i = 1; i < starts.size(); ++i) {
    f.cycles_ms.push_back(ms_between(starts[i - 1], starts[i]));
    f.drift_ms.push_back(ms_between(starts[0], starts[i]) -
                         static_cast<double>(i) * f.cycle_scheduled_ms);
  }
  if (traced_starts == 0 && f.problem.empty()) {
    f.problem = "saw " + std::to_string(starts.size()) + " cycle starts, too few to trace";
  }
  f.peak_rss_kib = s.peak_rss_kib();
  f.pss_kib = s.pss_kib();
  f.private_dirty_kib = s.private_dirty_kib();
  s.send("x");
  f.exit_status = s.wait_exit(seconds(5));
  if (f.exit_status != 255 && f.problem.empty()) {
    f.problem = "exit status " + std::to_string(f.exit_status);
  }
  return f;
}

}  // namespace bench
