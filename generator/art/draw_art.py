#!/usr/bin/env python3
"""Draws the three screens of the application generator as ANSI files.

    python3 draw_art.py            writes vrxlogo.ans, vrx2.ans and vrx3.ans beside itself

The .ans files are the source of truth that the program embeds; this script is only a way
to redraw them. Every line is encoded by hand-made rules so that the files stay inside the
escape subset the generator's screens use: ESC[2J, ESC[?7h, cursor forward by 1, 2, 3, 5,
26, 30 or 31, ESC[255D, and SGR with up to four parameters out of 0, 1, 30, 34, 36, 37,
40, 44, 46, 47. Lines end in CR LF; there is no end-of-file byte.
"""
import math
import os

ESC = "\x1b"
# PC colour numbers (0-15 foreground, 0-7 background) that the subset can express.
FG_CODE = {0: 30, 1: 34, 3: 36, 7: 37}
BG_CODE = {0: 40, 1: 44, 3: 46, 7: 47}

FULL, UPPER, LOWER, LEFT, RIGHT = 0xDB, 0xDF, 0xDC, 0xDD, 0xDE
LIGHT, MEDIUM, DARK, RULE, DOT = 0xB0, 0xB1, 0xB2, 0xC4, 0xFA


def sgr(fg, bg):
    """Full rendition for (fg, bg): reset first, so the state never depends on history."""
    params = ["0"]
    if fg >= 8:
        params.append("1")
    if fg & 7 != 7:
        params.append(str(FG_CODE[fg & 7]))
    if bg != 0:
        params.append(str(BG_CODE[bg]))
    return ESC + "[" + ";".join(params) + "m"


def forward(n):
    """Cursor forward by n columns in the moves the subset allows (5, 3, 2, 1)."""
    out = ""
    for step in (5, 3, 2, 1):
        while n >= step:
            out += ESC + "[%dC" % step
            n -= step
    return out


class Line:
    """One screen line: a prefix of fixed bytes, then cells from the prefix's column on."""

    def __init__(self, prefix="", column=0, state=None):
        self.prefix = prefix
        self.column = column  # 0-based column after the prefix
        self.state = state    # rendition (fg, bg) in force after the prefix, None if unknown
        self.cells = {}       # column -> (byte, fg, bg)

    def put(self, column, byte, fg, bg=0):
        assert 0 <= column < 79, column
        self.cells[column] = (byte, fg, bg)

    def text(self, column, s, fg, bg=0):
        for i, ch in enumerate(s):
            self.put(column + i, ord(ch) if isinstance(ch, str) else ch, fg, bg)

    def encode(self, width=None):
        """Bytes of the line; `width` pads the end with cursor moves to that visible width."""
        out = self.prefix
        state = self.state
        end = max(self.cells) + 1 if self.cells else self.column
        if width is not None:
            assert end <= width, (end, width)
            end = width
        gap = 0
        for column in range(self.column, end):
            cell = self.cells.get(column)
            if cell is None:
                gap += 1
                continue
            byte, fg, bg = cell
            if gap:
                # A blank on black is the cleared page already: move over it.
                out += forward(gap)
                gap = 0
            if byte == 32 and bg == 0 and state is not None and state[1] == 0:
                out += " "
                continue
            if state != (fg, bg):
                out += sgr(fg, bg)
                state = (fg, bg)
            out += chr(byte)
        out += forward(gap)
        self.end_state = state
        return out


def half_blocks(line, column, top, bottom):
    """One cell from two stacked pixels, each None or a colour; bg-capable colours go behind."""
    if top is None and bottom is None:
        return
    if top is None:
        line.put(column, LOWER, bottom)
    elif bottom is None:
        line.put(column, UPPER, top)
    elif top == bottom:
        line.put(column, FULL, top)
    elif bottom in BG_CODE:
        line.put(column, UPPER, top, bottom)
    elif top in BG_CODE:
        line.put(column, LOWER, bottom, top)
    else:
        line.put(column, FULL, top)


# --- the logo ---------------------------------------------------------------------------

LOGO_WIDTHS = [73, 74, 75, 72, 79, 79, 79, 79, 73, 76, 76, 75, 79, 79, 77, 76, 73, 76, 76, 72]


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


