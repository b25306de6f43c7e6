#!/usr/bin/env python3
"""Draws the two stored screens of the application package.

    python3 draw_art.py        writes intro.bin and end.bin beside itself

Each .bin file is a raw 80x25 text page: 4000 bytes, a code page 437 character and an
attribute (foreground in bits 0-3, background in bits 4-6, blink never set) for every cell,
row by row. The .bin files are what the program embeds; this script is only a way to
redraw them.
"""
import math
import os

COLUMNS, ROWS = 80, 25
BLANK = (0x20, 0x0F)  # the blank cell of both screens: a space, white on black

FULL, UPPER, LOWER, LEFT_HALF, RIGHT_HALF = 0xDB, 0xDF, 0xDC, 0xDD, 0xDE
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2
SMALL_SQUARE, DOT, MIDDLE_DOT = 0xFE, 0xF9, 0xFA
H_DOUBLE, V_DOUBLE = 0xCD, 0xBA
TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT = 0xC9, 0xBB, 0xC8, 0xBC
H_SINGLE = 0xC4


class Page:
    """An 80x25 page of (character, attribute); positions are (column, row), 1-based."""

    def __init__(self):
        self.cells = [[BLANK] * COLUMNS for _ in range(ROWS)]

    def put(self, column, row, char, fg, bg=0):
        assert 1 <= column <= COLUMNS and 1 <= row <= ROWS, (column, row)
        assert 0 <= fg <= 15 and 0 <= bg <= 7
        self.cells[row - 1][column - 1] = (char, (bg << 4) | fg)

    def get(self, column, row):
        return self.cells[row - 1][column - 1]

    def text(self, column, row, s, fg, bg=0):
        for i, ch in enumerate(s):
            self.put(column + i, row, ord(ch), fg, bg)

    def bytes(self):
        out = bytearray()
        for row in self.cells:
            for char, attr in row:
                out += bytes((char, attr))
        assert len(out) == 4000
        return bytes(out)


# --- shading ------------------------------------------------------------------------------

# From dark to light: (glyph, fg, bg). Each step mixes two neighbouring colours a little
# further, the way the shade glyphs were used for smooth ramps.
BLUE_RAMP = [
    (LIGHT, 1, 0), (MEDIUM, 1, 0), (DARK, 1, 0), (FULL, 1, 0),
    (LIGHT, 3, 1), (MEDIUM, 3, 1), (DARK, 3, 1), (FULL, 3, 0),
    (LIGHT, 11, 3), (MEDIUM, 11, 3), (DARK, 11, 3), (FULL, 11, 0),
    (DARK, 15, 3), (FULL, 15, 0),
]


def ramp_cell(page, column, row, level):
    level = max(0, min(len(BLUE_RAMP) - 1, level))
    glyph, fg, bg = BLUE_RAMP[level]
    page.put(column, row, glyph, fg, bg)


# --- the emblem: a wire globe with a mast and a beacon, on a plinth --------------------------

GLOBE_COLUMN, GLOBE_ROW = 23.5, 12.0  # centre, in cell coordinates
GLOBE_RX, GLOBE_RY = 12.4, 6.6       # radii in columns and rows (a cell is twice as tall)
LIGHT_DIR = (-0.55, -0.6, 0.58)      # from the upper left, towards the viewer


def globe_point(column, row):
    """Unit sphere coordinates of a cell's centre, or None outside the globe."""
    x = (column - GLOBE_COLUMN) / GLOBE_RX
    y = (row - GLOBE_ROW) / GLOBE_RY
    r2 = x * x + y * y
    if r2 > 1.0:
        return None
    return x, y, math.sqrt(1.0 - r2)


