// The intro as data: a fixed script of output strings, waits and key tests, played by
// player.h. The order of everything the intro does is read off these tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace loader {

enum class Op : std::uint8_t {
  write,     // one output string, written whole to standard output
  wait,      // `ms` milliseconds
  key_test,  // ends the run when a key is waiting; takes nothing
};

struct Step {
  Op op;
  std::string text;  // write: the output string
  int ms = 0;        // wait: the duration
  friend bool operator==(const Step&, const Step&) = default;
};

struct Script {
  std::vector<Step> intro;  // played once: the small logo, its second, the large logo
  std::vector<Step> cycle;  // the caption cycle, played again and again
};

// Where a caption tests for a key.
enum class Tests : std::uint8_t {
  after_writes,  // right after states 1-5 are written, before their waits
  after_waits,   // after state 1 is written, and after the waits of states 1-4
};

struct Caption {
  std::string_view text;  // code page 437
  Tests tests;
};

inline constexpr int kCaptionRow = 24;

// The six captions in the order of the cycle.
inline constexpr std::array<Caption, 6> kCaptions{{
    {"VRX \xAF Pigmentry Design", Tests::after_writes},
    {"Proudly Presents", Tests::after_waits},
    {"The VRX Christmas ANSi Pack \xAF Frostbite", Tests::after_writes},
    {"Loader Coded By Vantor Of VRX, December '93", Tests::after_writes},
    {"Logos Drawn By Corvane Of VRX \xAF The /\xB4NSi Crew", Tests::after_writes},
    {"Greets To All, And To All A Good Night!", Tests::after_writes},
}};

struct FadeState {
  std::string_view color;  // select-graphic-rendition sequence
  int wait_ms;
};

// Every caption brightens from dark grey to white and dims to black.
inline constexpr std::array<FadeState, 6> kFade{{
    {"\x1B[0;1;30m", 175},  // dark grey on black
    {"\x1B[0m", 175},       // light grey on black
    {"\x1B[0;1m", 500},     // white on black
    {"\x1B[0m", 175},       // light grey on black
    {"\x1B[0;1;30m", 175},  // dark grey on black
    {"\x1B[0;30m", 275},    // black on black: invisible
}};
// The black state of the last caption holds longer before the cycle starts again.
inline constexpr int kLastBlackMs = 350;

// Column where a caption of `length` characters starts, centred on the 80-column row.
constexpr int caption_column(std::size_t length) { return static_cast<int>((80 - length) / 2 + 1); }

// The output string of one fade state of a caption: cursor to its place on row 24, the
// state's colours, the text, a line end.
std::string caption_state(const Caption& caption, const FadeState& state);

// Builds the whole script from the logos and the tables above.
Script intro_script();

}  // namespace loader
