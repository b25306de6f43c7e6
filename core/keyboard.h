// The PC keyboard buffer: a queue of DOS key bytes. An ordinary key is one byte; an
// extended key is 0 followed by its scan code, and a reader that takes one byte leaves the
// scan code waiting as the next key, exactly as the programs rely on.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace console {

// Bytes of the ordinary keys the programs act on (a key of one byte).
namespace ascii {
inline constexpr std::uint8_t ctrl_d = 4, ctrl_e = 5, backspace = 8, tab = 9, enter = 13,
                              ctrl_s = 19, ctrl_x = 24, esc = 27;
}

// Scan codes of the extended keys the programs use (second byte after 0).
namespace scan {
inline constexpr std::uint8_t home = 71, up = 72, page_up = 73, left = 75, right = 77, end = 79,
                              down = 80, page_down = 81, insert = 82, del = 83, f1 = 59, f10 = 68,
                              f11 = 133, f12 = 134, ctrl_f3 = 96, ctrl_f10 = 103, alt_r = 19,
                              alt_o = 24;
}

// DOS key bytes of common keys, for scripts: "\0H" is Up.
namespace keys {
using namespace std::string_view_literals;
inline constexpr std::string_view enter = "\r", esc = "\x1B", backspace = "\b", tab = "\t";
inline constexpr std::string_view up = "\0\x48"sv, down = "\0\x50"sv, left = "\0\x4B"sv,
                                  right = "\0\x4D"sv, home = "\0\x47"sv, end = "\0\x4F"sv,
                                  insert = "\0\x52"sv, del = "\0\x53"sv, page_down = "\0\x51"sv,
                                  ctrl_f3 = "\0\x60"sv, ctrl_f10 = "\0\x67"sv, alt_r = "\0\x13"sv,
                                  alt_o = "\0\x18"sv;
}  // namespace keys

// One key as a non-waiting read gives it: `code` is the first byte; for an extended key
// (code 0) `scan` is the second.
struct Key {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  bool extended() const { return code == 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

class Keyboard {
 public:
  void push(std::string_view dos_bytes);  // in order; "\0H" queues Up
  bool empty() const { return queue_.empty(); }
  std::size_t size() const { return queue_.size(); }

  // One byte (getch): an extended key gives 0 and leaves its scan code at the front.
  std::optional<std::uint8_t> take_byte();
  // A whole key (INKEY$): 0 at the front takes the scan code with it.
  std::optional<Key> take_key();
  // Drops the scan code that a one-byte read left waiting, if that is what stands at the
  // front; a reader of whole lines uses it so that half a key is not typed.
  void drop_orphaned_scan_code();

 private:
  std::deque<std::uint8_t> queue_;
  bool orphan_front_ = false;  // the front byte is the scan code of a key whose 0 was taken
};

}  // namespace console
