#!/usr/bin/env python3
"""Writes the web page's font: 256 glyphs of 16 bytes in code page 437 order (4096 bytes).

  webfont.py FONT.psf.gz OUT

Each byte's glyph is the one `make pictures` draws for the character the terminal edition
shows for that byte (cells2png.py's font lookup), so the page and the pictures agree pixel
for pixel.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cells2png  # noqa: E402


def glyph_char(byte):
    """The character the terminal edition writes for a code page 437 byte."""
    if byte < 0x20:
        return cells2png.LOW_GLYPHS[byte]
    if byte == 0x7F:
        return "\u2302"
    return bytes([byte]).decode("cp437")


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    height, glyphs, mapping = cells2png.load_psf(argv[1])
    if height != cells2png.CELL_H:
        sys.exit(f"{argv[1]}: glyphs are {height} pixels high, not {cells2png.CELL_H}")
    fallback = mapping.get(ord("?"), 0)
    out = b"".join(glyphs[mapping.get(ord(glyph_char(b)), fallback)] for b in range(256))
    with open(argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
