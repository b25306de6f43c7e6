#include "keyboard.h"

namespace console {

void Keyboard::push(std::string_view dos_bytes) {
  for (char c : dos_bytes) queue_.push_back(static_cast<std::uint8_t>(c));
}

std::optional<std::uint8_t> Keyboard::take_byte() {
  if (queue_.empty()) return std::nullopt;
  const std::uint8_t byte = queue_.front();
  queue_.pop_front();
  orphan_front_ = byte == 0 && !orphan_front_ && !queue_.empty();
  return byte;
}

std::optional<Key> Keyboard::take_key() {
  auto code = take_byte();
  if (!code) return std::nullopt;
  Key key{*code, 0};
  // A lone 0 at the very end cannot happen with a host (pairs arrive whole); treat it as an
  // extended key with scan code 0, which no rule acts on.
  if (*code == 0) key.scan = take_byte().value_or(0);
  return key;
}

void Keyboard::drop_orphaned_scan_code() {
  if (orphan_front_) queue_.pop_front();
  orphan_front_ = false;
}

}  // namespace console
