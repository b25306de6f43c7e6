// `make bench`: every measure side by side in one table, "measure | ours | peer | ratio | goal
// | met? | like for like?", with the machine, its load and the date on top. Progress goes to
// standard error, the table to standard output.
#include <sched.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "board_bench.h"
#include "dos/dos_file.h"
#include "frames.h"
#include "posix/terminfo.h"
#include "program_bench.h"
#include "render_cost.h"
#include "tests/scratch_dir.h"

namespace {

// One line of the table. `peer` names what the yardstick ran and how; `like` says whether
// the two sides did the same work, and where not, how they differ. Rows are appended in the
// order they are printed.
struct Row {
  // All columns are ready-made text, so units, rounding and verdicts are settled where a row is
  // built. An empty string and "-" print alike, as a dash. The members are filled by position in
  // brace lists, so their order must stay that of the table's columns.
  std::string measure, ours, peer, ratio, goal, met, like;
};

// Handles plain figures for the table; snprintf cuts anything past 63 characters instead of
// overrunning the buffer.
std::string fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}
// The plus flag keeps late and early apart: 1.5 becomes "+1.50 ms" and -1.5 becomes "-1.50 ms".
std::string signed_ms(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%+.2f ms", v);
  return buffer;
}
std::string times(double ratio) { return fixed(ratio, 2) + "x"; }
// A missed goal is in capitals so that it stands out in a long column of lower-case answers.
std::string yes_no(bool met) { return met ? "yes" : "NO"; }

void progress(const std::string& what) { std::fprintf(stderr, "bench: %s\n", what.c_str()); }

// --- the ANSI driver, from bench_ansi ---------------------------------------------------

// Median bytes per second of bench_ansi's benchmarks named `names`, over three repetitions.
std::vector<std::optional<double>> ansi_rates(const std::filesystem::path& bin,
                                              const std::vector<std::string>& names) {
  // The names become the alternatives of one regular expression, for example
  // "synthetic/runs|synthetic/libvterm-parser", so one run of bench_ansi times them all. They go
  // in unescaped and inside single quotes, so a name must not hold a quote or a character special
  // to a regular expression.
  std::string filter;
  for (const std::string& n : names) {
    if (!filter.empty()) filter += '|';
    filter += n;
  }
  std::string command = "'";
  command += (bin / "bench_ansi").string();
  // With aggregates only, the three repetitions of a benchmark arrive as summary rows (mean,
  // median and so on), and the "_median" row is the one picked out below.
  command += "' --benchmark_format=csv --benchmark_repetitions=3 --benchmark_min_time=0.2";
  command += " --benchmark_report_aggregates_only=true --benchmark_filter='^(";
  command += filter;
  command += ")$' 2>/dev/null";
  // Same size and order as `names`, because the caller finds its results by position. A benchmark
  // that gave no figure stays empty here and does not shift the others.
  std::vector<std::optional<double>> rates(names.size());
  FILE* pipe = popen(command.c_str(), "r");
  // Without a pipe the caller gets a full-length list of empty rates, so its indexing still holds.
  if (pipe == nullptr) return rates;
  std::string text;
  char buffer[4096];
  // The output is read to its end before pclose, so bench_ansi is not cut off while still writing.
  // The exit status is not looked at: a failed run shows as missing rows.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  // CSV: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    // Index 5, the byte rate, must exist before it is read; shorter lines are passed over. The
    // heading line is long enough to get through, but its first cell matches no benchmark, so its
    // text does not reach stod.
    if (cells.size() < 6) continue;
    std::string name = cells[0];
    // The CSV puts benchmark names in quotes, which would defeat the comparison with the bare
    // names below.
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
      // A rate cell can be empty, and stod throws on empty text, hence the second test.
      if (name == names[i] + "_median" && !cells[5].empty()) rates[i] = std::stod(cells[5]);
    }
  }
  return rates;
}

// Instructions of one 1 MiB pass of each (stream, subject) under callgrind, all run at once
// (the counts do not depend on the machine's load); nothing where valgrind is missing.
std::map<std::pair<std::string, std::string>, double> ansi_instructions(
    const std::filesystem::path& bin, const std::vector<std::string>& streams,
    const std::vector<std::string>& subjects) {
  const vrx_testing::ScratchDir dir("vrx-callgrind");
  // One shell script starts all the runs as background jobs, and a single std::system call waits
  // for the lot.
  std::string script;
  std::vector<std::tuple<std::string, std::string, std::filesystem::path>> runs;
  for (const std::string& stream : streams) {
    for (const std::string& who : subjects) {
      // A separate output file for each pair keeps the runs, which go on at the same time, from
      // writing over one another.
      const auto out = dir.path() / (stream + "." + who);
      runs.emplace_back(stream, who, out);
      // Collection starts switched off and nothing on this command line switches it on, so
      // bench_ansi has to do that itself around the pass to be counted. Start-up and preparation
      // then stay out of the figure.
      script += "valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file='" +
                out.string() + "' '" + (bin / "bench_ansi").string() + "' --count " + stream + " " +
                who + " >/dev/null 2>&1 &\n";
    }
  }
  script += "wait\n";
  std::map<std::pair<std::string, std::string>, double> counts;
  // A bare `wait` exits with 0 whatever became of the jobs, so this test catches a shell that
  // could not run. A failed valgrind run shows up below instead, as a file without a totals line,
  // and its pair is left out of the map.
  if (std::system(script.c_str()) != 0) return counts;
  for (const auto& [stream, who, out] : runs) {
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
      // The prefix is 8 characters long, so substr(8) starts at the number: "totals: 1234" gives
      // 1234.
      if (line.starts_with("totals: ")) counts[{stream, who}] = std::stod(line.substr(8));
    }
  }
  return counts;
}

