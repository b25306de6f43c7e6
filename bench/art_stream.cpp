#include "art_stream.h"

#include <random>

namespace bench {
namespace {

// Renditions as art editors write them (parameters of ESC [ ... m).
constexpr const char* kRenditions[] = {
    "0",         "0;1;30", "0;34;44", "0;1;34;44", "1;36", "0;36", "0;1;36;46",
    "0;1;30;47", "37",     "40",      "44",        "1",    "0;1",  "0;34",
};
constexpr const char* kWords[] = {"the ", "art ", "pack ", "VRX ", "1994 ", "by ", "group "};

class Generator {
 public:
  explicit Generator(std::uint32_t start) : random_(start) {}

  // A number in [0, n); from the engine's raw output, which the standard fixes.
  unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }

  void screen(std::string& out) {
    out += "\x1B[40m\x1B[2J";  // black background, erase the page and home
    for (int line = 0; line < 23; ++line) this->line(out);
    out += "\x1B[0m\x1B[255D";  // reset the rendition, cursor to column 1
  }

 private:
  void line(std::string& out) {
    int width = 0;
    const int target = 40 + static_cast<int>(pick(40));  // 40-79 columns
    while (width < target) {
      const int room = target - width;
      switch (pick(8)) {
        case 0:
        case 1: {  // a change of rendition
          out += "\x1B[";
          out += kRenditions[pick(std::size(kRenditions))];
          out += 'm';
          break;
        }
        case 2: {  // a gap: ESC [ n C
          const int n = 1 + static_cast<int>(pick(5));
          if (n > room) break;
          out += "\x1B[" + std::to_string(n) + "C";
          width += n;
          break;
        }
        case 3: {  // a few words of text
          const std::string word = kWords[pick(std::size(kWords))];
          if (static_cast<int>(word.size()) > room) break;
          out += word;
          width += static_cast<int>(word.size());
          break;
        }
        default: {  // a run of block glyphs 0xB0-0xDF
          const int n = std::min(room, 1 + static_cast<int>(pick(12)));
          for (int i = 0; i < n; ++i) out += static_cast<char>(0xB0 + pick(0x30));
          width += n;
        }
      }
    }
    out += "\r\n";
  }

  std::mt19937 random_;
};

}  // namespace

std::string make_art_stream(std::size_t size, std::uint32_t start) {
  Generator generator(start);
  std::string out;
  out.reserve(size + 8192);
  while (out.size() < size) generator.screen(out);
  out.resize(size);
  return out;
}

}  // namespace bench
