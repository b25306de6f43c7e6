#!/usr/bin/env python3
"""Cell grids of an 80x25 terminal, read from what a terminal or a model shows, and their
comparison; for tools/matrix.sh.

  cells.py compare KIND A KIND B [--as-shown]
                                     the number of cells that look different, then up to
                                     five of them; exit 1 when any differ. --as-shown
                                     compares colours as a VGA-palette terminal that shows
                                     bold as bright would show them: 24-bit VGA colours as
                                     their index, bold with colours 0-7 as 8-15 (for two
                                     streams in different colour forms)
  cells.py pixels A.pnm B.pnm        the number of 80x25 cells whose pixels differ in two
                                     screenshots of the same window; exit 1 when any differ
  cells.py shapes BLOCK.pnm UNDER.pnm
                                     how a terminal showed the cursor after DECSCUSR 2
                                     (steady block) and 4 (steady underline), from two
                                     screenshots of the same window, the cursor alone lit
  cells.py attach SOCKET OUT         what the tmux server on SOCKET shows, as a client on an
                                     80x25 pty draws it (TERM=screen-256color: no bce, no
                                     rep), written to OUT for KIND pyte

KIND says how a file is read:
  tmux    the output of `tmux capture-pane -e -p -N`, its last line the cursor as
          `x,y,visible` (from `display -p '#{cursor_x},#{cursor_y},#{cursor_flag}'`)
  grid    one cell a line, `row column codepoint fg bg bold` (tests' vterm_cells)
  pyte    a byte stream, read by pyte's screen (a VT102 with the Linux console's colour
          rules, no REP); every cell stored before the stream, so that erases cover all
  linux   a byte stream, read by a model of the Linux console's rules (console_codes(4)):
          SGR 1 bold shown bright, 22 and 0 end it, 30-37 keep it, 90-97 set it with a
          colour, 100-107 normal backgrounds; CUP, CUU/CUD/CUF/CUB, CHA, EL, ED, CR, LF, BS;
          other sequences are taken and ignored, as the console does (it has no REP)

Two cells look the same when glyph, colours and bold agree; a blank needs only the same
background (its foreground shows nowhere).
"""

import re
import sys

COLUMNS, ROWS = 80, 25
BLANK = (" ", "d", "d", False)


def sgr_apply(state, params):
    """state: dict fg, bg, bold; params: list of ints (empty means 0)."""
    p = params or [0]
    i = 0
    while i < len(p):
        v = p[i]
        if v == 0:
            state.update(fg="d", bg="d", bold=False)
        elif v == 1:
            state["bold"] = True
        elif v in (21, 22):
            state["bold"] = False
        elif 30 <= v <= 37:
            state["fg"] = "i%d" % (v - 30)
        elif 90 <= v <= 97:
            state["fg"] = "i%d" % (v - 90 + 8)
        elif 40 <= v <= 47:
            state["bg"] = "i%d" % (v - 40)
        elif 100 <= v <= 107:
            state["bg"] = "i%d" % (v - 100 + 8)
        elif v == 39:
            state["fg"] = "d"
        elif v == 49:
            state["bg"] = "d"
        elif v in (38, 48) and i + 1 < len(p):
            key = "fg" if v == 38 else "bg"
            if p[i + 1] == 5 and i + 2 < len(p):
                n = p[i + 2]
                state[key] = "i%d" % n if n < 16 else "x%d" % n
                i += 2
            elif p[i + 1] == 2 and i + 4 < len(p):
                state[key] = "r%02x%02x%02x" % tuple(p[i + 2:i + 5])
                i += 4
        i += 1


def read_tmux(path):
    lines = open(path, encoding="utf-8", errors="replace").read().rstrip("\n").split("\n")
    lines, cursor = lines[:-1], lines[-1]
    state = dict(fg="d", bg="d", bold=False)
    grid = {}
    for r, line in enumerate(lines[:ROWS], 1):
        c = 1
        for m in re.finditer(r"\x1b\[([0-9;:]*)m|\x1b[^m]*m?|(.)", line):
            if m.group(2) is not None:
                if c <= COLUMNS:
                    grid[(r, c)] = (m.group(2), state["fg"], state["bg"], state["bold"])
                c += 1
            elif m.group(1) is not None:
                sgr_apply(state, [int(x) if x else 0 for x in re.split("[;:]", m.group(1))])
    x, y, flag = cursor.split(",")
    return grid, (int(x) + 1, int(y) + 1, flag.strip() == "1")


def read_grid(path):
    grid = {}
    cursor = None
    for line in open(path, encoding="utf-8"):
        f = line.split()
        if f[0] == "cursor":
            cursor = (int(f[1]), int(f[2]), f[3] == "1")
            continue
        grid[(int(f[0]), int(f[1]))] = (chr(int(f[2], 16)), f[3], f[4], f[5] == "1")
    return grid, cursor