def draw_globe(page):
    tilt = 0.35  # the meridians lean, so the globe reads as turning
    for row in range(4, 21):
        for column in range(9, 39):
            p = globe_point(column, row)
            if p is None:
                continue
            x, y, z = p
            light = x * LIGHT_DIR[0] + y * LIGHT_DIR[1] + z * LIGHT_DIR[2]
            level = int(round((light + 0.25) / 1.25 * (len(BLUE_RAMP) - 1)))
            # Grid: latitude rows and meridians drawn a few steps darker.
            latitude = math.asin(max(-1.0, min(1.0, y)))
            longitude = math.atan2(x + tilt * y, z)
            on_latitude = abs((latitude / (math.pi / 6)) - round(latitude / (math.pi / 6))) < 0.12
            on_meridian = abs((longitude / (math.pi / 5)) - round(longitude / (math.pi / 5))) < 0.13
            if on_latitude or on_meridian:
                level -= 5
            ramp_cell(page, column, row, max(level, 1))
    # The rim: half blocks above and below soften the top and bottom edges.
    for column in range(9, 39):
        for row in range(4, 21):
            if page.get(column, row) != BLANK:
                continue
            below = globe_point(column, row + 0.5)
            above = globe_point(column, row - 0.5)
            if below is not None:
                page.put(column, row, LOWER, 1)
            elif above is not None:
                page.put(column, row, UPPER, 1)


def draw_nodes(page):
    """Boards of the network: bright squares on the globe's face, linked by the grid."""
    for column, row in ((17, 8), (26, 7), (21, 11), (30, 12), (15, 14), (25, 16)):
        _, attr = page.get(column, row)
        page.put(column, row, SMALL_SQUARE, 15, (attr >> 4) & 7)


def draw_mast(page):
    # Row 1: the beacon and its glow, columns 20-27.
    page.put(20, 1, LIGHT, 3)
    page.put(21, 1, MEDIUM, 11)
    page.put(22, 1, LOWER, 15)
    page.put(23, 1, FULL, 15)
    page.put(24, 1, FULL, 15)
    page.put(25, 1, LOWER, 15)
    page.put(26, 1, MEDIUM, 11)
    page.put(27, 1, LIGHT, 3)
    # The mast down to the globe's pole.
    for row in (2, 3, 4):
        page.put(23, row, RIGHT_HALF, 7)
        page.put(24, row, LEFT_HALF, 8)
    page.put(22, 2, UPPER, 7)
    page.put(25, 2, UPPER, 8)
    # Signal arcs to either side of the beacon.
    for i, (column, row) in enumerate(((17, 2), (15, 3), (14, 4), (13, 5))):
        page.put(column, row, MIDDLE_DOT if i % 2 else DOT, 3 if i < 2 else 1)
    for i, (column, row) in enumerate(((30, 2), (32, 3), (33, 4), (34, 5))):
        page.put(column, row, MIDDLE_DOT if i % 2 else DOT, 3 if i < 2 else 1)


def draw_plinth(page):
    rows = [(20, 19, 28), (21, 16, 31), (22, 12, 35), (23, 8, 35)]
    for row, first, last in rows:
        for column in range(first, last + 1):
            if page.get(column, row) != BLANK and row < 21:
                continue
            edge = min(column - first, last - column)
            if row == 23:
                glyph = UPPER
                fg = 8 if edge < 3 else 7
                page.put(column, row, glyph, fg)
                continue
            shade = [LIGHT, MEDIUM, DARK][min(edge, 2)] if edge < 3 else FULL
            fg = 7 if column < GLOBE_COLUMN + 3 else 8
            page.put(column, row, shade, fg, 0)
    # A small stand between globe and plinth.
    for row in (19, 20):
        for column in (22, 23, 24, 25):
            if page.get(column, row) == BLANK:
                page.put(column, row, FULL, 7 if column < 24 else 8)


def draw_stars(page):
    stars = [(3, 3), (6, 8), (2, 14), (5, 19), (9, 22), (36, 3), (4, 11), (8, 16), (37, 21)]
    for i, (column, row) in enumerate(stars):
        if page.get(column, row) == BLANK:
            page.put(column, row, DOT if i % 3 else ord('+'), 8 if i % 2 else 7)


# --- the logotype: BRIVOLOX in block letters, framed ---------------------------------------