# Strokes of the three letters on a grid of square pixels (one cell is two pixels tall),
# 26 pixels high: (x0, y0, x1, y1) segments drawn with a round pen.
LETTER_HEIGHT = 26
PEN = 2.7
V = [(3, 1, 11, 24), (19, 1, 11, 24)]
R = [(3, 1, 3, 24), (3, 1, 12, 1), (3, 12.5, 12, 12.5), (11, 12.5, 18, 24)]
R_BOWL = (12, 6.75, 5.75)  # centre x, centre y, radius of the bowl's right half
X = [(3, 1, 19, 24), (19, 1, 3, 24)]


def letter_pixel(strokes, bowl, x, y):
    if not 0 <= y < LETTER_HEIGHT:
        return False
    for s in strokes:
        if segment_distance(x, y, *s) <= PEN:
            return True
    if bowl:
        cx, cy, radius = bowl
        if x >= cx and abs(math.hypot(x - cx, y - cy) - radius) <= PEN:
            return True
    return False


# Chrome face, by cell row of the letters: a bright sky fading to cyan, a dark horizon,
# then the lighter ground reflection.
FACE = [15, 15, 11, 11, 3, 3, 9, 1, 9, 9, 11, 11, 15]
EXTRUDE = 8  # the letters' depth, dark grey, one pixel right and one down


