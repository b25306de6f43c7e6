// Random key streams from a fixed start value, for the soak runs: DOS key bytes for the
// scripted host (extended keys as 0 and a scan code) and terminal key sequences for the
// pseudo-terminal. Each stream is the same for the same start value, so a failing run can
// be replayed from the value its trace prints.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace random_keys {

class Source {
 public:
  explicit Source(std::uint32_t start_value) : rng_(start_value) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
  }

  // A printable ASCII character, a byte from 128 up, or a control byte 1-31.
  std::string printable() { return std::string(1, static_cast<char>(between(32, 126))); }
  std::string high() { return std::string(1, static_cast<char>(between(128, 255))); }
  std::string control() { return std::string(1, static_cast<char>(between(1, 31))); }
  // An extended key: mostly one the programs know, sometimes any scan code.
  std::string extended() {
    static const std::vector<int> kKnown = {71, 72, 73,  75, 77, 79, 80, 81,  82,
                                            83, 96, 103, 19, 24, 59, 68, 133, 134};
    const int scan = chance(70) ? pick(kKnown) : between(1, 255);
    return std::string(1, '\0') + static_cast<char>(scan);
  }
  // A DOS key of any kind, by rough shares.
  std::string any_dos_key() {
    const int r = below(100);
    if (r < 50) return printable();
    if (r < 60) return high();
    if (r < 75) return control();
    return extended();
  }

  // A key as a terminal sends it: text (ASCII or UTF-8), a known key sequence, a control
  // byte other than the terminal's signal characters, or a sequence no key sends.
  std::string terminal_key() {
    static const std::vector<std::string> kSequences = {
        "\x1b[A",     "\x1b[B",    "\x1b[C",      "\x1b[D",      "\x1bOA",   "\x1bOB",
        "\x1b[H",     "\x1b[F",    "\x1b[1~",     "\x1b[4~",     "\x1b[2~",  "\x1b[3~",
        "\x1b[5~",    "\x1b[6~",   "\x1bOP",      "\x1b[21~",    "\x1b[24~", "\x1b[1;5R",
        "\x1b[21;5~", "\x1b[13^",  "\x1b[[A",     "\x1br",       "\x1bo",    "\x1b[1;2P",
        "\x1b[Z",     "\x1b[200~", "\x1b[99;99H", "\x1b]0;x\x07"};
    static const std::vector<std::string> kText = {
        "\xc3\xa9",         "\xc3\xbc", "\xe2\x94\x80", "\xe2\x82\xac",
        "\xf0\x9f\x98\x80", "\x9b",     "\xc2\x9b"};
    const int r = below(100);
    if (r < 45) return printable();
    if (r < 52) return pick(kText);
    if (r < 62) return "\r";
    if (r < 67) return "\x7f";
    if (r < 87) return pick(kSequences);
    if (r < 90) return "\x1b";  // a lone Esc, when nothing follows it at once
    // Control bytes, but not Ctrl+C, Ctrl+\ and Ctrl+Z, which signal.
    int c;
    do {
      c = between(1, 31);
    } while (c == 0x03 || c == 0x1c || c == 0x1a);
    return std::string(1, static_cast<char>(c));
  }

 private:
  std::mt19937 rng_;
};

// Bytes shown readably in a trace: printable ASCII as it is, the rest as \xNN.
inline std::string printable(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 32 && b < 127 && b != '\\') {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace random_keys
