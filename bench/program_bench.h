// The built programs measured whole, each in a pseudo-terminal and a scratch directory of
// its own: the first frame, key-to-screen latency, CPU while it waits for a key, peak
// memory, and for loader the length of its caption cycles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ProgramFigures {
  std::string program;
  double first_frame_ms = -1;  // start to the last byte before the output went quiet
  std::uint64_t first_frame_bytes = 0;
  std::vector<double> latencies_ms;  // one per key that brought a frame
  int keys_sent = 0;
  double idle_cpu_ms = -1;        // utime + stime over the idle window
  double idle_scheduled_ms = -1;  // the same window as the scheduler counts it
  double idle_seconds = 0;
  long peak_rss_kib = -1;
  std::vector<double> cycles_ms;  // loader: between the starts of consecutive cycles
  int exit_status = -1;
  int expected_status = 0;
  std::string problem;  // empty when the run went as scripted
};

// `bin` is the directory holding the built programs.
ProgramFigures measure_vrxapp(const std::string& bin);
ProgramFigures measure_brivolox(const std::string& bin);
ProgramFigures measure_loader(const std::string& bin);

}  // namespace bench