LETTERS = {
    "B": ["\xdb\xdb\xdb\xdc", "\xdb\xdb \xdb", "\xdb\xdb\xdb\xdc", "\xdb\xdb \xdb",
          "\xdb\xdb\xdb\xdf"],
    "R": ["\xdb\xdb\xdb\xdc", "\xdb\xdb \xdb", "\xdb\xdb\xdb\xdf", "\xdb\xdb\xdf\xdc",
          "\xdb\xdb \xdb"],
    "I": ["\xdb\xdb", "\xdb\xdb", "\xdb\xdb", "\xdb\xdb", "\xdb\xdb"],
    "V": ["\xdb\xdb \xdb", "\xdb\xdb \xdb", "\xdb\xdb \xdb", "\xde\xdb\xdc\xdf",
          " \xdf\xdf "],
    "O": ["\xdc\xdb\xdb\xdc", "\xdb\xdb \xdb", "\xdb\xdb \xdb", "\xdb\xdb \xdb",
          "\xdf\xdb\xdb\xdf"],
    "L": ["\xdb\xdb  ", "\xdb\xdb  ", "\xdb\xdb  ", "\xdb\xdb  ", "\xdb\xdb\xdb\xdb"],
    "X": ["\xdb\xdb \xdb", "\xdf\xdb\xdc\xdf", " \xdb\xdb ", "\xdc\xdb\xdf\xdc",
          "\xdb\xdb \xdb"],
}
# The letters' face by cell row: white light on top, sinking through cyan into blue.
FACE = [15, 11, 11, 3, 9]
FRAME_LEFT, FRAME_RIGHT, FRAME_TOP, FRAME_BOTTOM = 37, 79, 2, 9


def draw_logotype(page):
    # The frame: a solid band drawn with half blocks, shaded at its corners.
    for column in range(FRAME_LEFT, FRAME_RIGHT + 1):
        page.put(column, FRAME_TOP, LOWER, 1)
        page.put(column, FRAME_BOTTOM, UPPER, 1)
    for row in range(FRAME_TOP + 1, FRAME_BOTTOM):
        page.put(FRAME_LEFT, row, FULL, 1)
        page.put(FRAME_RIGHT, row, FULL, 1)
    for column, glyph in ((FRAME_LEFT, LIGHT), (FRAME_LEFT + 1, MEDIUM), (FRAME_LEFT + 2, DARK)):
        page.put(column, FRAME_TOP, glyph, 9, 0)
    for column, glyph in ((FRAME_RIGHT, LIGHT), (FRAME_RIGHT - 1, MEDIUM),
                          (FRAME_RIGHT - 2, DARK)):
        page.put(column, FRAME_BOTTOM, glyph, 9, 0)
    # A faint dotted field inside the frame.
    for row in range(FRAME_TOP + 1, FRAME_BOTTOM):
        for column in range(FRAME_LEFT + 1, FRAME_RIGHT):
            if (column + 2 * row) % 7 == 0:
                page.put(column, row, MIDDLE_DOT, 1)
    # The letters, one blank column apart, centred in the frame; a dark grey extrusion one
    # cell right and one down gives them depth.
    word = "BRIVOLOX"
    width = sum(len(LETTERS[ch][0]) for ch in word) + len(word) - 1
    left = FRAME_LEFT + 1 + (FRAME_RIGHT - FRAME_LEFT - 1 - width) // 2
    top = FRAME_TOP + 1
    face = {}
    column = left
    for ch in word:
        rows = LETTERS[ch]
        for dy, line in enumerate(rows):
            for dx, glyph in enumerate(line):
                if glyph != " ":
                    face[(column + dx, top + dy)] = ord(glyph)
        column += len(rows[0]) + 1
    for (c, r), glyph in face.items():
        sc, sr = c + 1, r + 1
        if (sc, sr) not in face and sr < FRAME_BOTTOM and sc < FRAME_RIGHT:
            page.put(sc, sr, MEDIUM, 8)
    for (c, r), glyph in face.items():
        page.put(c, r, glyph, FACE[r - top])


# --- the name, the slogan and the credit ----------------------------------------------------

