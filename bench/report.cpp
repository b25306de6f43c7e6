// `make bench`: every measure side by side in one table, "measure | ours | yardstick | ratio
// | goal | met?", with the machine's core count and the date on top. Progress goes to
// standard error, the table to standard output.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board_bench.h"
#include "frames.h"
#include "program_bench.h"
#include "render_cost.h"

namespace {

struct Row {
  std::string measure, ours, yardstick, ratio, goal, met;
};

std::string fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}
std::string signed_ms(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%+.2f ms", v);
  return buffer;
}
std::string times(double ratio) { return fixed(ratio, 2) + "x"; }
std::string yes_no(bool met) { return met ? "yes" : "NO"; }

void progress(const std::string& what) { std::fprintf(stderr, "bench: %s\n", what.c_str()); }

// --- the ANSI driver, from bench_ansi ---------------------------------------------------

// Median bytes per second of bench_ansi's benchmarks named `names`, over five repetitions.
std::vector<std::optional<double>> ansi_rates(const std::filesystem::path& bin,
                                              const std::vector<std::string>& names) {
  std::string filter;
  for (const std::string& n : names) {
    if (!filter.empty()) filter += '|';
    filter += n;
  }
  std::string command = "'";
  command += (bin / "bench_ansi").string();
  command += "' --benchmark_format=csv --benchmark_repetitions=5";
  command += " --benchmark_report_aggregates_only=true --benchmark_filter='^(";
  command += filter;
  command += ")$' 2>/dev/null";
  std::vector<std::optional<double>> rates(names.size());
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return rates;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  // CSV: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    if (cells.size() < 6) continue;
    std::string name = cells[0];
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (name == names[i] + "_median" && !cells[5].empty()) rates[i] = std::stod(cells[5]);
    }
  }
  return rates;
}

void ansi_rows(const std::filesystem::path& bin, std::vector<Row>& rows,
               std::vector<std::string>& notes) {
  progress("ANSI driver against libvterm's parser (bench_ansi, 5 repetitions)");
  const auto rates = ansi_rates(bin, {"BM_AnsiDriver", "BM_LibvtermParser"});
  if (!rates[0] || !rates[1]) {
    rows.push_back(
        {"ANSI driver, 16 MiB art stream (MiB/s)", "-", "-", "-", ">= 2x libvterm", "NO"});
    notes.push_back("bench_ansi gave no figures");
    return;
  }
  const double mib = 1024.0 * 1024.0, ratio = *rates[0] / *rates[1];
  rows.push_back({"ANSI driver, 16 MiB art stream (MiB/s)", fixed(*rates[0] / mib, 0),
                  fixed(*rates[1] / mib, 0) + " libvterm parser", times(ratio), ">= 2x",
                  yes_no(ratio >= 2.0)});
}

// --- rendering cost of recorded frames --------------------------------------------------

constexpr double kMinCpuMs = 300;

void render_rows(std::vector<Row>& rows, std::vector<std::string>& notes) {
  using Colors = console::Renderer::Colors;
  const std::vector<std::function<bench::Recording()>> recorders = {
      bench::record_vrxapp, bench::record_brivolox, bench::record_loader};
  for (const auto& record : recorders) {
    const bench::Recording rec = record();
    progress("drawing " + rec.program + "'s " + std::to_string(rec.frames.size()) +
             " frames: renderer (16 colours, 24-bit) and ncurses");
    const bench::RenderCost standard = bench::render_ours(rec.frames, Colors::standard, kMinCpuMs);
    const bench::RenderCost truecolor =
        bench::render_ours(rec.frames, Colors::truecolor, kMinCpuMs);
    const bench::RenderCost curses = bench::render_ncurses(rec.frames, kMinCpuMs);
    const std::string name = rec.program + " run, " + std::to_string(rec.frames.size()) + " frames";
    for (const auto& [mode, ours] :
         {std::pair{"16 colours", &standard}, std::pair{"24-bit", &truecolor}}) {
      const double bytes_ratio =
          static_cast<double>(ours->bytes) / static_cast<double>(curses.bytes);
      rows.push_back({name + ": bytes, " + mode, std::to_string(ours->bytes),
                      std::to_string(curses.bytes) + " ncurses", times(bytes_ratio), "< ncurses",
                      yes_no(ours->bytes < curses.bytes)});
      const double cpu_ratio = ours->cpu_ms / curses.cpu_ms;
      rows.push_back({name + ": CPU ms, " + mode, fixed(ours->cpu_ms, 2),
                      fixed(curses.cpu_ms, 2) + " ncurses", times(cpu_ratio), "<= ncurses",
                      yes_no(ours->cpu_ms <= curses.cpu_ms)});
      if (ours->bytes >= curses.bytes) {
        std::string note = rec.program + ", " + mode + ": " + std::to_string(ours->sync_bytes) +
                           " of our " + std::to_string(ours->bytes) +
                           " bytes are the synchronized-output brackets around each frame (16 a"
                           " frame; ncurses writes none); without them " +
                           std::to_string(ours->bytes - ours->sync_bytes);
        if (ours == &truecolor) {
          note += "; its 24-bit colour sequences (38;2;r;g;b) take " +
                  std::to_string(truecolor.bytes - standard.bytes) +
                  " bytes more than our 16-colour run, and ncurses, whose xterm-256color entry"
                  " has no 24-bit colour, writes 16-colour ones";
        }
        notes.push_back(note);
      }
    }
    for (const auto& [who, cost] :
         {std::pair{"renderer, 16 colours", &standard}, std::pair{"renderer, 24-bit", &truecolor},
          std::pair{"ncurses", &curses}}) {
      if (cost->frames_shown_wrong > 0) {
        notes.push_back(rec.program + ": " + who + ": " + std::to_string(cost->frames_shown_wrong) +
                        " frames read back wrong through libvterm");
      }
    }
    if (!rec.as_scripted) {
      notes.push_back(rec.program + "'s scripted run went off its script (exit status " +
                      std::to_string(rec.status) + "): its frames are not the run meant");
    }
  }
}

