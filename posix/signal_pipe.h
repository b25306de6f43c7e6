// The terminal host's signals: each caught signal is written into a self-pipe, so that the
// host's poll wakes up and acts on it at its next wait, outside any signal handler.
//
// Caught: SIGINT, SIGQUIT, SIGTERM, SIGHUP (the run ends), SIGTSTP (suspend), SIGCONT
// (resumed), SIGWINCH (resized). Ignored: SIGPIPE (a write to a closed pipe fails with
// EPIPE instead) and SIGXFSZ (a file past the size limit fails with EFBIG, "Disk full").
//
// SIGHUP, SIGINT and SIGQUIT that were ignored when the program started (nohup, a shell's
// background job) stay ignored, for the program and for the interpreters it starts.
//
// A second ending signal other than SIGHUP, before the program has ended on the first, is
// taken as "get me out now": the handler itself ends the interpreter's process group
// registered with set_group(), puts back the terminal's modes registered with
// set_terminal() and the default colours and cursor (a write that never waits), then dies
// of that signal. During an interpreter's grace (begin_grace()), or as the second while an
// interpreter runs (set_group()), it cuts the grace short instead, so that the run still
// unwinds and cleans up.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

namespace console::posix {

class SignalPipe {
 public:
  // Installs the handlers; the previous dispositions come back on destruction. Only one
  // SignalPipe may exist at a time (signal dispositions belong to the whole process).
  SignalPipe();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // Readable when a signal has arrived.
  int fd() const;

  struct Arrived {
    int ending = 0;  // the first of SIGINT, SIGQUIT, SIGTERM, SIGHUP; 0 when none
    bool suspend = false;
    bool resumed = false;
    bool resized = false;
  };
  // The signals that arrived since the last call; never blocks.
  Arrived take();
  // Whether an ending signal has arrived that take() has not given yet; takes nothing and
  // makes no system call (for a wait that must give way to one).
  static bool ending_pending();

  // The modes the handler puts back on `tty_fd` in an emergency, and the output that gets
  // the default colours and cursor then. Pass -1 when the terminal is not raw.
  void set_terminal(int tty_fd, const termios& saved, int out_fd);
  void clear_terminal();

  // The process group the emergency exit kills (an interpreter at work); 0: none. Whether
  // a SignalPipe exists or not.
  static void set_group(pid_t group);
  // The grace an ending run gives an interpreter to end on the signal passed on: a second
  // ending signal meanwhile, or before it while the group is set, makes grace_cut() true
  // (and the pipe readable) instead of the emergency exit.
  static void begin_grace();
  static void end_grace();
  static bool grace_cut();

  // The ending signals that were ignored when the pipe was made and stay so: a child gets
  // them ignored too.
  static sigset_t kept_ignored();

  // Stops the process as the default SIGTSTP action would, and returns once it is
  // continued; the handler is back in place afterwards.
  void stop_self();
};

// Dies of `sig` by its default action (put back, unblocked, raised). The program has put
// everything back first, so the death is no crash: no core file (SIGQUIT's default action
// dumps one) lands in the user's directory or a crash reporter. Async-signal-safe. Returns
// only for a signal whose default action does not end the process.
void die_of(int sig);

}  // namespace console::posix
