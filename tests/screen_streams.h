// The programs' key screens as byte streams for real terminals: each screen as the renderer
// writes it (every frame of a scripted run, diffed, with the abilities and colours chosen
// for the terminal) and as a plain reference drawn cell by cell (an absolute move and the
// full colour before every glyph, nothing optional). A terminal that shows the two the same
// shows the renderer's output right.
#pragma once

#include <string>
#include <vector>

#include "core/screen.h"
#include "terminal/terminal_host.h"

namespace streams {

struct KeyScreen {
  std::string name;                     // "vrxapp-form" and the like
  std::vector<console::Screen> frames;  // every page of the run, the key screen last
};

// Each program's key screens: its first screen, a list move, form editing with Backspace,
// Delete and Insert, a caption fade, a box closing over the background. Runs the programs
// in scratch directories.
std::vector<KeyScreen> key_screens();

// The renderer's bytes for `frames` in turn, as the terminal host would write them with
// `options` (no leave: the terminal keeps the last page).
std::string rendered(const std::vector<console::Screen>& frames,
                     const console::terminal::TerminalOptions& options);

// The plain reference for `page` in the same colour form and glyphs as `options`: reset,
// clear, every cell by CUP, SGR 0 and its colours, the glyph; then the cursor.
std::string plain(const console::Screen& page, const console::terminal::TerminalOptions& options);

}  // namespace streams
