/*
 * Replays scripted program runs and turns the recorded pages into terminal byte streams.
 * key_screens() runs each entry of a fixed table on a scripted host and returns every page it
 * showed under the entry's name. Those pages can then go to rendered(), which feeds a sequence
 * through the real renderer, or to plain(), which writes one page cell by cell without the
 * renderer's frame logic. Both take the same terminal options, though plain() reads only the
 * colour mode and the glyph set.
 */
#include "screen_streams.h"

#include <string_view>

#include "core/scripted_host.h"
#include "dos/run.h"
#include "generator/flow.h"
#include "loader/loader.h"
#include "package/package.h"
#include "scratch_dir.h"
#include "vt/renderer.h"

namespace streams {
namespace {

namespace keys = console::keys;

struct Run {
  const char* name;
  console::dos::Entry entry;
  std::string script;       // DOS key bytes, each 10 ms after the one before
  console::Millis limit{};  // a time limit instead of keys (loader animates)
};

// Appends by length, so the zero byte that starts an extended key is kept.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

std::vector<console::Screen> frames_of(const Run& run) {
  // A zero limit means the script drives the run; the hour is then just an upper bound.
  console::ScriptedHost host(run.limit.count() > 0 ? run.limit : std::chrono::hours(1));
  console::Millis at{0};
  for (std::size_t i = 0; i < run.script.size();) {
    // An extended key is a zero and a scan code and must arrive as one event: "y\0P" gives "y" at
    // 10 ms and "\0P" at 20 ms. A zero at the very end goes alone.
    const std::size_t n = run.script[i] == '\0' && i + 1 < run.script.size() ? 2 : 1;
    at += console::Millis(10);
    host.type_at(at, std::string_view(run.script).substr(i, n));
    i += n;
  }
  // Must outlive run_program: files written relative to the current directory land here. The
  // change of directory affects the whole process until this function returns.
  const vrx_testing::ScratchDir scratch("vrx-streams", vrx_testing::ScratchDir::Enter::yes);
  console::dos::run_program(host, {}, run.entry);
  std::vector<console::Screen> frames;
  for (const console::Frame& f : host.frames()) frames.push_back(f.page);
  return frames;
}

// The VGA palette and PC to SGR colour order, as the renderer's.
constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// Swaps the blue and red bits and drops any above the low three: PC 1 becomes 4, PC 6 becomes 3.
constexpr int sgr_index(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

std::string rgb(std::uint32_t c) {
  return std::to_string(c >> 16) + ";" + std::to_string((c >> 8) & 0xFF) + ";" +
         std::to_string(c & 0xFF);
}

}  // namespace

std::vector<KeyScreen> key_screens() {
  const std::string to_form = "\r\r1\r";  // vrxapp: the two prompts, the menu's first page
  const std::string brivolox_to_list =
      cat({"y", "Night Owl\r", "Jane Roe\r", "555-0123\r", "Evenings\r", "n", "Springfield\r",
           "OH\r", "12345\r", "The Owl's Nest\r", "555-0199\r", "OwlBoard 2.1\r"});
  const Run runs[] = {
      {"vrxapp-first", generator::run, ""},
      {"vrxapp-second", generator::run, "\r"},
      {"vrxapp-form", generator::run,
       cat({to_form, "Night Oxl", keys::left, keys::left, keys::del, keys::insert, "w", keys::end,
            "abc", keys::backspace, keys::home, keys::del})},
      {"brivolox-first", package::run, ""},
      {"brivolox-list", package::run, cat({brivolox_to_list, keys::down, keys::down, keys::up})},
      {"brivolox-box-closed", package::run,
       cat({brivolox_to_list, keys::down, keys::down, keys::up, "\r"})},
      {"loader-logo", loader::run, "", console::Millis(500)},
      {"loader-fade", loader::run, "", console::Millis(1000 + 8925 / 2)},
  };
  std::vector<KeyScreen> out;
  for (const Run& r : runs) out.push_back({r.name, frames_of(r)});
  return out;
}

std::string rendered(const std::vector<console::Screen>& frames,
                     const console::terminal::TerminalOptions& options) {
  // One renderer takes all the frames in order, so the result is one continuous stream.
  console::vt::Renderer r(
      options.colors,
      options.cp437 ? console::vt::Renderer::Glyphs::cp437 : console::vt::Renderer::Glyphs::utf8,
      options.shapes, options.abilities);
  std::string out;
  for (const console::Screen& page : frames) out += r.frame(page);
  return out;
}

std::string plain(const console::Screen& page, const console::terminal::TerminalOptions& options) {
  using Colors = console::vt::Renderer::Colors;
  const auto glyphs =
      options.cp437 ? console::vt::Renderer::Glyphs::cp437 : console::vt::Renderer::Glyphs::utf8;
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell cell = page.at(column, row);
      const int fg = console::foreground_of(cell.attr), bg = console::background_of(cell.attr);
      // Each cell gets its own position, row before column, and a reset, so neither wrapping nor
      // the previous cell's colours matter.
      out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H\x1b[0;";
      if (options.colors == Colors::truecolor) {
        out += "38;2;" + rgb(kVga[fg]) + ";48;2;" + rgb(kVga[bg]);
      } else if (options.colors == Colors::standard) {
        // Foreground 14 gives 90 + 3 = 93 here, and "1;33" in the branch below, where bold stands
        // for brightness.
        out += std::to_string(fg < 8 ? 30 + sgr_index(fg) : 90 + sgr_index(fg - 8)) + ";" +
               std::to_string(40 + sgr_index(bg));
      } else {
        out += std::string(fg >= 8 ? "1;" : "") + std::to_string(30 + sgr_index(fg & 7)) + ";" +
               std::to_string(40 + sgr_index(bg));
      }
      out += 'm';
      console::vt::Renderer::append_glyph(out, glyphs, cell.glyph);
    }
  }
  const console::Cursor& cursor = page.cursor();
  // Comes last because drawing the cells has moved the cursor.
  out += "\x1b[" + std::to_string(cursor.row) + ";" + std::to_string(cursor.column) + "H";
  out += cursor.visible ? "\x1b[?25h" : "\x1b[?25l";
  return out;
}

}  // namespace streams
