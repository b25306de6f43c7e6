// The external command interpreter on a POSIX system: COMSPEC's program started with
// posix_spawn, its output read through a pipe. Nothing is ever handed to a shell.
//
// The interpreter runs in a process group of its own, which is ended (whatever is left of it)
// when the interpreter ends and on every way out of the wait, so nothing it started outlives
// it. The wait watches, besides the interpreter's output and its end, the host's attention
// descriptor (readable when a signal has arrived) and lets the host act on it with the
// group stopped: a suspension stops the group with the program and the program's
// continuation continues it; a signal that ends the run is passed on to the group (the
// interpreter has a moment to end on it, as it would at the terminal's Ctrl+C), then the
// group is killed and the interpreter reaped, and the wait unwinds.
#pragma once

#include <chrono>
#include <functional>

#include "dos/interpreter.h"

namespace console::posix {

struct Attention {
  int fd = -1;                // readable when the host has something to act on
  std::function<void()> act;  // acts on it; may throw RunEnded
};

class SpawnInterpreter : public dos::ExternalInterpreter {
 public:
  explicit SpawnInterpreter(Attention attention = {}) : attention_(std::move(attention)) {}
  // Starts `program` "/C" `command` with standard input from /dev/null and standard output
  // and error into a pipe, default signal dispositions and an empty signal mask. A program
  // that cannot start is "Illegal function call" ("Out of memory" when memory is short).
  // What it writes is shown (`show`) as it comes: once the pipe has drained, at most one
  // frame every kShowEvery while the output flows; the page as it stood before, with the
  // first output or after kShowEvery. Returns once the program has ended and
  // what it wrote by then has gone through `out`; any process it left behind is ended, its
  // output not waited for.
  void run(const std::string& program, std::string_view command, AnsiDriver& out,
           const ShowOutput& show) override;
  static constexpr std::chrono::milliseconds kShowEvery{16};

 private:
  Attention attention_;
};

}  // namespace console::posix