def draw_logo():
    top = 2  # cell row of the letters' top
    placements = [(0, V, None), (25, R, R_BOWL), (48, X, None)]
    face = set()
    for left, strokes, bowl in placements:
        for x in range(0, 26):
            for y in range(0, LETTER_HEIGHT):
                if letter_pixel(strokes, bowl, x, y):
                    face.add((left + x, y))
    lines = [Line() for _ in range(20)]
    for row in range(LETTER_HEIGHT // 2 + 1):
        for column in range(79):
            pix = []
            for y in (2 * row, 2 * row + 1):
                if (column, y) in face:
                    pix.append(FACE[y // 2])
                elif (column - 1, y - 1) in face or (column - 2, y - 2) in face:
                    pix.append(EXTRUDE)
                else:
                    pix.append(None)
            # Dark grey cannot stand behind a half block: a face pixel over depth takes the
            # full cell in the face colour's half and leaves the depth as the black half.
            t, b = pix
            if t == EXTRUDE and b not in (None, EXTRUDE):
                half_blocks(lines[top + row], column, None, b)
                continue
            if b == EXTRUDE and t not in (None, EXTRUDE):
                half_blocks(lines[top + row], column, t, None)
                continue
            half_blocks(lines[top + row], column, t, b)

    # Line 1: a shaded plate edge over the letters, dark at both ends and bright mid-way.
    first = Line(ESC + "[?7h" + ESC + "[40m" + ESC + "[2J" + ESC + "[3C" + ESC + "[0;1;30m",
                 3, (8, 0))
    ramp = [8, 8, 8, 7, 7, 15, 15, 15, 7, 7, 8, 8, 8]
    for column in range(3, 73):
        shade = ramp[(column - 3) * len(ramp) // 70]
        first.put(column, LOWER, shade)
    lines[0] = first
    # Line 2: the year and the group's long name, tucked under the plate.
    lines[1].text(58, "Pigmentry", 7)
    lines[1].put(68, DOT, 8)
    lines[1].text(70, "1993", 15)

    # Lines 17-20: the long name in spaced capitals inside a fading bar, and a dust trail.
    bar = lines[16]
    for column, byte in enumerate([LIGHT, MEDIUM, DARK, FULL]):
        bar.put(column + 2, byte, 1)
        bar.put(70 - column, byte, 1)
    name = " P  I  G  M  E  N  T  R  Y "
    bar.text(6, "\xfa" * ((63 - len(name)) // 2), 9)
    bar.text(6 + (63 - len(name)) // 2, name, 15, 1)
    bar.text(6 + (63 - len(name)) // 2 + len(name), "\xfa" * 18, 9)
    lines[17].text(8, "the art of ansi, in colour and ink", 3)
    for i, column in enumerate(range(50, 75, 3)):
        lines[17].put(column, [LIGHT, DOT][i % 2], 8)
    for column in range(0, 76, 4):
        lines[18].put(column, DOT, 8)
    lines[18].text(48, "wHQ: zANDERVALE", 7)
    for column in range(0, 71):
        lines[19].put(column, UPPER, 8 if column % 3 else 1)

    # Every line reaches its width with speed lines trailing off behind the art.
    out = []
    for index, line in enumerate(lines):
        width = LOGO_WIDTHS[index]
        end = max(line.cells) + 1 if line.cells else 0
        for column in range(end + 1, width):
            if (column + 2 * index) % 7 != 0:
                line.put(column, RULE, 1 if column < width - 2 else 9)
        if end < width:
            line.put(width - 1, RULE, 9)
        out.append(line.encode(width))
    out.append("\xc4" * 79)
    credit = logo_credit()
    out.append(credit)
    out.append(ESC + "[30m" + "\xc4" * 79)
    return out


def logo_credit():
    """Line 22: a 78-column credit, first letters normal, the rest of each word bright."""
    words = ["Frozen", "Pigment", "\xfa", "1993", "\xfa", "Drawn", "By", "Quillion",
             "Of", "VRX", "\xfa", "Greets", "To", "All", "Inkers!"]
    plain = " ".join(words)
    pad = 78 - 2 - len(plain)
    assert pad >= 0, pad
    out = "\xfa" + " "
    for i, word in enumerate(words):
        if i:
            out += " "
        if word[0].isalnum():
            out += ESC + "[0m" + word[0] + ESC + "[1m" + word[1:]
        else:
            out += word
    out += " " * (pad - 1) + "\xfa"
    return out


# --- the closing screen -----------------------------------------------------------------

MINI = {  # two-row half-block capitals
    "V": ["\xdb  \xdb", "\xdf\xdc\xdc\xdf"],
    "R": ["\xdb\xdf\xdf\xdc", "\xdb\xdf\xdf\xdc"],
    "X": ["\xdf\xdc\xdc\xdf", "\xdc\xdf\xdf\xdc"],
}


def draw_closing():
    out = [ESC + "[40m" + ESC + "[2J" + ESC + "[40m"] + [""] * 6
    left = 30  # the emblem's first column, 0-based
    top = Line(ESC + "[0;1m" + ESC + "[30C" + ESC + "[0;1;30m", left, (8, 0))
    ramp = [8, 8, 7, 7, 15, 15, 15, 15, 15, 15, 15, 7, 7, 7, 8, 8, 8]
    for i in range(17):
        top.put(left + i, LOWER, ramp[i])
    out.append(top.encode(left + 17))
    # A grey plate: white edge on the top and left, dark grey on the bottom and right, a
    # light shadow one column out.
    for r in range(5):
        line = Line(ESC + "[30C", left, None)
        if r < 4:
            line.put(left, FULL, 15)
            if r in (1, 2):
                row = " " + " ".join(MINI[c][r - 1] for c in "VRX")
                line.text(left + 1, row, 1, 7)
            elif r == 3:
                line.text(left + 1, " \xfa Pigmentry \xfa ", 0, 7)
            else:
                line.text(left + 1, " " * 15, 0, 7)
            line.put(left + 16, FULL, 8)
        else:
            line.put(left, UPPER, 7)
            for i in range(1, 17):
                line.put(left + i, UPPER, 8)
        line.put(left + 17, LIGHT, 8)
        out.append(line.encode(left + 18))
    out.append("")
    notice = Line(ESC + "[26C", 26, None)
    notice.text(26, "Screen Property of ", 8)
    notice.text(26 + 19, "VRX", 15)
    notice.text(26 + 22, " 1993", 7)
    out.append(notice.encode(53))
    out += [""] * 6
    out.append(ESC + "[0m" + ESC + "[255D")
    return out


# --- the information screen -------------------------------------------------------------

INFO_FIRST = [
    "Thank you for your interest in VRX (Pigmentry), the art group of 1993!",
    "If you wish to apply as an VRX Artist or VRX Distribution Site, fill out",
    "the application and return it to Zandervale (VRX WHQ) as soon as",
    "possible.  Zandervale's number is (612) 555-0193, 24 hours a day.",
    "Please upload this to Zandervale in the VRX Applications file area.",
    "When I receive your application, I will review it with the other senior",
    "staff members, and will notify you of our decision.",
]
INFO_SECOND = [
    "If you apply as an Artist and get accepted, you are a Trial Artist until",
    "we can see some of your work and give you a few assignments & see the",
    "results.  If all goes well, you will become an VRX Official Artist!  If",
    "you have any questions, you can reach me (Dremmix) through Kelvorth",
    "almost always, or you can e-mail me on Zandervale.  I am also on",
    "most every board in the 612 area, so track me down on any of them!",
]


def draw_information():
    head = ESC + "[31C" + ESC + "[0;1;34;44m"
    # A ribbon fading in from the left, bevelled light on top and dark below, its right
    # end cut as a swallowtail.
    plate = [
        [(DARK, 9), (MEDIUM, 9), (LIGHT, 9)] + [(UPPER, 11)] * 15,
        [(DARK, 9), (MEDIUM, 9), (LIGHT, 9)] + [(ord(c), 11 if c == "\xfa" else 15)
                                               for c in " \xfa VRX \xfa 1993"],
        [(DARK, 9), (MEDIUM, 9), (LIGHT, 9)] + [(LOWER, 8)] * 15,
    ]
    out = []
    for r, cells in enumerate(plate):
        line = Line((ESC + "[40m" + ESC + "[2J" if r == 0 else "") + head, 31, (9, 1))
        for i, (byte, fg) in enumerate(cells):
            line.put(31 + i, byte, fg, 1)
        out.append(line.encode())
    out.append("")
    out += banner()
    out.append("")
    out.append("   " + ESC + "[0m" + INFO_FIRST[0])
    out += ["   " + text for text in INFO_FIRST[1:]]
    out.append("")
    out += ["   " + text for text in INFO_SECOND]
    out.append(ESC + "[0m" + ESC + "[255D")
    return out


BIG = {  # three-row half-block capitals for the banner
    "A": ["\xdc\xdf\xdf\xdc", "\xdb\xdf\xdf\xdb", "\xdf  \xdf"],
    "P": ["\xdb\xdf\xdf\xdc", "\xdb\xdc\xdc\xdf", "\xdf   "],
    "L": ["\xdb   ", "\xdb   ", "\xdf\xdf\xdf\xdf"],
    "I": ["\xdb", "\xdb", "\xdf"],
    "C": ["\xdc\xdf\xdf\xdf", "\xdb   ", " \xdf\xdf\xdf"],
    "T": ["\xdf\xdb\xdf", " \xdb ", " \xdf "],
    "O": ["\xdc\xdf\xdf\xdc", "\xdb  \xdb", " \xdf\xdf "],
    "N": ["\xdb\xdc  \xdb", "\xdb \xdf\xdc\xdb", "\xdf   \xdf"],
    " ": ["  ", "  ", "  "],
}


def banner():
    """Lines 5-7: a blue bar across the screen carrying APPLICATION in big letters."""
    word = "APPLICATION"
    rows = ["", "", ""]
    for i, ch in enumerate(word):
        for r in range(3):
            rows[r] += ("" if i == 0 else " ") + BIG[ch][r]
    widths = [78, 79, 79]
    colours = [15, 11, 3]
    start = (79 - len(rows[0])) // 2
    out = []
    for r in range(3):
        line = Line(ESC + "[0;1;34;44m", 0, (9, 1))
        width = widths[r]
        fade = [FULL, DARK, MEDIUM, LIGHT]
        for i, byte in enumerate(fade):
            line.put(i, byte, 9, 1)
            line.put(width - 1 - i, byte, 9, 1)
        for column in range(4, width - 4):
            line.put(column, 32, 9, 1)
        # The last block in black behind it, so the text below starts on black.
        line.put(width - 1, FULL, 9, 0)
        for i, ch in enumerate(rows[r]):
            if ch != " ":
                line.put(start + i, ord(ch), colours[r], 1)
        out.append(line.encode(width))
    return out


def write(name, lines):
    data = "".join(line + "\r\n" for line in lines).encode("latin-1")
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    write("vrxlogo.ans", draw_logo())
    write("vrx3.ans", draw_closing())
    write("vrx2.ans", draw_information())
