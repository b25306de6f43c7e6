/*
 * Puts a telnet server under a load of simulated callers and boils the results down to one
 * BoardFigures. Each load takes the same path: a scratch spool, a Server writing to it,
 * board_load::call to play the callers, then sessions_left, and only after that the spool
 * directories or the per-session usage are read. The spool is declared before its server, so it is
 * destroyed after it. Callers are matched to their directories by local port, and the files found
 * there are compared with those of a scripted run.
 */
#include "board_bench.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "board_load.h"
#include "package/worked_example.h"
#include "scratch_dir.h"

namespace bench {
namespace {

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values, not their mean: 1, 2, 3, 4 gives 3.
template <typename T>
T median(std::vector<T> v) {
  if (v.empty()) return T{};
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The index is rounded down: 40 values give index 38, the second largest, while 20 give index 19,
// the largest itself.
double p95(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

// Whether `dir` (empty: none) holds exactly `expected`; a run that leaves only empty files
// leaves no directory at all.
bool exact(const std::filesystem::path& dir, const board_load::Files& expected) {
  // all_of holds for an empty map too, so expecting no files is treated like expecting only empty
  // ones.
  const bool nothing =
      std::all_of(expected.begin(), expected.end(), [](const auto& f) { return f.second.empty(); });
  // This tests for a blank path, meaning no directory was found, not for a directory without
  // entries.
  if (nothing) return dir.empty();
  return !dir.empty() && board_load::files_in(dir) == expected;
}

// The spool directories of dropping callers that hold exactly what a scripted run of the keys
// each sent leaves; their problems into `f`.
int exact_after_drops(const std::vector<board_load::CallerOutcome>& outcomes,
                      const board_load::Program& p, const std::filesystem::path& spool,
                      BoardFigures& f) {
  std::map<std::size_t, board_load::Files> answered;  // by keys sent before the drop
  int n = 0;
  for (const auto& o : outcomes) {
    if (!o.problem.empty()) f.problems.push_back(o.problem);
    if (!answered.count(o.keys_sent)) {
      // Callers that dropped after the same number of keys share one scripted run.
      answered[o.keys_sent] = board_load::expected_files(p, o.keys_sent);
    }
    if (exact(board_load::spool_dir_of(spool, o.local_port), answered[o.keys_sent])) ++n;
  }
  return n;
}

// The per-session figures of an own_inetd server whose sessions have all ended.
void per_session(const board_load::Server& server,
                 const std::vector<board_load::CallerOutcome>& outcomes, BoardFigures& f) {
  std::vector<double> cpu, first;
  std::vector<long> rss, pss;
  for (const rusage& ru : server.usage()) {
    // 1 s and 250000 µs become 1250.0 ms.
    const auto ms = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    cpu.push_back(ms(ru.ru_utime) + ms(ru.ru_stime));
  }
  for (long kib : server.peak_kib()) {
    // Readings of zero or less are left out, so they cannot pull the median down.
    if (kib > 0) rss.push_back(kib);
  }
  for (long kib : server.peak_pss_kib()) {
    if (kib > 0) pss.push_back(kib);
  }
  double bytes = 0;
  for (const auto& o : outcomes) {
    bytes += static_cast<double>(o.wire_bytes);
    // A caller with no first screen time is left out of the percentile, but its bytes still count
    // in the mean.
    if (o.first_screen.count() > 0) first.push_back(static_cast<double>(o.first_screen.count()));
  }
  if (!outcomes.empty()) f.wire_bytes_mean = bytes / static_cast<double>(outcomes.size());
  // max_element on an empty vector returns end(), which must not be dereferenced; without samples
  // the figures keep their zeros.
  if (!cpu.empty()) {
    f.cpu_ms_median = median(cpu);
    f.cpu_ms_worst = *std::max_element(cpu.begin(), cpu.end());
  }
  if (!rss.empty()) {
    f.rss_kib_median = median(rss);
    f.rss_kib_worst = *std::max_element(rss.begin(), rss.end());
  }
  if (!pss.empty()) {
    f.pss_kib_median = median(pss);
    f.pss_kib_worst = *std::max_element(pss.begin(), pss.end());
  }
  f.first_screen_p95_ms = p95(first);
}

}  // namespace

BoardFigures measure_board_drops(const std::string& bin_dir, const std::string& program,
                                 int callers) {
  BoardFigures f;
  f.program = program;
  f.callers = callers;
  const board_load::Program p = program == "vrxapp" ? board_load::vrxapp() : board_load::brivolox();
  board_load::LoadOptions options;
  options.callers = callers;
  options.min_gap = board_load::Millis(30);
  options.max_gap = board_load::Millis(100);
  options.drops = true;
  options.seed = 13;
  vrx_testing::ScratchDir spool("bench_spool");
  board_load::Server server(board_load::Server::Kind::own_inetd, bin_dir + "/" + program,
                            {"--telnet", "--spool", spool.path().string()});
  const auto start = std::chrono::steady_clock::now();
  const auto outcomes = board_load::call(server.port(), p, options);
  f.drop_sessions_left = server.sessions_left(board_load::Millis(60000));
  // The time includes the wait in sessions_left, not just the calls.
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.drop_dirs_exact = exact_after_drops(outcomes, p, spool.path(), f);
  per_session(server, outcomes, f);
  return f;
}

BoardFigures measure_board(const std::string& bin_dir, const std::string& program, int callers) {
  BoardFigures f;
  f.program = program;
  f.callers = callers;
  const board_load::Program p = program == "vrxapp" ? board_load::vrxapp() : board_load::brivolox();
  // Nobody drops in the first load, so one full-script result serves for all its callers.
  const board_load::Files expected = board_load::expected_files(p, p.keys.size());
  board_load::LoadOptions options;
  options.callers = callers;
  options.min_gap = board_load::Millis(30);  // a quick typist: 10 to 33 keys a second
  options.max_gap = board_load::Millis(100);
  const std::string path = bin_dir + "/" + program;

  {
    vrx_testing::ScratchDir spool("bench_spool");
    board_load::Server server(board_load::Server::Kind::socket_activate, path,
                              {"--telnet", "--spool", spool.path().string()});
    if (!server.ready()) {
      f.problems.push_back("systemd-socket-activate did not start");
      // The two later loads are skipped as well, leaving their figures at zero.
      return f;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto outcomes = board_load::call(server.port(), p, options);
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.sessions_left = server.sessions_left(board_load::Millis(30000));
    for (const auto& o : outcomes) {
      if (!o.problem.empty()) f.problems.push_back(o.problem);
      const auto dir = board_load::spool_dir_of(spool.path(), o.local_port);
      // Unlike in exact(), a missing directory never counts here, whatever was expected.
      if (!dir.empty() && board_load::files_in(dir) == expected) ++f.spool_dirs_exact;
    }
  }

  {
    vrx_testing::ScratchDir spool("bench_spool");
    board_load::Server server(board_load::Server::Kind::socket_activate, path,
                              {"--telnet", "--spool", spool.path().string()});
    // The copy keeps the number of callers and the typing pace.
    board_load::LoadOptions drops = options;
    drops.drops = true;
    drops.seed = 11;
    const auto outcomes = board_load::call(server.port(), p, drops);
    f.drop_sessions_left = server.sessions_left(board_load::Millis(30000));
    f.drop_dirs_exact = exact_after_drops(outcomes, p, spool.path(), f);
  }

  vrx_testing::ScratchDir spool("bench_spool");
  board_load::Server server(board_load::Server::Kind::own_inetd, path,
                            {"--telnet", "--spool", spool.path().string()});
  const auto outcomes = board_load::call(server.port(), p, options);
  // The count is not kept; the call stands here because per_session needs sessions that have
  // ended.
  server.sessions_left(board_load::Millis(30000));
  per_session(server, outcomes, f);
  return f;
}

}  // namespace bench