def read_pyte(path):
    import pyte

    screen = pyte.Screen(COLUMNS, ROWS)
    # pyte keeps only the cells written so far, and its erases go over those alone: every
    # cell stored first, so that an erase covers the whole row or screen as a terminal's does.
    for y in range(ROWS):
        for x in range(COLUMNS):
            screen.buffer[y][x] = screen.default_char
    stream = pyte.ByteStream(screen)
    stream.feed(open(path, "rb").read())
    names = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
    def colour(name, bright_names):
        if name == "default":
            return "d"
        if name in names:
            return "i%d" % names.index(name)
        if name in bright_names:
            return "i%d" % (bright_names.index(name) + 8)
        if re.fullmatch("[0-9a-fA-F]{6}", name):
            return "r" + name.lower()
        return name
    bright = ["bright" + n for n in ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]]
    grid = {}
    for r in range(ROWS):
        for c in range(COLUMNS):
            ch = screen.buffer[r][c]
            grid[(r + 1, c + 1)] = (ch.data or " ", colour(ch.fg, bright), colour(ch.bg, bright), ch.bold)
    return grid, (screen.cursor.x + 1, screen.cursor.y + 1, not screen.cursor.hidden)


def read_linux(path):
    data = open(path, "rb").read().decode("utf-8", errors="replace")
    grid = {(r, c): BLANK for r in range(1, ROWS + 1) for c in range(1, COLUMNS + 1)}
    st = dict(fg="d", bg="d", bold=False)
    col, row, wrap, visible = 1, 1, False, True

    def shown():  # the console draws bold as the bright colour
        fg = st["fg"]
        if st["bold"]:
            fg = "i%d" % (int(fg[1:]) + 8) if fg.startswith("i") and int(fg[1:]) < 8 else ("i15" if fg == "d" else fg)
        return fg, st["bg"]

    i = 0
    while i < len(data):
        ch = data[i]
        if ch == "\x1b" and i + 1 < len(data) and data[i + 1] == "[":
            m = re.compile(r"\x1b\[([?]?)([0-9;]*)([ -/]*)([@-~])").match(data, i)
            if not m:
                break
            i = m.end()
            priv, params, final = m.group(1), [int(x) if x else 0 for x in m.group(2).split(";")] if m.group(2) else [], m.group(4)
            n = params[0] if params and params[0] else 1
            if priv:
                if final in "hl" and 25 in params:
                    visible = final == "h"
                continue
            if final == "m":
                if any(v in (38, 48) for v in params):
                    # 24-bit and 256 colours: the console takes them too, approximated
                    sgr_apply(st, params)
                else:
                    for v in (params or [0]):
                        if 90 <= v <= 97:
                            st["bold"] = True
                            st["fg"] = "i%d" % (v - 90)
                        elif 100 <= v <= 107:
                            st["bg"] = "i%d" % (v - 100)
                        else:
                            sgr_apply(st, [v])
                continue
            wrap = False if final in "HfABCDGd" else wrap
            if final in "Hf":
                row = min(max(params[0] if params and params[0] else 1, 1), ROWS)
                col = min(max(params[1] if len(params) > 1 and params[1] else 1, 1), COLUMNS)
            elif final == "A":
                row = max(1, row - n)
            elif final == "B":
                row = min(ROWS, row + n)
            elif final == "C":
                col = min(COLUMNS, col + n)
            elif final == "D":
                col = max(1, col - n)
            elif final == "G":
                col = min(max(n, 1), COLUMNS)
            elif final == "K" and (not params or params[0] == 0):
                for c in range(col, COLUMNS + 1):
                    grid[(row, c)] = (" ",) + shown() + (st["bold"],)
            elif final == "J" and params and params[0] == 2:
                for key in grid:
                    grid[key] = (" ",) + shown() + (st["bold"],)
            continue  # anything else (REP among them) is ignored
        i += 1
        if ch == "\r":
            col, wrap = 1, False
        elif ch == "\n":
            row = min(ROWS, row + 1)
        elif ch == "\b":
            col, wrap = max(1, col - 1), False
        elif ch >= " ":
            if wrap:
                col, row, wrap = 1, min(ROWS, row + 1), False
            grid[(row, col)] = (ch,) + shown() + (st["bold"],)
            if col == COLUMNS:
                wrap = True
            else:
                col += 1
    return grid, (col, row, visible)


