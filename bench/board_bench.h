// The programs served over telnet under load: many callers at once typing the worked
// examples at a human pace, the spool directories checked, and each session's CPU, peak
// memory and bytes on the wire.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct BoardFigures {
  std::string program;
  int callers = 0;
  int spool_dirs_exact = 0;  // byte-exact applications in their own directories
  int sessions_left = 0;
  double cpu_ms_median = 0, cpu_ms_worst = 0;  // user + system, per session
  long rss_kib_median = 0, rss_kib_worst = 0;  // peak resident memory, per session
  long pss_kib_median = 0, pss_kib_worst = 0;  // peak proportional set size, per session
  double first_screen_p95_ms = 0;              // connection to the first question
  double wire_bytes_mean = 0;                  // server to caller, telnet included
  double seconds = 0;                          // the whole load, wall clock
  // As many callers again, each dropping the line after a random number of keys: spool
  // directories holding exactly what was answered before the drop, sessions left.
  int drop_dirs_exact = 0;
  int drop_sessions_left = 0;
  std::vector<std::string> problems;
};

// `callers` at once through systemd-socket-activate --inetd (the spool check), as many
// dropping the line at random points, then as many through an inetd that waits for each
// session (the per-session figures).
BoardFigures measure_board(const std::string& bin_dir, const std::string& program, int callers);

// `callers` at once, each dropping the line after a random number of keys, through an inetd
// that waits for each session: the drop figures (spool directories exact, sessions left)
// and the per-session ones (CPU, Pss, first screen) under that load.
BoardFigures measure_board_drops(const std::string& bin_dir, const std::string& program,
                                 int callers);

}  // namespace bench
