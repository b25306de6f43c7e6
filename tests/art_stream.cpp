#include "art_stream.h"

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "loader_lib_data.h"
#include "vrxapp_lib_data.h"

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
  // (std::uniform_int_distribution is left to each library to define.)
  unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }

  // One to three renditions, as ESC [ ... m each.
  void renditions(std::string& out) {
    for (unsigned n = 1 + pick(3); n > 0; --n) {
      out += "\x1B[";
      out += kRenditions[pick(std::size(kRenditions))];
      out += 'm';
    }
  }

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

// Each screen file's lines, each with its CR LF.
std::vector<std::vector<std::string_view>> screen_file_lines() {
  const std::span<const unsigned char> files[] = {
      generator::art::vrxlogo_ans, generator::art::vrx2_ans, generator::art::vrx3_ans,
      loader::art::small_logo_ans, loader::art::large_logo_ans};
  std::vector<std::vector<std::string_view>> lines;
  for (const auto& file : files) {
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    std::vector<std::string_view>& of_file = lines.emplace_back();
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      end = end == std::string_view::npos ? text.size() : end + 1;
      of_file.push_back(text.substr(at, end - at));
      at = end;
    }
  }
  return lines;
}

std::string make_art_stream(std::size_t size, std::uint32_t start) {
  Generator generator(start);
  std::string out;
  out.reserve(size + 8192);
  while (out.size() < size) generator.screen(out);
  out.resize(size);
  return out;
}

std::string make_screen_files_stream(std::size_t size, std::uint32_t start) {
  const std::vector<std::vector<std::string_view>> files = screen_file_lines();
  Generator generator(start);
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::string out;
  out.reserve(size + 8192);
  while (out.size() < size) {
    // A new order each round, by Fisher-Yates on the generator's own numbers.
    for (std::size_t i = order.size() - 1; i > 0; --i) {
      std::swap(order[i], order[generator.pick(static_cast<unsigned>(i + 1))]);
    }
    for (std::size_t f : order) {
      for (std::string_view line : files[f]) {
        if (generator.pick(2) == 0) generator.renditions(out);
        out += line;
      }
    }
  }
  out.resize(size);
  return out;
}

std::string make_plain_lines_stream(std::size_t size, std::uint32_t start) {
  Generator generator(start);
  std::string out;
  out.reserve(size + 128);
  while (out.size() < size) {
    for (int i = 0; i < 79; ++i) out += static_cast<char>(0xB0 + generator.pick(0x30));
    out += "\r\n";
  }
  out.resize(size);
  return out;
}

}  // namespace bench