def attach(socket, out):
    """What tmux shows: a client attached on an 80x25 pty whose TERM has no bce and no rep
    (screen-256color), so that every cell it draws arrives as a glyph and its colours;
    its output until quiet, written to `out` for the pyte reader."""
    import fcntl
    import os
    import pty
    import select
    import struct
    import termios
    import time

    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "screen-256color"
        os.environ["LC_ALL"] = "C.UTF-8"  # tmux draws beyond ASCII only for a UTF-8 client
        os.execvp("tmux", ["tmux", "-u", "-L", socket, "attach"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    got = b""
    end = time.monotonic() + 10
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.5)
        if not r:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    os.kill(pid, 15)
    os.waitpid(pid, 0)
    open(out, "wb").write(got)
    return 0


READERS = {"tmux": read_tmux, "grid": read_grid, "pyte": read_pyte, "linux": read_linux}


VGA = ["000000", "aa0000", "00aa00", "aa5500", "0000aa", "aa00aa", "00aaaa", "aaaaaa",
       "555555", "ff5555", "55ff55", "ffff55", "5555ff", "ff55ff", "55ffff", "ffffff"]  # SGR order


def as_shown(cell):
    glyph, fg, bg, bold = cell
    def index(colour):
        if colour.startswith("r") and colour[1:] in VGA:
            return "i%d" % VGA.index(colour[1:])
        return colour
    fg, bg = index(fg), index(bg)
    if bold and re.fullmatch("i[0-7]", fg):
        fg = "i%d" % (int(fg[1:]) + 8)
    return (glyph, fg, bg, False)


def looks(cell):
    glyph, fg, bg, bold = cell
    return (" ", None, bg, None) if glyph in (" ", "\u00a0", "") else cell


def compare(a_kind, a, b_kind, b, option=None):
    ga, ca = READERS[a_kind](a)
    gb, cb = READERS[b_kind](b)
    shown = as_shown if option == "--as-shown" else (lambda cell: cell)
    wrong = []
    for r in range(1, ROWS + 1):
        for c in range(1, COLUMNS + 1):
            x = looks(shown(ga.get((r, c), BLANK)))
            y = looks(shown(gb.get((r, c), BLANK)))
            if x != y:
                wrong.append(f"({c},{r}) {x} against {y}")
    cursor = ""
    if ca and cb and ca[2] == cb[2] and ca[2] and ca[:2] != cb[:2]:
        cursor = f"; cursor at {ca[:2]} against {cb[:2]}"
    elif ca and cb and ca[2] != cb[2]:
        cursor = f"; cursor {'shown' if ca[2] else 'hidden'} against {'shown' if cb[2] else 'hidden'}"
    print(f"{len(wrong)} wrong cells{cursor}")
    for w in wrong[:5]:
        print("  " + w)
    return 1 if wrong or cursor else 0


def read_pnm(path):
    data = open(path, "rb").read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():]


def pixels(a, b):
    wa, ha, pa = read_pnm(a)
    wb, hb, pb = read_pnm(b)
    if (wa, ha) != (wb, hb):
        print(f"screenshots differ in size: {wa}x{ha} against {wb}x{hb}")
        return 1
    # A screenshot of a window that drew nothing would match any other such.
    if len({pb[i:i + 3] for i in range(0, len(pb), 3)}) < 4:
        print(f"{COLUMNS * ROWS} wrong cells: the screenshot shows no page")
        return 1
    cw, ch = wa / COLUMNS, ha / ROWS
    bad = set()
    if pa != pb:
        for y in range(ha):
            row_a, row_b = pa[3 * wa * y:3 * wa * (y + 1)], pb[3 * wa * y:3 * wa * (y + 1)]
            if row_a == row_b:
                continue
            for x in range(wa):
                if row_a[3 * x:3 * x + 3] != row_b[3 * x:3 * x + 3]:
                    bad.add((int(y // ch) + 1, int(x // cw) + 1))
    print(f"{len(bad)} wrong cells")
    for r, c in sorted(bad)[:5]:
        print(f"  ({c},{r})")
    return 1 if bad else 0


def shapes(block_path, under_path):
    w, h, block = read_pnm(block_path)
    _, _, under = read_pnm(under_path)
    # The cursor's pixels: those not in the window's background (its most common colour),
    # away from the window's edge (some terminals draw a frame).
    def box(p):
        counts = {}
        for i in range(0, len(p), 3 * 7):  # a sample is enough for the commonest colour
            counts[p[i:i + 3]] = counts.get(p[i:i + 3], 0) + 1
        bg = max(counts, key=counts.get)
        lit = [(i // 3 % w, i // 3 // w) for i in range(0, len(p), 3) if p[i:i + 3] != bg]
        lit = [(x, y) for x, y in lit if 2 < x < w - 3 and 2 < y < h - 3]
        if not lit:
            return None
        return (min(x for x, _ in lit), min(y for _, y in lit), max(x for x, _ in lit), max(y for _, y in lit))
    b, u = box(block), box(under)
    if b is None or u is None:
        print("no cursor seen")
        return 1
    if b == u:
        print("DECSCUSR not taken: block and underline look alike")
        return 1
    if u[3] > b[3]:
        print("underline %d pixel(s) below the block's cell, in the next row's cell" % (u[3] - b[3]))
        return 1
    print("block and underline, each inside the cell")
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "shapes":
        return shapes(sys.argv[2], sys.argv[3])
    if len(sys.argv) in (6, 7) and sys.argv[1] == "compare":
        return compare(*sys.argv[2:])
    if len(sys.argv) == 4 and sys.argv[1] == "attach":
        return attach(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[1] == "pixels":
        return pixels(sys.argv[2], sys.argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