// --- the built programs -----------------------------------------------------------------

void program_rows(const bench::ProgramFigures& f, std::vector<Row>& rows,
                  std::vector<std::string>& notes) {
  const std::string& p = f.program;
  rows.push_back({p + ": first frame (ms, bytes)",
                  fixed(f.first_frame_ms, 1) + " ms, " + std::to_string(f.first_frame_bytes) + " B",
                  "-", "-", "-", "-"});
  if (f.keys_sent > 0) {
    std::vector<double> l = f.latencies_ms;
    std::sort(l.begin(), l.end());
    const std::string figure = l.empty() ? "-"
                                         : fixed(l[l.size() / 2], 3) + " / " + fixed(l.back(), 3) +
                                               " (" + std::to_string(l.size()) + "/" +
                                               std::to_string(f.keys_sent) + " keys)";
    rows.push_back({p + ": key to screen, median / worst (ms)", figure, "-", "-", "-", "-"});
    if (static_cast<int>(l.size()) < f.keys_sent) {
      notes.push_back(p + ": " + std::to_string(f.keys_sent - static_cast<int>(l.size())) +
                      " keys brought no frame within 1 s");
    }
  }
  rows.push_back({p + ": CPU over " + fixed(f.idle_seconds, 1) + " s waiting for a key (ms)",
                  fixed(f.idle_cpu_ms, 0) + " (scheduler: " + fixed(f.idle_scheduled_ms, 3) + ")",
                  "-", "-", "0", yes_no(f.idle_cpu_ms == 0)});
  rows.push_back({p + ": peak resident memory (KiB)", std::to_string(f.peak_rss_kib), "-", "-",
                  "< 4096", yes_no(f.peak_rss_kib > 0 && f.peak_rss_kib < 4096)});
  for (std::size_t i = 0; i < f.cycles_ms.size(); ++i) {
    const double off = f.cycles_ms[i] - 8925.0;
    rows.push_back({p + ": caption cycle " + std::to_string(i + 1) + " (ms)",
                    fixed(f.cycles_ms[i], 2), "8925", signed_ms(off), "within 2 ms",
                    yes_no(off <= 2.0 && off >= -2.0)});
  }
  if (!f.cycles_ms.empty()) {
    // Drift and a single late frame look alike in one cycle's length; against the schedule
    // set by the first start they differ.
    std::string offsets;
    double at = 0;
    for (std::size_t i = 0; i < f.cycles_ms.size(); ++i) {
      at += f.cycles_ms[i] - 8925.0;
      if (i > 0) offsets += ", ";
      offsets += signed_ms(at);
    }
    notes.push_back(p + ": starts of cycles 2-4 against the first start + n x 8925 ms: " + offsets);
  }
  if (f.idle_cpu_ms == 0 && f.idle_scheduled_ms > 0) {
    notes.push_back(p + ": " + fixed(f.idle_scheduled_ms, 3) +
                    " ms on the CPU in the idle window by the scheduler's count, under one clock"
                    " tick of utime+stime" +
                    (f.cycles_ms.empty() ? "" : " (it draws its fading captions meanwhile)"));
  }
  if (!f.problem.empty()) notes.push_back(p + " in the pseudo-terminal: " + f.problem);
}