// Takes both measurements for all streams first, then builds up to three rows a stream by joining
// them. A row is left out when one of the figures it needs is missing, so a machine without
// valgrind still gets the wall-time rows.
void ansi_rows(const std::filesystem::path& bin, std::vector<Row>& rows,
               std::vector<std::string>& notes) {
  // The streams, as bench_ansi names them, and what each is.
  const std::vector<std::pair<std::string, std::string>> streams = {
      {"synthetic", "synthetic art (ours)"},
      {"screen-files", "our screen files reshuffled"},
      {"plain-lines", "plain art lines"},
  };
  // These words are passed to bench_ansi as arguments and serve again as map keys, so a change
  // here must match what that program accepts.
  std::vector<std::string> stream_names,
      subjects = {"runs", "bytes", "libvterm-parser", "libvterm-screen"};
  for (const auto& s : streams) stream_names.push_back(s.first);
  progress("ANSI driver: instruction counts under callgrind (" +
           std::to_string(stream_names.size() * subjects.size()) + " runs at once)");
  const auto ir = ansi_instructions(bin, stream_names, subjects);
  progress("ANSI driver against libvterm: wall time (bench_ansi, 3 repetitions)");
  // Three names a stream, in a fixed order. The loop below relies on this layout: stream i has its
  // rates at 3i, 3i+1 and 3i+2. The "bytes" subject is counted but not timed.
  std::vector<std::string> timed;
  for (const auto& s : stream_names) {
    for (const char* who : {"runs", "libvterm-parser", "libvterm-screen"})
      timed.push_back(s + "/" + who);
  }
  const auto rates = ansi_rates(bin, timed);
  // This note covers the case of no counts whatever; when just some runs failed, the rows that
  // needed them are missing without a note.
  if (ir.empty()) notes.push_back("ANSI driver: no instruction counts (valgrind missing?)");
  // Looks a count up without adding to the map, so a failed run comes back as empty and not as a
  // count of 0, which would spoil the ratios.
  const auto count = [&](const std::string& s, const std::string& who) -> std::optional<double> {
    const auto it = ir.find({s, who});
    if (it == ir.end()) return std::nullopt;
    return it->second;
  };
  // Serves two conversions. A count covers a 1 MiB pass, so dividing gives instructions a byte:
  // 10485760 instructions are 10.0 a byte. A rate in bytes a second divided by it gives MiB/s.
  const double mib = 1024.0 * 1024.0;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const auto& [s, what] = streams[i];
    const auto runs = count(s, "runs"), parser = count(s, "libvterm-parser"),
               screen = count(s, "libvterm-screen"), bytes = count(s, "bytes");
    const std::string like =
        "like for like against the screen layer, which also keeps cells; the parser only"
        " calls back";
    if (runs && parser && screen) {
      // The ratio and the goal are taken against the screen layer, with the parser shown beside
      // it. At 10.0 instructions a byte against 50.0 the ratio is 0.20x, which meets the quarter
      // asked for.
      rows.push_back(
          {"ANSI driver, " + what + ": instructions a byte", fixed(*runs / mib, 1),
           "libvterm parser " + fixed(*parser / mib, 1) + "; screen " + fixed(*screen / mib, 1),
           times(*runs / *screen), "<= 0.25x screen", yes_no(*runs <= 0.25 * *screen), like});
    }
    // The offsets follow the order in which `timed` was filled; adding a subject there means
    // changing the factor 3 and the offsets here.
    const auto &r_runs = rates[3 * i], &r_parser = rates[3 * i + 1], &r_screen = rates[3 * i + 2];
    if (r_runs && r_parser && r_screen) {
      // Here a ratio above 1 is in our favour, the reverse of the instruction rows. There is no
      // goal, because wall time moves with the load of the machine.
      rows.push_back(
          {"ANSI driver, " + what + ": MiB/s (wall, loaded machine)", fixed(*r_runs / mib, 0),
           "libvterm parser " + fixed(*r_parser / mib, 0) + "; screen " + fixed(*r_screen / mib, 0),
           times(*r_runs / *r_screen), "-", "-", like});
    }
    if (runs && bytes) {
      // The division is turned round, bytes over runs, so that the gain reads directly: 30 million
      // instructions against 10 million shows as "3.00x fewer instructions".
      rows.push_back({"ANSI driver, " + what + ": glyph runs against the byte machine alone",
                      fixed(*bytes / *runs, 2) + "x fewer instructions", "-", "", "-", "-",
                      "like for like: the same driver and stream"});
    }
  }
}

// --- instructions a typed key, from bench_keys -------------------------------------------

// Instructions of each program's run with `few` and with `many` typed keys under callgrind,
// all four at once; the difference over the extra keys is one more key's cost.
void key_rows(const std::filesystem::path& bin, std::vector<Row>& rows,
              std::vector<std::string>& notes) {
  // Two key counts are needed because callgrind counts the whole process here. What both runs
  // share, such as start-up, the first page and the exit, cancels when one total is taken from the
  // other.
  constexpr int few = 200, many = 600;
  const vrx_testing::ScratchDir dir("vrx-callgrind");
  const std::vector<std::string> programs = {"vrxapp", "brivolox"};
  std::string script;
  for (const std::string& p : programs) {
    for (const int keys : {few, many}) {
      // The output name is the program and the key count, such as "vrxapp.200"; `total` below
      // builds the same name to find the file again.
      script += "valgrind --tool=callgrind --callgrind-out-file='" +
                (dir.path() / (p + "." + std::to_string(keys))).string() + "' '" +
                (bin / "bench_keys").string() + "' " + p + " " + std::to_string(keys) +
                " >/dev/null 2>&1 &\n";
    }
  }
  script += "wait\n";
  progress("instructions a typed key under callgrind (4 runs at once)");
  // No rows can be made without the runs, so one note stands for both programs and the function
  // ends here.
  if (std::system(script.c_str()) != 0) {
    notes.push_back("instructions a typed key: callgrind did not run (valgrind missing?)");
    return;
  }
  // Returns the first totals line's figure, or nothing when the file is missing or holds no such
  // line, which is how a failed run is told apart from a count.
  const auto total = [&](const std::string& p, int keys) -> std::optional<double> {
    std::ifstream in(dir.path() / (p + "." + std::to_string(keys)));
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("totals: ")) return std::stod(line.substr(8));
    }
    return std::nullopt;
  };
  for (const std::string& p : programs) {
    const auto a = total(p, few), b = total(p, many);
    // Both totals are needed for a difference. Going on to the next program keeps one failure from
    // costing the other its row.
    if (!a || !b) {
      notes.push_back(p + ": no instruction count for typed keys");
      continue;
    }
    // With 200 and 600 keys the divisor is 400: totals of 5000000 and 7000000 give 5000
    // instructions a key, within the goal of 10000.
    const double per_key = (*b - *a) / (many - few);
    rows.push_back({p + ": instructions a typed key at the margin (callgrind, " +
                        std::to_string(many - few) + " keys beyond " + std::to_string(few) + ")",
                    fixed(per_key, 0), "-", "", "<= 10000", yes_no(per_key <= 10000),
                    "no peer: in-process, a letter then Backspace in the first " +
                        std::string(p == "vrxapp" ? "field of a form page" : "answer box") +
                        ", each page drawn by the renderer"});
  }
}

// Instructions a key costs through the real terminal host: each program in a pseudo-terminal
// under callgrind, the count of N keys over N.
void host_key_rows(const std::filesystem::path& bin, std::vector<Row>& rows,
                   std::vector<std::string>& notes) {
  // Passed to the measurement and used again as the divisor, so the two must stay the same number.
  // At the goal of 3000 the 200 keys may cost 600000 instructions together.
  constexpr int n = 200;
  struct What {
    bench::HostKeys keys;
    const char* name;
    // Upper limit in instructions a key. The goal column and the verdict are both made from it, so
    // the two cannot drift apart.
    double goal;
  };
  // The kind of keys picks the program and page that are driven, and the text beside it is just
  // the label, so the two have to be changed together.
  const What whats[] = {{bench::HostKeys::form, "vrxapp: a typed key in a form page's field", 3000},
                        {bench::HostKeys::inputs, "brivolox: a typed key in an answer box", 3000},
                        {bench::HostKeys::list, "brivolox: a list move (Down, Up)", 8000}};
  for (const What& w : whats) {
    progress(std::string("instructions through the terminal host under callgrind: ") + w.name);
    // An empty result turns into a note and the loop goes on, so the remaining cases still get
    // their rows.
    const auto count = bench::host_instructions(bin.string(), w.keys, n);
    if (!count) {
      notes.push_back(std::string(w.name) + ": no instruction count (valgrind missing?)");
      continue;
    }
    const double per_key = *count / n;
    rows.push_back({std::string(w.name) + ": instructions through the terminal host (callgrind, " +
                        std::to_string(n) + " keys in a pty)",
                    fixed(per_key, 0), "-", "", "<= " + fixed(w.goal, 0), yes_no(per_key <= w.goal),
                    "no peer: the whole program, key decoding, page, renderer and writes"});
  }
}

