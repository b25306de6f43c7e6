// Fuzzes the key decoder with terminal input cut into reads at arbitrary points and with
// arbitrary gaps of time between them. Checks, beyond memory safety:
// - the output is well formed: every 0 byte is followed by a scan code (no lone 0);
// - reads that come within the timeout of each other decode exactly like one read of all
//   the bytes: a sequence split anywhere still decodes;
// - after finish() nothing is left unfinished;
// - a complete control sequence (CSI, parameter bytes, intermediates, a final byte; an X10
//   mouse report) between "A" and "B" leaves A, at most one key, B: no reply of a terminal
//   is ever typed.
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

// The input's bytes made into one control sequence, framed as "A" ... "B".
std::string framed_sequence(std::string_view input, bool utf8, bool board) {
  std::string seq = utf8 && !input.empty() && (input[0] & 1) ? "\xc2\x9b" : "\x1b[";
  std::size_t i = input.empty() ? 0 : 1;
  std::size_t body = 0;
  for (; i < input.size() && (input[i] & 0x80) == 0; ++i, ++body) {
    seq += static_cast<char>(0x30 + input[i] % 16);  // parameter bytes
  }
  for (++i; i < input.size() && (input[i] & 0x80) == 0; ++i, ++body) {
    seq += static_cast<char>(0x20 + input[i] % 16);  // intermediates
  }
  std::uint8_t final_byte =
      i < input.size() ? 0x40 + static_cast<std::uint8_t>(input[i]) % 63 : 'y';
  // CSI [ begins the Linux console's F1-F5, no sequence of its own.
  if (body == 0 && final_byte == '[') final_byte = 'y';
  seq += static_cast<char>(final_byte);
  if (!board && body == 0 && final_byte == 'M') {
    for (int n = 0; n < 3; ++n, ++i) {
      const auto b = static_cast<std::uint8_t>(i + 1 < input.size() ? input[i + 1] : 0);
      seq += static_cast<char>(0x20 + b % 96);
    }
  }
  return "A" + seq + "B";
}

void check_framed(std::string_view input, KeyDecoder::Charset charset, KeyDecoder::Keys keys) {
  const std::string framed =
      framed_sequence(input, charset == KeyDecoder::Charset::utf8, keys == KeyDecoder::Keys::board);
  KeyDecoder d(charset, KeyDecoder::kTimeout, keys);
  d.feed(framed, Millis(0));
  d.finish();
  const std::string got = d.take();
  if (got.size() < 2 || got.front() != 'A' || got.back() != 'B') std::abort();
  const std::size_t middle = got.size() - 2;
  if (middle > 2 || (middle == 2 && got[1] != 0) || (middle == 1 && got[1] == 0)) std::abort();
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

  check_framed(input, charset, KeyDecoder::Keys::terminal);
  check_framed(input, charset, KeyDecoder::Keys::board);
  return 0;
}
