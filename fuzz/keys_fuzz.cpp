// Fuzzes the key decoder with terminal input cut into reads at arbitrary points and with
// arbitrary gaps of time between them. Checks, beyond memory safety:
// - the output is well formed: every 0 byte is followed by a scan code (no lone 0);
// - reads that come within the timeout of each other decode exactly like one read of all
//   the bytes: a sequence split anywhere still decodes;
// - after finish() nothing is left unfinished.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vt/key_decoder.h"

namespace {

using console::vt::KeyDecoder;
using Millis = KeyDecoder::Millis;

void check_well_formed(const std::string& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) {
      if (i + 1 == keys.size()) std::abort();  // a lone 0 would swallow the next key
      ++i;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the charset and the read size; the rest is the input.
  const auto charset = (data[0] & 1) ? KeyDecoder::Charset::cp437 : KeyDecoder::Charset::utf8;
  const std::size_t chunk = 1 + (data[0] >> 1) % 16;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyDecoder whole(charset);
  whole.feed(input, Millis(0));
  whole.finish();
  const std::string expected = whole.take();
  check_well_formed(expected);

  // The same bytes in reads `chunk` bytes apart, each 1 ms after the last, with the host's
  // timeout check in between: nothing may time out.
  KeyDecoder split(charset);
  std::string got;
  Millis now(0);
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    split.feed(input.substr(at, chunk), now);
    now += Millis(1);
    split.expire(now);
    got += split.take();
  }
  split.finish();
  got += split.take();
  if (got != expected) std::abort();
  if (split.unfinished()) std::abort();

  // Long gaps between reads: any outcome, but well formed.
  KeyDecoder slow(charset);
  std::string slow_keys;
  now = Millis(0);
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    slow.feed(input.substr(at, chunk), now);
    now += Millis(static_cast<unsigned char>(input[at]) % 50);
    slow.expire(now);
    slow_keys += slow.take();
  }
  check_well_formed(slow_keys);
  return 0;
}
