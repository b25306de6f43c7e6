/*
 * Plays keys against a virtual clock, so waits take no real time. script_ stays sorted by arrival
 * time, and next_ parts the delivered entries from those to come. poll hands over what is due;
 * wait_for_key first moves the clock to the next entry.
 */
#include "scripted_host.h"

#include <algorithm>
#include <cassert>

namespace console {

void ScriptedHost::type(std::string_view dos_bytes) { type_at(now_, dos_bytes); }

void ScriptedHost::type_at(Millis at, std::string_view dos_bytes) {
  // Keep arrival order: after every entry due at or before `at`.
  auto pos = std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(next_), script_.end(),
                              at, [](Millis t, const Timed& e) { return t < e.at; });
  // The search began at next_, so even a key timed in the past lands among the undelivered ones.
  script_.insert(pos, Timed{at, std::string(dos_bytes)});
}

void ScriptedHost::type_apart(std::string_view dos_bytes, Millis gap) {
  Millis at = now_;
  for (std::size_t i = 0; i < dos_bytes.size();) {
    // With a gap of 10 from time 0, a zero byte, 'H' and 'a' give two entries: the pair at 10, 'a'
    // at 20.
    const std::size_t n = dos_bytes[i] == '\0' && i + 1 < dos_bytes.size() ? 2 : 1;
    at += gap;
    type_at(at, dos_bytes.substr(i, n));
    i += n;
  }
}

const Screen& ScriptedHost::last_page() const {
  assert(!frames_.empty());
  return frames_.back().page;
}

bool ScriptedHost::keys_left() const { return next_ < script_.size(); }

void ScriptedHost::present(const Screen& screen) { frames_.push_back({screen, now_}); }

void ScriptedHost::poll(Keyboard& keys) {
  while (next_ < script_.size() && script_[next_].at <= now_) {
    keys.push(script_[next_].bytes);
    ++next_;
  }
}

void ScriptedHost::wait_for_key(Keyboard& keys) {
  if (next_ == script_.size()) throw RunEnded(kInputEndedStatus, "the key script ran out");
  sleep_until(script_[next_].at);
  poll(keys);
}

void ScriptedHost::sleep_until(Millis deadline) {
  if (deadline > limit_) throw RunEnded(kInputEndedStatus, "the virtual time limit passed");
  // A deadline already past leaves the clock alone; it never runs backwards.
  now_ = std::max(now_, deadline);
}

bool ScriptedHost::key_pending() { return next_ < script_.size() && script_[next_].at <= now_; }

}  // namespace console