// --- the table --------------------------------------------------------------------------

int cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("model name")) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown CPU";
}

void print(const std::vector<Row>& rows, const std::vector<std::string>& notes) {
  const std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M %Z", std::localtime(&now));
  std::printf("Benchmarks: %d cores (%s), %s\n\n", cores(), cpu_model().c_str(), date);

  const Row head{"measure", "ours", "yardstick", "ratio", "goal", "met?"};
  std::size_t w[6] = {};
  const auto widen = [&w](const Row& r) {
    const std::string* cells[] = {&r.measure, &r.ours, &r.yardstick, &r.ratio, &r.goal, &r.met};
    for (int i = 0; i < 6; ++i) w[i] = std::max(w[i], cells[i]->size());
  };
  widen(head);
  for (const Row& r : rows) widen(r);
  const auto line = [&w](const Row& r) {
    std::printf("%-*s | %*s | %-*s | %*s | %-*s | %s\n", static_cast<int>(w[0]), r.measure.c_str(),
                static_cast<int>(w[1]), r.ours.c_str(), static_cast<int>(w[2]), r.yardstick.c_str(),
                static_cast<int>(w[3]), r.ratio.c_str(), static_cast<int>(w[4]), r.goal.c_str(),
                r.met.c_str());
  };
  line(head);
  std::printf("%s\n", std::string(w[0] + w[1] + w[2] + w[3] + w[4] + w[5] + 15, '-').c_str());
  for (const Row& r : rows) line(r);
  if (!notes.empty()) {
    std::printf("\nNotes:\n");
    for (const std::string& n : notes) std::printf("- %s\n", n.c_str());
  }
}

}  // namespace

void board_rows(const bench::BoardFigures& f, std::vector<Row>& rows,
                std::vector<std::string>& notes) {
  const std::string p = f.program + " over telnet, " + std::to_string(f.callers) + " callers";
  rows.push_back({p + ": exact spool directories, sessions left",
                  std::to_string(f.spool_dirs_exact) + ", " + std::to_string(f.sessions_left) +
                      " (" + fixed(f.seconds, 1) + " s)",
                  "-", "-", std::to_string(f.callers) + ", 0",
                  yes_no(f.spool_dirs_exact == f.callers && f.sessions_left == 0)});
  rows.push_back({p + " dropping at random: exact spool directories, sessions left",
                  std::to_string(f.drop_dirs_exact) + ", " + std::to_string(f.drop_sessions_left),
                  "-", "-", std::to_string(f.callers) + ", 0",
                  yes_no(f.drop_dirs_exact == f.callers && f.drop_sessions_left == 0)});
  rows.push_back({p + ": CPU per session, median / worst (ms)",
                  fixed(f.cpu_ms_median, 1) + " / " + fixed(f.cpu_ms_worst, 1), "-", "-", "-",
                  "-"});
  rows.push_back({p + ": peak memory per session, median / worst (KiB)",
                  std::to_string(f.rss_kib_median) + " / " + std::to_string(f.rss_kib_worst), "-",
                  "-", "-", "-"});
  rows.push_back({p + ": bytes sent per session (mean)", fixed(f.wire_bytes_mean, 0), "-", "-",
                  "-", "-"});
  for (std::size_t i = 0; i < f.problems.size() && i < 3; ++i) {
    notes.push_back(p + ": " + f.problems[i]);
  }
}

int main() {
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  std::vector<Row> rows;
  std::vector<std::string> notes;
  ansi_rows(bin, rows, notes);
  render_rows(rows, notes);
  for (const auto& measure : {bench::measure_vrxapp, bench::measure_brivolox}) {
    const bench::ProgramFigures f = measure(bin.string());
    progress(f.program + " measured in a pseudo-terminal");
    program_rows(f, rows, notes);
  }
  for (const char* program : {"brivolox", "vrxapp"}) {
    progress(std::string(program) + ": 50 telnet callers at once, three times (about a minute)");
    board_rows(bench::measure_board(bin.string(), program, 50), rows, notes);
  }
  progress("loader: three caption cycles in a pseudo-terminal (about 30 s)");
  program_rows(bench::measure_loader(bin.string()), rows, notes);
  print(rows, notes);
  return 0;
}
