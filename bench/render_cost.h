// What drawing a recorded frame sequence costs: through the console's renderer (one buffer
// a frame, written as the terminal host writes it) and through ncurses (one refresh a
// frame), both into a pseudo-terminal whose other side is drained and counted so that the
// writer never blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "core/screen.h"
#include "vt/renderer.h"

namespace bench {

struct RenderCost {
  std::uint64_t bytes = 0;       // written for one pass over the frames, from a fresh terminal
  double cpu_ms = 0;             // CPU (user and system) of the drawing thread for one pass
  int passes = 0;                // passes the CPU figure is the mean of
  int frames_shown_wrong = 0;    // frames a terminal model did not show as the page has them
  std::uint64_t sync_bytes = 0;  // of `bytes`, the synchronized-output brackets of frames
};

// The first pass counts the bytes and checks every frame against a terminal model; then
// timed passes over the same sequence, each from a fresh terminal, are made until the
// drawing thread has used at least `min_cpu_ms` (three at least), and the CPU figure is
// their mean.
// `abilities` are those of the terminfo entry ncurses is set up on, so that both draw for
// the same terminal.
RenderCost render_ours(const std::vector<console::Screen>& frames,
                       console::vt::Renderer::Colors colors,
                       console::vt::TerminalAbilities abilities, double min_cpu_ms);

// ncurses (wide-character build) on the terminfo entry `term` (newterm): 16 colours as 128
// colour pairs of the standard colours, or on an entry with direct colour (xterm-direct) the
// same pairs of the exact VGA colours as 24-bit values (init_extended_pair); the code page
// 437 glyphs as their Unicode characters through add_wch (only the cells that changed since
// the previous frame), the cursor placed (or hidden with leaveok) and refresh() once a frame.
RenderCost render_ncurses(const std::vector<console::Screen>& frames, const char* term,
                          console::vt::Renderer::Colors colors, double min_cpu_ms);

}  // namespace bench
