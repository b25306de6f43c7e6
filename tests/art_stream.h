// ANSI streams for measuring and checking terminal parsers. The same start value gives the
// same bytes on every run and every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

// Synthetic art, written to look like what the driver meets: screens that start with an
// erase, lines under 80 columns of block glyphs and some text in changing renditions, gaps
// made with cursor-forward moves, each line ended by CR LF.
std::string make_art_stream(std::size_t size, std::uint32_t start = 1994);

// The programs' own screen files (the logos and the questionnaire's pages), line by line,
// the files in a new random order each round and runs of one to three random renditions
// between lines: art the driver's author did not shape.
std::string make_screen_files_stream(std::size_t size, std::uint32_t start = 1993);

// Plain art lines: 79 block glyphs and a CR LF, no sequences at all; long runs only.
std::string make_plain_lines_stream(std::size_t size, std::uint32_t start = 1995);

}  // namespace bench
