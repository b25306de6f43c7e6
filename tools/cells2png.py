#!/usr/bin/env python3
"""Draws a captured terminal screen as a PNG, cell by cell, with a PC VGA bitmap font.

Input: the screen as `tmux capture-pane -p -e -N` prints it (one line a row, UTF-8 text with
SGR colour sequences) on standard input. Output: a PNG of 9x16 pixels a cell, as a VGA text
mode shows it: the font's 8 columns and a ninth that repeats the eighth for the line glyphs
0xC0-0xDF of code page 437 and is blank for every other glyph.

  cells2png.py FONT.psf.gz OUT.png [--cursor COLUMN,ROW] < capture

FONT is a PSF font (version 1 or 2) with a Unicode table, 8 pixels wide, in code page 437
glyph order (the PC's own 8x16 font). --cursor draws the text cursor, 0-based, as the
bottom two scan lines of that cell in its foreground colour.

Only the standard library is used, so that the pictures can be remade on any machine with
Python 3.
"""

import gzip
import re
import struct
import sys
import zlib

COLUMNS, ROWS = 80, 25
CELL_W, CELL_H = 9, 16

# The VGA palette by PC colour number, and the SGR colour number of each PC colour (PC
# colours are blue-green-red from bit 0, SGR colours red-green-blue).
VGA = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
       (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
       (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
       (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
SGR_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
DEFAULT_FG, DEFAULT_BG = VGA[7], VGA[0]

# The PC symbols that code page 437 shows for 0x01-0x1F and 0x7F.
LOW_GLYPHS = "\u0020☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_table():
    """Unicode character -> code page 437 byte."""
    table = {}
    for byte in range(256):
        if byte < 0x20:
            ch = LOW_GLYPHS[byte]
        elif byte == 0x7F:
            ch = "⌂"
        else:
            ch = bytes([byte]).decode("cp437")
        table.setdefault(ch, byte)
    table["\u00a0"] = 0xFF  # no-break space, the glyph of 0xFF
    return table


def load_psf(path):
    """(height, glyph bitmaps, Unicode code point -> glyph index) of a PSF font."""
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    mapping = {}
    if data[:4] == b"\x72\xb5\x4a\x86":  # PSF2
        _, _, header, flags, count, size, height, width = struct.unpack("<8I", data[:32])
        if width != 8:
            sys.exit(f"{path}: glyphs are {width} pixels wide, not 8")
        glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        if flags & 1:
            entries = data[header + count * size:].split(b"\xff")
            for index, entry in enumerate(entries[:count]):
                for ch in entry.split(b"\xfe")[0].decode("utf-8", "replace"):
                    mapping.setdefault(ord(ch), index)
        return height, glyphs, mapping
    if data[:2] != b"\x36\x04":
        sys.exit(f"{path}: not a PSF font")
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    if mode & 2:
        at = 4 + count * height
        for index in range(count):
            while True:
                (code,) = struct.unpack("<H", data[at:at + 2])
                at += 2
                if code == 0xFFFF:
                    break
                if code != 0xFFFE:
                    mapping.setdefault(code, index)
    return height, glyphs, mapping


def xterm_256(n):
    if n < 16:
        return VGA[SGR_TO_PC[n & 7] + (8 if n >= 8 else 0)]
    if n < 232:
        n -= 16
        level = [0, 95, 135, 175, 215, 255]
        return (level[n // 36], level[n // 6 % 6], level[n % 6])
    grey = 8 + 10 * (n - 232)
    return (grey, grey, grey)


SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?:]*[ -/]*[@-~]|[@-Z\\-_]|.)")


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg, self.bold, self.reverse = None, None, False, False

    def apply(self, params):
        p = [int(x) if x else 0 for x in re.split("[;:]", params)] if params else [0]
        i = 0
        while i < len(p):
            n = p[i]
            if n == 0:
                self.reset()
            elif n == 1:
                self.bold = True
            elif n == 22:
                self.bold = False
            elif n == 7:
                self.reverse = True
            elif n == 27:
                self.reverse = False
            elif 30 <= n <= 37:
                self.fg = ("pc", SGR_TO_PC[n - 30])
            elif 90 <= n <= 97:
                self.fg = ("pc", SGR_TO_PC[n - 90] + 8)
            elif 40 <= n <= 47:
                self.bg = ("pc", SGR_TO_PC[n - 40])
            elif 100 <= n <= 107:
                self.bg = ("pc", SGR_TO_PC[n - 100] + 8)
            elif n == 39:
                self.fg = None
            elif n == 49:
                self.bg = None
            elif n in (38, 48) and i + 1 < len(p):
                if p[i + 1] == 5 and i + 2 < len(p):
                    colour, i = ("rgb", xterm_256(p[i + 2])), i + 2
                elif p[i + 1] == 2 and i + 4 < len(p):
                    colour, i = ("rgb", tuple(p[i + 2:i + 5])), i + 4
                else:
                    colour = None
                if n == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            i += 1

    def colours(self):
        def rgb(c, default):
            if c is None:
                return default
            return VGA[c[1]] if c[0] == "pc" else c[1]

        fg = self.fg
        if self.bold and fg is not None and fg[0] == "pc" and fg[1] < 8:
            fg = ("pc", fg[1] + 8)
        fg, bg = rgb(fg, DEFAULT_FG), rgb(self.bg, DEFAULT_BG)
        return (bg, fg) if self.reverse else (fg, bg)


def parse(capture):
    """80x25 cells of (character, foreground, background) from a capture."""
    blank = (" ", DEFAULT_FG, DEFAULT_BG)
    screen = [[blank] * COLUMNS for _ in range(ROWS)]
    pen = Pen()
    for row, line in enumerate(capture.split("\n")[:ROWS]):
        column, at = 0, 0
        while at < len(line):
            if line[at] == "\x1b":
                m = SGR.match(line, at)
                if m:
                    pen.apply(m.group(1))
                    at = m.end()
                    continue
                m = OTHER_ESCAPE.match(line, at)
                at = m.end() if m else at + 1
                continue
            if column < COLUMNS:
                fg, bg = pen.colours()
                screen[row][column] = (line[at], fg, bg)
            column += 1
            at += 1
    return screen


def write_png(path, width, height, pixels):
    """An indexed-colour PNG of `pixels` (rows of RGB tuples)."""
    palette = sorted({c for row in pixels for c in row})
    if len(palette) > 256:
        sys.exit("more than 256 colours")
    index = {c: i for i, c in enumerate(palette)}
    depth = 4 if len(palette) <= 16 else 8
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        if depth == 8:
            raw.extend(index[c] for c in row)
        else:
            for x in range(0, width, 2):
                hi = index[row[x]]
                lo = index[row[x + 1]] if x + 1 < width else 0
                raw.append(hi << 4 | lo)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def render(screen, font, cursor):
    height, glyphs, mapping = font
    if height != CELL_H:
        sys.exit(f"the font is {height} pixels high, not {CELL_H}")
    to_cp437 = cp437_table()
    pixels = [[DEFAULT_BG] * (COLUMNS * CELL_W) for _ in range(ROWS * CELL_H)]
    for row in range(ROWS):
        for column in range(COLUMNS):
            ch, fg, bg = screen[row][column]
            glyph = glyphs[mapping.get(ord(ch), mapping.get(ord("?"), 0))]
            line_glyph = 0xC0 <= to_cp437.get(ch, 0) <= 0xDF
            for y in range(CELL_H):
                bits = glyph[y]
                out = pixels[row * CELL_H + y]
                x0 = column * CELL_W
                for x in range(8):
                    out[x0 + x] = fg if bits & (0x80 >> x) else bg
                out[x0 + 8] = fg if line_glyph and bits & 1 else bg
            if cursor == (column, row):
                for y in (CELL_H - 2, CELL_H - 1):
                    out = pixels[row * CELL_H + y]
                    for x in range(CELL_W - 1):
                        out[column * CELL_W + x] = fg
    return pixels


def main(argv):
    if len(argv) not in (3, 5) or (len(argv) == 5 and argv[3] != "--cursor"):
        sys.exit(__doc__)
    cursor = None
    if len(argv) == 5:
        column, row = argv[4].split(",")
        cursor = (int(column), int(row))
    font = load_psf(argv[1])
    screen = parse(sys.stdin.buffer.read().decode("utf-8", "replace"))
    write_png(argv[2], COLUMNS * CELL_W, ROWS * CELL_H, render(screen, font, cursor))


if __name__ == "__main__":
    main(sys.argv)