// --- the interpreter's output, from bench_spawn --------------------------------------------

// Read calls bench_spawn makes (strace -c, the process alone) running `script`.
std::optional<double> read_calls(const std::filesystem::path& bin, const std::filesystem::path& dir,
                                 const std::string& script) {
  // The script to be run is written out as a program of its own, in the place where bench_spawn
  // expects an interpreter's path.
  const auto program = dir / "interpreter";
  const auto summary = dir / "strace.txt";
  // The stream is a temporary, closed at the end of this statement. That matters: the script must
  // be fully written, and no longer open for writing, before it is started.
  std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
  // A newly created file is not executable; this sets the owner's read, write and execute bits.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  // Without -f strace leaves child processes out, so the reads made by the script itself are not
  // counted. With -o the summary goes to a file, apart from the program's own output.
  const std::string command = "strace -c -o '" + summary.string() + "' '" +
                              (bin / "bench_spawn").string() + "' '" + program.string() +
                              "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream in(summary);
  // The errors column is blank for a call that had none, so a line has five or six cells. The call
  // count is therefore taken from the front, at index 3, and the name from the back. The exact
  // match on "read" keeps calls such as pread64 out.
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> cells;
    for (std::string cell; fields >> cell;) cells.push_back(cell);
    // % time, seconds, usecs/call, calls, [errors,] syscall
    if (cells.size() >= 5 && cells.back() == "read") return std::stod(cells[3]);
  }
  return std::nullopt;
}

void interpreter_rows(const std::filesystem::path& bin, std::vector<Row>& rows,
                      std::vector<std::string>& notes) {
  progress("the interpreter's output: read calls for 100 and 200 MiB (strace -c)");
  const vrx_testing::ScratchDir dir("vrx-spawn");
  // Has the script put out exactly this many MiB of zeros: 100 becomes "head -c 104857600". With
  // exec, head takes the shell's place instead of running beside it.
  const auto flood = [&](int mib) {
    return read_calls(bin, dir.path(),
                      "exec head -c " + std::to_string(mib * 1048576L) + " /dev/zero");
  };
  // The second 100 MiB's reads: those of the start and the end of a run set apart.
  const auto less = flood(100), more = flood(200);
  // Both runs are needed for the difference, so one failure leaves the row out and a note in its
  // place.
  if (!less || !more) {
    notes.push_back("interpreter output: no read counts (strace missing?)");
    return;
  }
  // A MiB holds 16 pieces of 64 KiB, so the extra 100 MiB are 1600 pieces. If 100 MiB took 1610
  // reads and 200 MiB took 3214, the result is 1604 / 1600 = 1.0025, inside the goal of 1.01.
  const double per_piece = (*more - *less) / (100 * 16);
  rows.push_back({"interpreter output: read calls a 64 KiB at the margin (strace -c)",
                  fixed(per_piece, 3), "-", "", "<= 1.01", yes_no(per_piece <= 1.01),
                  "no peer: 200 MiB of output against 100 MiB, the process alone; 1 when"
                  " every read fills its 64 KiB, a little more where the reader catches up"
                  " with the writer"});
}

// --- what durability costs: an answer line synced, the record synced and renamed --------

// The file system's name for `dir` (statfs), as far as the common ones go.
std::string file_system_of(const std::filesystem::path& dir) {
  // The word struct is needed because the function has the same name as the type.
  struct statfs fs {};
  if (::statfs(dir.c_str(), &fs) != 0) return "unknown file system";
  // The type of f_type differs between architectures; the cast gives the case labels and the %lx
  // below one unsigned type to work with.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:
      return "ext4";
    case 0x01021994:
      return "tmpfs";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    case 0x794C7630:
      return "overlayfs";
    case 0x2FC12FC1:
      return "zfs";
    default:
      break;
  }
  char hex[32];
  // An unlisted file system is shown by its number, so the reader can still look it up and tell
  // two machines apart.
  std::snprintf(hex, sizeof hex, "file system 0x%lx", static_cast<unsigned long>(fs.f_type));
  return hex;
}

