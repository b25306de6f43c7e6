// What the console needs from whatever shows the page and delivers keys: a real terminal
// (terminal_host.h) or a script (scripted_host.h). Only hosts know how keys and time reach
// the program; the console never touches a terminal or a clock itself.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "keyboard.h"
#include "screen.h"

namespace console {

// Host time, from an epoch of the host's choosing.
using Millis = std::chrono::milliseconds;

// Thrown by a host to end the run from inside any wait: input closed, a signal, a script
// that ran out. Unwinds the program (closing its files) to the runner, which exits with
// `status`.
class RunEnded : public std::runtime_error {
 public:
  RunEnded(int status, const std::string& why) : std::runtime_error(why), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Exit status of a run whose input ended while it waited for a key.
inline constexpr int kInputEndedStatus = 66;
// Exit status of a run whose connection ended (a hangup: 128 + SIGHUP).
inline constexpr int kHangupStatus = 129;

class Host {
 public:
  virtual ~Host() = default;

  // Shows `screen` (cells, cursor) as the current picture. The console calls it only before
  // it waits and at the end of a run, always with its one page, whose marks then say what
  // changed since the last present (Screen::mark). A host may keep a reference and draw
  // the page again (after a resize) while the console waits: the page outlives the waits.
  virtual void present(const Screen& screen) = 0;
  virtual void beep() = 0;
  virtual Millis now() = 0;
  // Blocks until at least one key has arrived and appends the arrived keys to `keys` in
  // order. May throw RunEnded.
  virtual void wait_for_key(Keyboard& keys) = 0;
  // Blocks until `deadline` without taking any key: keys typed meanwhile stay where they
  // are (for a program that only asks whether a key is waiting). May throw RunEnded.
  virtual void sleep_until(Millis deadline) = 0;
  // Appends keys that have already arrived, never blocking. May throw RunEnded.
  virtual void poll(Keyboard& keys) = 0;
  // True when a key has arrived that nothing has taken yet; consumes nothing, so the key
  // stays for whatever reads the input next. May throw RunEnded when the input has ended.
  virtual bool key_pending() = 0;
};

}  // namespace console
