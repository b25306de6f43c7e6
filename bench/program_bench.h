// Programs measured whole from outside, each in a pseudo-terminal and a scratch directory of
// its own, by one harness: ours (vrxapp, brivolox, loader) and the peers they are set
// beside (dialog and whiptail, each with an input box), with the same keys and the same
// definitions. Latency is from writing a key to the first byte back, as a terminal sees
// it; system calls are strace -c -f's counts over a window of typing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "strace_count.h"

namespace bench {

struct Latencies {
  std::vector<double> ms;  // write to first byte back, one per key that brought output
  int sent = 0;
  std::vector<double> batch_medians;  // where the keys went in batches, each one's median
  double median() const;
  double p90() const;
  double worst() const;
  // The range of the batch medians (0 without batches): how far one run's median moves.
  double spread() const;
};

struct ProgramFigures {
  std::string program;
  bool ours = true;
  double first_frame_ms = -1;  // start to the last byte before the output went quiet
  std::uint64_t first_frame_bytes = 0;
  Latencies spaced;        // each key 30 ms after the output for the one before went quiet
  Latencies back_to_back;  // each key as soon as the first output for the one before
                           // came, in batches
  SyscallCounts typing;    // over `typing_keys` keys sent as for `spaced`
  int typing_keys = 0;
  double idle_cpu_ms = -1;  // utime + stime over the idle window
  double idle_seconds = 0;
  // The soak: random typing and editing keys the program takes, back to back.
  int soak_keys = 0;
  std::uint64_t soak_bytes = 0;
  SyscallCounts soak_calls;
  long peak_rss_kib = -1;                     // after everything above
  long pss_kib = -1, private_dirty_kib = -1;  // after everything above
  std::string problem;                        // empty when the run went as meant
};

// Typing letters and Backspace in the first field of the ANSi artist questionnaire; the
// soak adds the editing keys of the form (arrows, Home, End, Delete, Insert).
ProgramFigures measure_vrxapp(const std::string& bin);
// Typing letters and Backspace in the first answer box; the soak adds digits and blanks.
ProgramFigures measure_brivolox(const std::string& bin);
// `dialog --inputbox` and `whiptail --inputbox`, typed in as brivolox's answer box is, the
// soak with the arrows, Home and End of their entry fields as well.
ProgramFigures measure_dialog();
ProgramFigures measure_whiptail();

// Instructions the real program spends on the terminal host in a pseudo-terminal under
// callgrind (led to where it is typed in, then `keys` keys 30 ms apart, then SIGTERM): in a
// form page's first field (vrxapp: a letter, then Backspace), in the first answer box
// (brivolox, the same) or in its first list (brivolox: Down, then Up). Empty when callgrind
// did not run. Only the keys are counted: from the program waiting there to their output's end.
enum class HostKeys { form, inputs, list };
std::optional<double> host_instructions(const std::string& bin, HostKeys what, int keys);

// Key latency of the four side by side in one run: each led to where it is typed in, then
// rounds in which each in turn takes a batch of keys 30 ms apart and a batch back to back.
struct SideBySide {
  std::string program;
  Latencies spaced, back_to_back;  // with each round's batch median
  std::string problem;
};
std::vector<SideBySide> latency_side_by_side(const std::string& bin);

struct LoaderFigures {
  double first_frame_ms = -1;
  // From the first byte of output (the first frame, at 0 ms of the schedule) to the first
  // caption state of cycle 1 as read, against the time the intro's script sets for it.
  double first_cycle_ms = -1, first_cycle_scheduled_ms = -1;
  std::vector<double> cycles_ms;   // between the starts of consecutive cycles
  std::vector<double> drift_ms;    // each later start against the first + n x cycle
  double cycle_scheduled_ms = -1;  // the length of one cycle in the script
  double idle_cpu_ms = -1;         // over one whole cycle, utime + stime
  double idle_seconds = 0;
  SyscallCounts calls;                // over whole cycles
  int fade_states = 0;                // the caption states the script writes in that window
  std::uint64_t bytes_per_state = 0;  // mean output bytes of one caption state
  // Each caption state's output bytes over the same window, one burst of output a state.
  std::vector<std::uint64_t> state_bytes;
  // How late each caption state of one cycle came (the cycle from cycle 1's start, with no
  // trace on), against the least late one, with the wait before it; the same for a
  // clock_nanosleep program on the same schedule (bench_sleeper), read in the same seconds.
  std::vector<double> state_late_ms, sleeper_late_ms;
  std::vector<int> state_wait_ms;
  double run_seconds = 0;
  long rss_start_kib = -1, peak_rss_kib = -1;  // after the first cycle, after the whole run
  long pss_kib = -1, private_dirty_kib = -1;   // after the whole run
  int exit_status = -1;
  std::string problem;
};

// loader for `seconds` (whole cycles are measured from the first), then a key.
LoaderFigures measure_loader(const std::string& bin, int seconds);

}  // namespace bench