// Median microseconds of `n` runs of `once`.
double median_us(int n, const std::function<void(int)>& once) {
  // Every run is timed by itself and kept, so a few slow ones do not move the result as they would
  // a mean. `n` must be at least 1, since the middle element is read without a check.
  std::vector<double> us;
  for (int i = 0; i < n; ++i) {
    // The steady clock does not jump when the system time is set, so no run can come out negative
    // or far too long.
    const auto start = std::chrono::steady_clock::now();
    once(i);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(us.begin(), us.end());
  // For an even count this is the upper of the two middle values: of 200 sorted times, the one at
  // index 100.
  return us[us.size() / 2];
}

// Where the programs write: in a directory made in the current one (the disk a user runs
// them from), not the temporary directory, which is often a tmpfs where a sync is free.
void sync_rows(std::vector<Row>& rows, std::vector<std::string>& notes) {
  progress("durability: answer lines and records, with and without their syncs");
  // mkdtemp replaces the six X's in place with a unique ending, so the pattern has to be a
  // writable string, and afterwards it holds the directory's real name.
  std::string pattern = (std::filesystem::current_path() / "bench-sync-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    notes.push_back("durability: no directory could be made here");
    return;
  }
  const std::filesystem::path dir = pattern;
  const std::string where = file_system_of(dir);
  constexpr int kAnswers = 200, kRecords = 50;
  const std::string line = "Handle: Night Owl\n";
  // A write that throws, on a full disk for example, ends up as a note. Rows added before it stay,
  // and the directory is still removed below.
  try {
    using console::dos::DosFile;
    // Two files, so that the plain and the synced appends each extend one of their own. Both
    // objects end with the try block, before the directory is removed.
    DosFile plain = DosFile::open_for_writing((dir / "plain.txt").string());
    DosFile synced = DosFile::open_for_writing((dir / "synced.txt").string());
    const double written = median_us(kAnswers, [&](int) { plain.write_text(line); });
    // Write and sync are timed as one step, because that is the wait an answer costs; the plain
    // figure beside it shows how much of this is the sync.
    const double with_sync = median_us(kAnswers, [&](int) {
      synced.write_text(line);
      synced.sync_data();
    });
    // The floor of 0.001 us under the divisor keeps a time too short to measure from causing a
    // division by zero.
    rows.push_back({"BRIVOLOX.TXT: an answer line written and fdatasynced, median (us)",
                    fixed(with_sync, 1), "written alone " + fixed(written, 1),
                    times(with_sync / std::max(written, 0.001)), "-", "-",
                    "like for like: the same line appended " + std::to_string(kAnswers) +
                        " times to a file on " + where + " (the current directory's disk)"});
    const std::string record(2000, 'r');
    // All runs, of both kinds, write to the same path, so apart from the very first each one
    // replaces an existing record. The two kinds differ in the durability argument alone.
    const auto whole = [&](DosFile::Durability d) {
      return median_us(kRecords, [&](int) {
        DosFile::write_whole_file((dir / "vrxansi.app").string(), record, d);
      });
    };
    const double scratch = whole(DosFile::Durability::scratch);
    const double durable = whole(DosFile::Durability::synced);
    rows.push_back(
        {"record: 2000 bytes to a new file, fsynced, renamed, directory fsynced, "
         "median (us)",
         fixed(durable, 1), "without the syncs " + fixed(scratch, 1),
         times(durable / std::max(scratch, 0.001)), "-", "-",
         "like for like: the same record replaced " + std::to_string(kRecords) + " times on " +
             where});
  } catch (const std::exception& e) {
    notes.push_back(std::string("durability: ") + e.what());
  }
  // The overload with an error code does not throw, so a directory that cannot be removed does not
  // cost the report its rows.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// --- rendering cost of recorded frames --------------------------------------------------

constexpr double kMinCpuMs = 300;

// Each colour mode drawn for one terminfo entry: ours with that entry's abilities (as the
// terminal host reads them from TERM), ncurses set up on the same entry.
// `repeat` off: the entry's REP left unused, as the terminal host leaves it under an xterm
// name outside xterm itself (ncurses still uses it).
struct RenderMode {
  // Appears in the row labels and notes, so it has to tell the modes apart for the reader.
  const char* name;
  console::vt::Renderer::Colors colors;
  // The same entry goes to both sides, which is what makes their byte counts comparable.
  const char* term;
  bool repeat = true;
};
// The first two modes differ in REP alone, so the gap between their rows is what that ability
// saves us. The table shows the modes in this order.
constexpr RenderMode kRenderModes[] = {
    {"16 colours", console::vt::Renderer::Colors::standard, "xterm-256color"},
    {"16 colours, no REP", console::vt::Renderer::Colors::standard, "xterm-256color", false},
    {"24-bit", console::vt::Renderer::Colors::truecolor, "xterm-direct"},
    {"16 colours, tmux", console::vt::Renderer::Colors::standard, "tmux-256color"},
};

// Records each program's run once and draws that one recording in every mode by both sides, so
// differences between rows come from the drawing and not from a different run.
void render_rows(std::vector<Row>& rows, std::vector<std::string>& notes) {
  const std::vector<std::function<bench::Recording()>> recorders = {
      bench::record_vrxapp, bench::record_brivolox, bench::record_loader};
  for (const auto& record : recorders) {
    const bench::Recording rec = record();
    const std::string name = rec.program + " run, " + std::to_string(rec.frames.size()) + " frames";
    for (const RenderMode& mode : kRenderModes) {
      progress("drawing " + rec.program + "'s " + std::to_string(rec.frames.size()) + " frames, " +
               mode.name + " on " + mode.term + ": renderer and ncurses");
      // The renderer's abilities come from the entry itself, so ours gains no ability that the
      // entry does not give to ncurses as well.
      console::vt::TerminalAbilities abilities = console::posix::terminal_abilities(mode.term);
      // The mode can take REP away but not add it: an entry without it stays without it, whatever
      // the mode says.
      abilities.repeat = abilities.repeat && mode.repeat;
      bench::RenderCost ours, curses;
      // If one side throws, its partner's figures have nothing to stand beside. The mode then gets
      // a note and no rows, and the next mode goes on.
      try {
        ours = bench::render_ours(rec.frames, mode.colors, abilities, kMinCpuMs);
        curses = bench::render_ncurses(rec.frames, mode.term, mode.colors, kMinCpuMs);
      } catch (const std::exception& e) {
        notes.push_back(rec.program + ", " + mode.name + ": " + e.what());
        continue;
      }
      const std::string peer = std::string("ncurses on ") + mode.term;
      // The text is built from the abilities in effect, so the row states whether colour erase and
      // REP were in play instead of taking them for granted.
      const std::string like =
          mode.repeat
              ? std::string("like for like: same frames, same entry (") +
                    (abilities.erase_in_colour ? "bce" : "no bce") +
                    (abilities.repeat ? ", rep" : ", no rep") + ")"
              : std::string("near: same frames and entry, ours without its rep, ncurses with it");
      // Both counts are whole numbers, and dividing them as such would cut 0.58 down to 0.
      const double bytes_ratio =
          static_cast<double>(ours.bytes) / static_cast<double>(curses.bytes);
      rows.push_back({name + ": bytes, " + mode.name, std::to_string(ours.bytes),
                      std::to_string(curses.bytes) + " " + peer, times(bytes_ratio), "<= 0.60x",
                      yes_no(bytes_ratio <= 0.6), like});
      const double cpu_ratio = ours.cpu_ms / curses.cpu_ms;
      rows.push_back({name + ": CPU ms, " + mode.name, fixed(ours.cpu_ms, 2),
                      fixed(curses.cpu_ms, 2) + " " + peer, times(cpu_ratio), "<= ncurses",
                      yes_no(ours.cpu_ms <= curses.cpu_ms), like});
      // The pairs hold pointers to the two results, so one loop checks both sides under their own
      // names. Few bytes mean little if the screen came out wrong, hence a note for either side.
      for (const auto& [who, cost] :
           {std::pair{"renderer", &ours}, std::pair{"ncurses", &curses}}) {
        if (cost->frames_shown_wrong > 0) {
          notes.push_back(rec.program + ", " + mode.name + ": " + who + ": " +
                          std::to_string(cost->frames_shown_wrong) +
                          " frames read back wrong through libvterm");
        }
      }
      // Added when the byte goal is missed, to show how much of the excess could be the brackets.
      // With 700 bytes against 1000 the ratio is 0.70x, and the note gives the brackets' part of
      // the 700.
      if (ours.sync_bytes > 0 && bytes_ratio > 0.6) {
        notes.push_back(rec.program + ", " + mode.name + ": " + std::to_string(ours.sync_bytes) +
                        " of our bytes are synchronized-output brackets (ncurses writes none)");
      }
    }
    // Checked once a recording, after its modes: the rows are still printed, but the reader is
    // told that they describe another run than intended.
    if (!rec.as_scripted) {
      notes.push_back(rec.program + "'s scripted run went off its script (exit status " +
                      std::to_string(rec.status) + "): its frames are not the run meant");
    }
  }
}

// --- the programs in a pseudo-terminal, beside dialog and whiptail ------------------------

std::string ms3(double v) { return v < 0 ? "-" : fixed(v, 3); }
// A negative figure stands for "not measured" throughout these helpers and is printed as a dash,
// so a failed run cannot pass for a very fast one.
std::string latency(const bench::Latencies& l) {
  return ms3(l.median()) + " / " + ms3(l.p90()) + " / " + ms3(l.worst());
}
// Returns -1 when no keys were typed, the same mark for a missing figure that `compare` and the
// goal checks test for.
double per(std::uint64_t n, int keys) {
  return keys > 0 ? static_cast<double>(n) / static_cast<double>(keys) : -1;
}

// Our program's figure, both peers' beside it, and the ratio to the better peer.
struct Compared {
  // `ratio` stays empty when there is nothing to divide by, and `met` stays false unless both
  // sides have a figure.
  std::string ours, peers, ratio;
  bool met = false;
};
// `figure` gives the number to compare, where smaller is better and a negative one means missing;
// `shown` gives the text for the cell. The two are separate because a cell often holds more than
// the compared number. The callers below leave `goal_factor` at 1, which asks us to be no worse
// than the better peer.
Compared compare(const bench::ProgramFigures& ours, const std::vector<bench::ProgramFigures>& peers,
                 const std::function<double(const bench::ProgramFigures&)>& figure,
                 const std::function<std::string(const bench::ProgramFigures&)>& shown,
                 double goal_factor = 1.0) {
  Compared c;
  c.ours = shown(ours);
  double best = -1;
  for (const bench::ProgramFigures& p : peers) {
    if (!c.peers.empty()) c.peers += "; ";
    // The name is cut at its first space to keep the cell short; a name without a space is kept
    // whole, since find then returns npos.
    c.peers += p.program.substr(0, p.program.find(' ')) + " " + shown(p);
    const double v = figure(p);
    // The first usable figure replaces the starting -1, later ones do so when smaller. A peer that
    // could not be measured is skipped and does not win with its negative number.
    if (v >= 0 && (best < 0 || v < best)) best = v;
  }
  const double mine = figure(ours);
  // A best figure of 0 gives no ratio but can still be matched. With 0 ms of idle CPU on both
  // sides the ratio stays empty, while `met` is true because 0 <= 0.
  if (best > 0 && mine >= 0) c.ratio = times(mine / best);
  c.met = best >= 0 && mine >= 0 && mine <= best * goal_factor;
  return c;
}

// Builds the rows of one of our programs against the peers. Most blocks pair a figure with the
// text to show and leave the joining to `compare`; the verdict comes from that result, from a
// fixed limit, or from both.
void program_rows(const bench::ProgramFigures& f, const std::vector<bench::ProgramFigures>& peers,
                  std::vector<Row>& rows, std::vector<std::string>& notes) {
  const std::string& p = f.program;
  const std::string keys = p == "vrxapp"
                               ? "a letter, then Backspace, in the first field of a form page"
                               : "a letter, then Backspace, in the first answer box";
  const std::string same =
      "like for like: same harness and run, peers' input box typed the"
      " same way";
  // The verdict is passed apart from `c`, because several rows are held to a fixed limit instead
  // of, or as well as, the peers.
  const auto add = [&](const std::string& measure, const Compared& c, const std::string& goal,
                       bool met, const std::string& like) {
    rows.push_back({p + ": " + measure, c.ours, c.peers, c.ratio, goal, yes_no(met), like});
  };
  {
    const auto median = [](const auto& x) { return x.spaced.median(); };
    // The text adds the lowest and highest round median to the three latencies, so the reader can
    // see how far the rounds disagree. The early return for no rounds matters, as the end iterator
    // would be read otherwise.
    const Compared c = compare(f, peers, median, [](const auto& x) {
      const auto& b = x.spaced.batch_medians;
      if (b.empty()) return latency(x.spaced);
      const auto [low, high] = std::minmax_element(b.begin(), b.end());
      return latency(x.spaced) + " (round medians " + ms3(*low) + "-" + ms3(*high) + ")";
    });
    // `compare` returns text and not which peer was best, so the peer is looked up again here, for
    // its spread.
    const bench::ProgramFigures* best = nullptr;
    for (const bench::ProgramFigures& peer : peers) {
      if (median(peer) >= 0 && (best == nullptr || median(peer) < median(*best))) best = &peer;
    }
    // A miss no larger than the wider of the two spreads is not called a loss. At 0.120 ms against
    // 0.110 with a spread of 0.015, the gap of 0.010 reads "within noise". A goal that was met
    // stays "yes" in this row.
    const bool noise =
        !c.met && best != nullptr && median(f) >= 0 &&
        std::abs(median(f) - median(*best)) <= std::max(f.spaced.spread(), best->spaced.spread());
    rows.push_back({p + ": key to screen, keys 30 ms apart, median / p90 / worst (ms)", c.ours,
                    c.peers, c.ratio, "<= peers", noise ? "within noise" : yes_no(c.met),
                    same + " (" + keys + "), in " + std::to_string(f.spaced.batch_medians.size()) +
                        " interleaved rounds with the peers"});
  }
  {
    // Built as in the block above, but from the back-to-back keys.
    const auto median = [](const auto& x) { return x.back_to_back.median(); };
    const Compared c = compare(f, peers, median, [](const auto& x) {
      const auto& b = x.back_to_back.batch_medians;
      if (b.empty()) return latency(x.back_to_back);
      const auto [low, high] = std::minmax_element(b.begin(), b.end());
      return latency(x.back_to_back) + " (round medians " + ms3(*low) + "-" + ms3(*high) + ")";
    });
    // Against the better peer: a difference the batches' medians spread wider than is noise.
    const bench::ProgramFigures* best = nullptr;
    for (const bench::ProgramFigures& peer : peers) {
      if (median(peer) >= 0 && (best == nullptr || median(peer) < median(*best))) best = &peer;
    }
    // Here the test also applies when the goal was met, so a lead smaller than the spread is
    // reported as noise too. With no measured peer, `best` is null and the plain verdict stands.
    const bool noise = best != nullptr && median(f) >= 0 &&
                       std::abs(median(f) - median(*best)) <=
                           std::max(f.back_to_back.spread(), best->back_to_back.spread());
    rows.push_back({p + ": key to screen, back to back, median / p90 / worst (ms)", c.ours, c.peers,
                    c.ratio, "<= peers", noise ? "within noise" : yes_no(c.met),
                    same + "; the next key as soon as output comes: no wake-up from sleep; " +
                        std::to_string(f.back_to_back.batch_medians.size()) +
                        " interleaved rounds, within noise where their medians spread wider"
                        " than the difference"});
  }
  {
    const auto calls = [](const auto& x) { return per(x.typing.total, x.typing_keys); };
    // When the strace run reported a problem, the cell shows a dash in place of a count that may
    // be partial.
    const Compared c = compare(f, peers, calls, [&](const auto& x) {
      return x.typing.problem.empty() ? fixed(calls(x), 2) : std::string("-");
    });
    // The limit is absolute and the peers are there for comparison. The 0.05 above 3 leaves room
    // for a few calls outside the typing: over 200 keys, 608 calls are 3.04 and pass, 620 are 3.10
    // and do not. The lower bound turns away the -1 of a run without keys.
    add("system calls a typed key (strace -c -f, " + std::to_string(f.typing_keys) + " keys)", c,
        "3", calls(f) >= 0 && calls(f) <= 3.05, same + ", 30 ms apart");
    notes.push_back(p + ": system calls a typed key: " + f.typing.per(f.typing_keys));
  }
  {
    const Compared c = compare(
        f, peers, [](const auto& x) { return x.idle_cpu_ms; },
        [](const auto& x) { return fixed(x.idle_cpu_ms, 0); });
    // Waiting should cost no CPU time at all, so the verdict asks for exactly 0 and does not look
    // at the peers.
    add("CPU over " + fixed(f.idle_seconds, 1) + " s waiting for a key (ms)", c, "0",
        f.idle_cpu_ms == 0, "like for like: each waits at its first screen");
  }
  const std::string soak = std::to_string(f.soak_keys) + "-key soak";
  {
    // Dividing by each program's own key count lets runs of different length stand side by side.
    const auto bytes = [](const auto& x) { return per(x.soak_bytes, x.soak_keys); };
    const Compared c = compare(f, peers, bytes, [&](const auto& x) { return fixed(bytes(x), 1); });
    add(soak + ": output bytes a key", c, "<= peers", c.met,
        "near: random typing and editing keys each takes, Backspace half of them; the fields"
        " differ in width");
  }
  {
    const auto calls = [](const auto& x) { return per(x.soak_calls.total, x.soak_keys); };
    const Compared c = compare(f, peers, calls, [&](const auto& x) {
      return x.soak_calls.problem.empty() ? fixed(calls(x), 2) : std::string("-");
    });
    add(soak + ": system calls a key", c, "<= peers", c.met,
        "near: as above; each key once the output for the one before has been quiet 3 ms");
  }
  {
    const Compared c = compare(
        f, peers, [](const auto& x) { return static_cast<double>(x.peak_rss_kib); },
        [](const auto& x) { return std::to_string(x.peak_rss_kib); });
    // Two conditions together: below 4096 KiB and no more than the better peer. A figure of 0
    // means that nothing was read, so it fails instead of passing as the smallest.
    add(soak + ": peak resident memory after (KiB)", c, "< 4096, <= peers",
        f.peak_rss_kib > 0 && f.peak_rss_kib < 4096 && c.met,
        "near: a whole program against one input box");
  }
  {
    // Pss decides the ratio and the verdict; the private dirty figure is printed after it for
    // information.
    const Compared c = compare(
        f, peers, [](const auto& x) { return static_cast<double>(x.pss_kib); },
        [](const auto& x) {
          return std::to_string(x.pss_kib) + ", " + std::to_string(x.private_dirty_kib);
        });
    add(soak + ": memory by Pss, private dirty after (KiB)", c, "Pss <= peers",
        f.pss_kib > 0 && c.met,
        "near: a whole program against one input box; shared library pages divided among"
        " the processes that map them");
  }
  {
    const Compared c = compare(
        f, peers, [](const auto& x) { return x.first_frame_ms; },
        [](const auto& x) {
          return fixed(x.first_frame_ms, 1) + " ms, " + std::to_string(x.first_frame_bytes) + " B";
        });
    // The screens differ too much in size for a fair goal, so the verdict that `compare` worked
    // out is left unused.
    rows.push_back({p + ": first frame (ms, bytes)", c.ours, c.peers, c.ratio, "-", "-",
                    "near: our full-page art screen against a small box"});
  }
  if (!f.problem.empty()) notes.push_back(p + " in the pseudo-terminal: " + f.problem);
}

// Kept apart from `program_rows`, which runs once for each of our programs and would print the
// peers' notes twice.
void peer_notes(const std::vector<bench::ProgramFigures>& peers, std::vector<std::string>& notes) {
  for (const bench::ProgramFigures& peer : peers) {
    notes.push_back(
        peer.program + ": system calls a typed key: " +
        (peer.typing.problem.empty() ? peer.typing.per(peer.typing_keys) : peer.typing.problem));
    if (!peer.problem.empty()) notes.push_back(peer.program + ": " + peer.problem);
  }
}

void loader_rows(const bench::LoaderFigures& f, std::vector<Row>& rows,
                 std::vector<std::string>& notes) {
  const std::string none = "-", no_peer = "no peer: neither peer animates";
  // Positive when the cycle ended late, negative when it came early; the goal allows 2 ms either
  // way.
  const double first_off = f.first_cycle_ms - f.first_cycle_scheduled_ms;
  rows.push_back(
      {"loader: first frame (ms)", fixed(f.first_frame_ms, 1), none, "", "-", "-", no_peer});
  // A negative time marks a cycle that was not seen, and the check on it keeps such a run from
  // meeting the goal.
  rows.push_back({"loader: cycle 1 from the first byte of output (ms)", fixed(f.first_cycle_ms, 2),
                  fixed(f.first_cycle_scheduled_ms, 0) + " (its script)", signed_ms(first_off),
                  "within 2 ms", yes_no(f.first_cycle_ms >= 0 && std::abs(first_off) <= 2.0),
                  "against its own schedule"});
  // The last entry of drift_ms is read under this same test, so the measurement has to fill both
  // lists together.
  if (!f.cycles_ms.empty()) {
    double worst = 0;
    // Compares by size but keeps the sign: with a scheduled 5000 ms, lengths of 5001 and 4997
    // leave -3, shown as "-3.00 ms".
    for (double c : f.cycles_ms) {
      if (std::abs(c - f.cycle_scheduled_ms) > std::abs(worst)) worst = c - f.cycle_scheduled_ms;
    }
    rows.push_back(
        {"loader: " + std::to_string(f.cycles_ms.size()) + " caption cycles, worst length off (ms)",
         signed_ms(worst), fixed(f.cycle_scheduled_ms, 0) + " (its script)", "", "within 2 ms",
         yes_no(std::abs(worst) <= 2.0), "against its own schedule"});
    // Small errors of one sign can each stay within the limit above and still add up, so the last
    // start is checked against the first as well.
    rows.push_back({"loader: last cycle start against the first + n x cycle (ms)",
                    signed_ms(f.drift_ms.back()), "0 (no drift)", "", "within 2 ms",
                    yes_no(std::abs(f.drift_ms.back()) <= 2.0), "against its own schedule"});
    std::string all;
    for (double c : f.cycles_ms) all += (all.empty() ? "" : ", ") + fixed(c, 2);
    notes.push_back("loader: cycle lengths (ms): " + all);
  }
  const double calls = f.fade_states > 0 ? static_cast<double>(f.calls.total) / f.fade_states : -1;
  // Both lists must hold something: the helpers below read a middle and a largest element without
  // checking.
  if (!f.state_late_ms.empty() && !f.sleeper_late_ms.empty()) {
    // Takes its list by value, so that sorting does not disturb the original, whose order the note
    // further down depends on.
    const auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    const auto worst = [](const std::vector<double>& v) {
      return *std::max_element(v.begin(), v.end());
    };
    const double ours = median(f.state_late_ms), floor = median(f.sleeper_late_ms);
    // The ratio column compares the medians, the verdict the worst cases. The floor's worst is
    // taken as at least 0.05 ms, so anything up to 0.1 ms passes: 0.09 ms against 0.02 is
    // accepted, as a tiny floor would otherwise make the limit harsher than timer noise.
    rows.push_back({"loader: a caption state late against the least late, median / worst (ms)",
                    fixed(ours, 3) + " / " + fixed(worst(f.state_late_ms), 3),
                    "clock_nanosleep program on its schedule, same seconds: " + fixed(floor, 3) +
                        " / " + fixed(worst(f.sleeper_late_ms), 3),
                    fixed(ours / std::max(floor, 0.001), 2) + "x", "<= 2x the floor",
                    yes_no(worst(f.state_late_ms) <= 2 * std::max(worst(f.sleeper_late_ms), 0.05)),
                    "like for like: the same waits, one byte stream each"});
    std::string all;
    for (std::size_t k = 0; k < f.state_late_ms.size(); ++k) {
      all += (k ? ", " : "") + fixed(f.state_late_ms[k], 2);
    }
    notes.push_back("loader: each caption state of cycle 1 late by (ms): " + all);
  }
  // Without any states `calls` is -1, which prints as a dash and fails the goal. The margin of
  // 0.05 over 3 is the one used for the typed keys.
  rows.push_back({"loader: system calls a caption state (strace -c -f, " +
                      std::to_string(f.fade_states) + " states)",
                  calls < 0 ? "-" : fixed(calls, 2), none, "",
                  "3 (write, the deadline's timer, poll)", yes_no(calls >= 0 && calls <= 3.05),
                  no_peer});
  if (f.fade_states > 0) {
    notes.push_back("loader: system calls a caption state: " + f.calls.per(f.fade_states));
  }
  if (!f.calls.problem.empty()) notes.push_back("loader: strace: " + f.calls.problem);
  {
    // Sorted in a copy, since the figures are passed as const. The front is then the minimum and
    // the middle element the median, and the empty case is caught before either is read.
    std::vector<std::uint64_t> sorted = f.state_bytes;
    std::sort(sorted.begin(), sorted.end());
    const std::string shown = sorted.empty() ? std::string("-")
                                             : std::to_string(sorted[sorted.size() / 2]) + " / " +
                                                   std::to_string(sorted.front()) + " (mean " +
                                                   std::to_string(f.bytes_per_state) + ")";
    rows.push_back({"loader: output bytes a caption state, median / minimum (" +
                        std::to_string(sorted.size()) + " states)",
                    shown, none, "", "-", "-", no_peer});
  }
  rows.push_back({"loader: CPU over one cycle, " + fixed(f.idle_seconds, 1) + " s (ms)",
                  fixed(f.idle_cpu_ms, 0), none, "", "-", "-", no_peer});
  // The limit applies to the peak, the second number; the first shows where the run began, so that
  // growth can be seen.
  rows.push_back(
      {"loader: resident memory after cycle 1, peak after " + fixed(f.run_seconds, 0) + " s (KiB)",
       std::to_string(f.rss_start_kib) + ", " + std::to_string(f.peak_rss_kib), none, "", "< 4096",
       yes_no(f.peak_rss_kib > 0 && f.peak_rss_kib < 4096), no_peer});
  rows.push_back(
      {"loader: memory by Pss, private dirty after " + fixed(f.run_seconds, 0) + " s (KiB)",
       std::to_string(f.pss_kib) + ", " + std::to_string(f.private_dirty_kib), none, "", "-", "-",
       no_peer});
  if (!f.problem.empty()) notes.push_back("loader in the pseudo-terminal: " + f.problem);
}

// --- the table --------------------------------------------------------------------------

int cores() {
  // Counts the processors this process may run on, not those installed: pinned to 2 of 16, it
  // reports 2. The sysconf figure is the fallback, for instance on a machine with more processors
  // than the fixed-size set can hold.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("model name")) {
      // The file repeats the line for each processor, and the first is enough. Adding 2 steps over
      // the colon and the space after it. Where the architecture has no such line, the search ends
      // in "unknown CPU".
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown CPU";
}

// The load averages over 1, 5 and 15 minutes.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// `load_before` has to be read ahead of the benchmarks, because they raise the load themselves.
// The closing figure is read here, once they are done.
void print(const std::vector<Row>& rows, const std::vector<std::string>& notes,
           const std::string& load_before) {
  const std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M %Z", std::localtime(&now));
  std::printf("Benchmarks: %d cores (%s), %s; load average %s at the start, %s at the end\n\n",
              cores(), cpu_model().c_str(), date, load_before.c_str(), load_average().c_str());

  // The heading is a Row like any other, so it takes part in the widths and is printed by the same
  // code.
  const Row head{"measure", "ours", "peer", "ratio", "goal", "met?", "like for like?"};
  // Gives the columns as a list that can be looped over, without copying the text. Its order must
  // match the heading, and the right-aligned indexes 1 and 3 below count in it.
  const auto cells = [](const Row& r) {
    return std::array<const std::string*, 7>{&r.measure, &r.ours, &r.peer, &r.ratio,
                                             &r.goal,    &r.met,  &r.like};
  };
  std::array<std::size_t, 7> w{};
  // Widths are counted in bytes, which equals columns on the screen for plain ASCII; other
  // characters in a cell would shift what follows them.
  const auto widen = [&](const Row& r) {
    const auto c = cells(r);
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = std::max(w[i], c[i]->size());
  };
  widen(head);
  for (const Row& r : rows) widen(r);
  // Numbers (ours, ratio) to the right, words to the left; no padding after the last.
  const auto line = [&](const Row& r) {
    const auto c = cells(r);
    std::string out;
    for (std::size_t i = 0; i < c.size(); ++i) {
      // Either branch yields a temporary string, which the const reference keeps alive to the end
      // of the loop body.
      const std::string& v = c[i]->empty() ? std::string("-") : *c[i];
      // The sizes are unsigned, so the comparison comes first: a negative difference would wrap to
      // an enormous padding.
      const std::string pad(w[i] > v.size() ? w[i] - v.size() : 0, ' ');
      const bool right = i == 1 || i == 3;
      if (i > 0) out += " | ";
      out += right ? pad + v : (i + 1 == c.size() ? v : v + pad);
    }
    std::printf("%s\n", out.c_str());
  };
  line(head);
  // Seven columns have six separators of three characters, so the rule is 18 plus the sum of the
  // widths, as long as a row whose last cell is the widest.
  std::size_t total = 3 * (w.size() - 1);
  for (std::size_t x : w) total += x;
  std::printf("%s\n", std::string(total, '-').c_str());
  for (const Row& r : rows) line(r);
  if (!notes.empty()) {
    std::printf("\nNotes:\n");
    for (const std::string& n : notes) std::printf("- %s\n", n.c_str());
  }
}

}  // namespace

// What each session of a load cost: CPU, Pss and the first screen.
void session_rows(const std::string& p, const bench::BoardFigures& f, std::vector<Row>& rows) {
  rows.push_back({p + ": CPU per session, median / worst (ms)",
                  fixed(f.cpu_ms_median, 1) + " / " + fixed(f.cpu_ms_worst, 1), "-", "-", "-", "-",
                  "no peer"});
  rows.push_back({p + ": Pss per session, median / worst (KiB)",
                  std::to_string(f.pss_kib_median) + " / " + std::to_string(f.pss_kib_worst), "-",
                  "-", "-", "-", "no peer: shared pages divided among the sessions"});
  rows.push_back({p + ": first screen, 95th percentile (ms)", fixed(f.first_screen_p95_ms, 0), "-",
                  "-", "-", "-",
                  "no peer: connection to the first question, telnet negotiation included"});
}

void board_rows(const bench::BoardFigures& f, std::vector<Row>& rows,
                std::vector<std::string>& notes) {
  const std::string p = f.program + " over telnet, " + std::to_string(f.callers) + " callers";
  // Both halves must hold: with 50 callers the cell has to read "50, 0", every directory exact and
  // no session left running.
  rows.push_back({p + ": exact spool directories, sessions left",
                  std::to_string(f.spool_dirs_exact) + ", " + std::to_string(f.sessions_left) +
                      " (" + fixed(f.seconds, 1) + " s)",
                  "-", "-", std::to_string(f.callers) + ", 0",
                  yes_no(f.spool_dirs_exact == f.callers && f.sessions_left == 0),
                  "no peer: each caller's files against a scripted run of the same keys"});
  // The second verdict comes from the drop_ fields of the same result, so one measurement supplies
  // both the orderly and the dropping callers.
  rows.push_back({p + " dropping at random: exact spool directories, sessions left",
                  std::to_string(f.drop_dirs_exact) + ", " + std::to_string(f.drop_sessions_left),
                  "-", "-", std::to_string(f.callers) + ", 0",
                  yes_no(f.drop_dirs_exact == f.callers && f.drop_sessions_left == 0),
                  "no peer: each caller's files against a scripted run of the keys it sent"});
  rows.push_back({p + ": peak memory per session, median / worst (KiB)",
                  std::to_string(f.rss_kib_median) + " / " + std::to_string(f.rss_kib_worst), "-",
                  "-", "-", "-", "no peer"});
  session_rows(p, f, rows);
  rows.push_back({p + ": bytes sent per session (mean)", fixed(f.wire_bytes_mean, 0), "-", "-", "-",
                  "-", "no peer: the 16-colour code page 437 renderer, telnet included"});
  // At most three problems are quoted, so that one common cause hitting many callers does not bury
  // the other notes.
  for (std::size_t i = 0; i < f.problems.size() && i < 3; ++i) {
    notes.push_back(p + ": " + f.problems[i]);
  }
}

// Many callers dropping the line at random, all at once: the files, the sessions left and
// what each session cost under that load.
void board_drop_rows(const bench::BoardFigures& f, std::vector<Row>& rows,
                     std::vector<std::string>& notes) {
  const std::string p =
      f.program + " over telnet, " + std::to_string(f.callers) + " callers dropping at random";
  // Reads the drop_ fields here as well, but this time the duration and the session costs below
  // belong to the dropping load itself.
  rows.push_back({p + ": exact spool directories, sessions left",
                  std::to_string(f.drop_dirs_exact) + ", " + std::to_string(f.drop_sessions_left) +
                      " (" + fixed(f.seconds, 1) + " s)",
                  "-", "-", std::to_string(f.callers) + ", 0",
                  yes_no(f.drop_dirs_exact == f.callers && f.drop_sessions_left == 0),
                  "no peer: each caller's files against a scripted run of the keys it sent"});
  session_rows(p, f, rows);
  for (std::size_t i = 0; i < f.problems.size() && i < 3; ++i) {
    notes.push_back(p + ": " + f.problems[i]);
  }
}

// `bench_report [ansi] [keys] [spawn] [sync] [render] [programs] [board] [loader]`: only those
// parts (all when none).
int main(int argc, char** argv) {
  // The link names the running binary whatever the current directory or argv[0], so the other
  // benchmark programs are looked for beside it.
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  // Comparing a string_view with argv[i] compares the text, not the pointers. A word that names no
  // part is ignored, so a misspelt one on its own gives an empty table.
  const auto wanted = [&](std::string_view part) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (part == argv[i]) return true;
    return false;
  };
  const std::string load_before = load_average();
  std::vector<Row> rows;
  std::vector<std::string> notes;
  // The parts run, and their rows appear, in the order written here, whatever the order of the
  // arguments.
  if (wanted("ansi")) ansi_rows(bin, rows, notes);
  if (wanted("keys")) {
    key_rows(bin, rows, notes);
    host_key_rows(bin, rows, notes);
  }
  if (wanted("spawn")) interpreter_rows(bin, rows, notes);
  if (wanted("sync")) sync_rows(rows, notes);
  if (wanted("render")) render_rows(rows, notes);
  if (wanted("programs")) {
    progress("key latency of vrxapp, brivolox, dialog and whiptail side by side, in rounds");
    // The latencies of all four programs are taken in one go, before the other measurements, and
    // are joined to each program's figures afterwards.
    const std::vector<bench::SideBySide> latencies = bench::latency_side_by_side(bin.string());
    // Takes the figures by value and returns them with the latencies filled in, matched by program
    // name. A problem already noted in the figures is kept, and one from the latency rounds is
    // added when there was none.
    const auto with_latency = [&latencies](bench::ProgramFigures f) {
      for (const bench::SideBySide& x : latencies) {
        if (x.program != f.program) continue;
        f.spaced = x.spaced;
        f.back_to_back = x.back_to_back;
        if (f.problem.empty()) f.problem = x.problem;
      }
      return f;
    };
    progress("dialog and whiptail in a pseudo-terminal");
    // Measured once and used for both of our programs, so the two are judged against the same peer
    // figures.
    const std::vector<bench::ProgramFigures> peers = {with_latency(bench::measure_dialog()),
                                                      with_latency(bench::measure_whiptail())};
    // Both functions have the same signature, so the loop can go over pointers to them.
    for (const auto measure : {bench::measure_vrxapp, bench::measure_brivolox}) {
      const bench::ProgramFigures f = with_latency(measure(bin.string()));
      progress(f.program + " measured in a pseudo-terminal");
      program_rows(f, peers, rows, notes);
    }
    peer_notes(peers, notes);
  }
  if (wanted("board")) {
    // The two loads run one after the other, so the 500 dropping callers do not weigh on the
    // figures of the 50.
    for (const char* program : {"brivolox", "vrxapp"}) {
      progress(std::string(program) + ": 50 telnet callers at once, three times (about a minute)");
      board_rows(bench::measure_board(bin.string(), program, 50), rows, notes);
      progress(std::string(program) + ": 500 telnet callers at once, dropping at random");
      board_drop_rows(bench::measure_board_drops(bin.string(), program, 500), rows, notes);
    }
  }
  if (wanted("loader")) {
    progress("loader: 60 s in a pseudo-terminal");
    loader_rows(bench::measure_loader(bin.string(), 60), rows, notes);
  }
  // Standard output gets its first line here, after all the measuring, since the column widths
  // depend on every row.
  print(rows, notes, load_before);
  // The status is 0 even when goals were missed: the verdicts are in the table, not in the exit
  // code.
  return 0;
}
