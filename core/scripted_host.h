// A host for tests: keys come from a script of DOS bytes (some at set virtual times), time
// is a virtual clock that timed waits advance, and every presented page is kept. A program
// that waits for a key after the script has run out ends with RunEnded (status
// kInputEndedStatus) instead of hanging; so does one whose clock passes the time limit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace console {

struct Frame {
  Screen page;  // cells, cursor and colours as presented
  Millis at;    // virtual time of the present
};

class ScriptedHost : public Host {
 public:
  explicit ScriptedHost(Millis time_limit = std::chrono::hours(1)) : limit_(time_limit) {}

  // Keys available from the start (or from now, when the run is under way), in order.
  void type(std::string_view dos_bytes);
  // Keys that arrive at virtual time `at`.
  void type_at(Millis at, std::string_view dos_bytes);
  // Keys one at a time, `gap` apart from now on, so that the program shows its page (a
  // frame) before it takes each key, as with a person at the keyboard. An extended key's two
  // bytes arrive together.
  void type_apart(std::string_view dos_bytes, Millis gap = Millis(10));
  // Moves the clock on by `by` outside any wait, as a stopped and resumed process sees it.
  void jump(Millis by) { now_ += by; }

  const std::vector<Frame>& frames() const { return frames_; }
  const Screen& last_page() const;  // Pre: at least one frame
  unsigned beeps() const { return beeps_; }
  bool keys_left() const;  // script keys not yet delivered

  void present(const Screen& screen) override;
  void beep() override { ++beeps_; }
  Millis now() override { return now_; }
  void wait_for_key(Keyboard& keys) override;
  void sleep_until(Millis deadline) override;
  void poll(Keyboard& keys) override;
  bool key_pending() override;

 private:
  struct Timed {
    Millis at;
    std::string bytes;
  };
  std::vector<Timed> script_;  // in arrival order
  std::size_t next_ = 0;
  Millis now_{0};
  Millis limit_;
  std::vector<Frame> frames_;
  unsigned beeps_ = 0;
};

}  // namespace console
