// A synthetic ANSI art stream for measuring terminal parsers: screens that start with an
// erase, lines under 80 columns of block glyphs and some text in changing renditions, gaps
// made with cursor-forward moves, each line ended by CR LF. The same start value gives the
// same bytes on every run and every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

std::string make_art_stream(std::size_t size, std::uint32_t start = 1994);

}  // namespace bench