def rule(page, row, first, last):
    """A short decorative rule: a dash line fading out at both ends, a square in the middle."""
    width = last - first + 1
    middle = first + width // 2
    for column in range(first, last + 1):
        d = abs(column - middle)
        if d == 0:
            page.put(column, row, SMALL_SQUARE, 11)
        elif d < width // 2 - 3:
            page.put(column, row, H_SINGLE, 3 if d < width // 4 else 1)
        else:
            page.put(column, row, MIDDLE_DOT, 1)


def centred(page, row, s, fg, first=FRAME_LEFT, last=FRAME_RIGHT):
    page.text(first + (last - first + 1 - len(s)) // 2, row, s, fg)


def draw_caption(page):
    rule(page, 12, 46, 70)
    centred(page, 14, "The Brivolox Network", 15)
    centred(page, 15, "est. 1993", 11)
    centred(page, 17, "the net that never sleeps", 3)
    centred(page, 18, "echomail \xf9 netmail \xf9 files", 9)
    centred(page, 20, "ansi by lumen", 8)
    rule(page, 22, 46, 70)


def draw_intro():
    page = Page()
    draw_globe(page)
    draw_nodes(page)
    draw_mast(page)
    draw_plinth(page)
    draw_stars(page)
    draw_logotype(page)
    draw_caption(page)
    return page


# --- the ending screen ----------------------------------------------------------------------

PARAGRAPH = [
    "This package has created the file BRIVOLOX.TXT in this directory.",
    "It holds all of the information for your application.  Deliver it",
    "to the Brivolox headquarters, The Lantern Keep BBS: send it by file",
    "request to our HQ node at 93:614/1, or call The Lantern Keep at",
    "(614) 555-0193 and upload it to the application area.  We will",
    "answer you by netmail within a week.  Thanks for applying!",
]


def framed_bar(page, first_row, first, last, text, fg):
    """A double-line frame three rows tall on blue, `text` centred in its middle row."""
    row = first_row
    page.put(first, row, TOP_LEFT, 9, 1)
    page.put(last, row, TOP_RIGHT, 9, 1)
    page.put(first, row + 2, BOTTOM_LEFT, 9, 1)
    page.put(last, row + 2, BOTTOM_RIGHT, 9, 1)
    for column in range(first + 1, last):
        page.put(column, row, H_DOUBLE, 9, 1)
        page.put(column, row + 2, H_DOUBLE, 9, 1)
        page.put(column, row + 1, 0x20, 15, 1)
    page.put(first, row + 1, V_DOUBLE, 9, 1)
    page.put(last, row + 1, V_DOUBLE, 9, 1)
    # Shade fading in from both ends of the middle row.
    for i, glyph in enumerate((DARK, MEDIUM, LIGHT)):
        page.put(first + 1 + i, row + 1, glyph, 3, 1)
        page.put(last - 1 - i, row + 1, glyph, 3, 1)
    page.text(first + (last - first + 1 - len(text)) // 2, row + 1, text, fg, 1)


def draw_end():
    page = Page()
    framed_bar(page, 5, 6, 75, "Brivolox Application Package 1.01  -  Final Notes", 15)
    for i, line in enumerate(PARAGRAPH):
        row = 8 + i
        page.text(8, row, line, 7)
        # The file name and the way to reach the headquarters stand out.
        for word, fg in (("BRIVOLOX.TXT", 15), ("93:614/1", 11), ("(614) 555-0193", 11),
                         ("The Lantern Keep BBS", 11)):
            at = line.find(word)
            if at >= 0:
                page.text(8 + at, row, word, fg)
    framed_bar(page, 14, 24, 57, "Press any key to exit", 11)
    credit = "package by kestrel \xf9 brivolox hq"
    page.text(COLUMNS - len(credit), 22, credit, 8)
    return page


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, page in (("intro.bin", draw_intro()), ("end.bin", draw_end())):
        with open(os.path.join(here, name), "wb") as f:
            f.write(page.bytes())


if __name__ == "__main__":
    main()
