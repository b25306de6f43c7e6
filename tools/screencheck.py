#!/usr/bin/env python3
"""Checks for tools/compat.sh: compares captured screens, looks at their colours, and runs a
program in a pseudo-terminal to record the raw bytes it writes.

  screencheck.py same REFERENCE CAPTURE [--blank-outside]
      The 80x25 top-left text of CAPTURE equals REFERENCE's (trailing blanks ignored);
      with --blank-outside, everything right of column 80 and below row 25 is blank.
  screencheck.py colours CAPTURE truecolor|standard
      truecolor: every 24-bit colour is one of the VGA palette's 16, and there is one.
      standard: only the 16 standard colour sequences appear (30-37, 90-97, 40-47).
  screencheck.py record OUTPUT SECONDS PROGRAM
      Runs PROGRAM on an 80x25 pseudo-terminal for SECONDS, sends it SIGTERM, writes all
      it wrote to OUTPUT and prints its exit status as a shell shows it (128 + the
      signal's number for a death by a signal).
A failed check prints what differs and exits 1.
"""

import fcntl
import os
import re
import select
import signal
import struct
import sys
import termios
import time

VGA = {(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
       (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
       (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
       (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)}
STANDARD = {0, 39, 49} | set(range(30, 38)) | set(range(90, 98)) | set(range(40, 48))


def rows(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line.rstrip("\n") for line in f]


def same(reference, capture, blank_outside):
    want, got = rows(reference), rows(capture)
    bad = []
    for r in range(25):
        w = (want[r] if r < len(want) else "")[:80].rstrip()
        g = (got[r] if r < len(got) else "")[:80].rstrip()
        if w != g:
            bad.append(f"row {r + 1}:\n  want |{w}|\n  got  |{g}|")
        if blank_outside and r < len(got) and got[r][80:].strip():
            bad.append(f"row {r + 1} right of column 80: |{got[r][80:].rstrip()}|")
    if blank_outside:
        for r, line in enumerate(got[25:], 26):
            if line.strip():
                bad.append(f"row {r}: |{line.rstrip()}|")
    if bad:
        print("\n".join(bad[:6]))
        return 1
    return 0


def colours(capture, kind):
    text = open(capture, encoding="utf-8", errors="replace").read()
    params = [m.group(1) for m in re.finditer(r"\x1b\[([0-9;:]*)m", text)]
    if kind == "truecolor":
        seen = set()
        for p in params:
            n = [int(x) for x in p.split(";") if x]
            for i in range(len(n) - 4):
                if n[i] in (38, 48) and n[i + 1] == 2:
                    seen.add(tuple(n[i + 2:i + 5]))
        foreign = seen - VGA
        if not seen or foreign:
            print(f"24-bit colours: {sorted(seen)}; not in the VGA palette: {sorted(foreign)}")
            return 1
        return 0
    used = {int(x) for p in params for x in (p.split(";") if p else ["0"]) if x}
    if used - STANDARD or not used & (set(range(30, 38)) | set(range(90, 98))):
        print(f"SGR parameters used: {sorted(used)}")
        return 1
    return 0


def record(output, seconds, program):
    fd, slave = os.openpty()
    # The size is set before the program starts, so its first look finds 80x25.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(fd)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for target in (0, 1, 2):
            os.dup2(slave, target)
        os.execv(program[0], program)
    os.close(slave)
    data = bytearray()
    deadline = time.monotonic() + seconds
    sent = False
    status = None
    while True:
        left = deadline - time.monotonic()
        if left <= 0 and not sent:
            os.kill(pid, signal.SIGTERM)
            sent = True
        ready, _, _ = select.select([fd], [], [], max(left, 0.05) if not sent else 0.2)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            data += chunk
        elif sent:
            done, st = os.waitpid(pid, os.WNOHANG)
            if done:
                status = st
                break
    if status is None:
        _, status = os.waitpid(pid, 0)
    with open(output, "wb") as f:
        f.write(data)
    code = os.waitstatus_to_exitcode(status)
    print(128 - code if code < 0 else code)
    return 0


def main(argv):
    if len(argv) >= 4 and argv[1] == "same":
        return same(argv[2], argv[3], "--blank-outside" in argv[4:])
    if len(argv) == 4 and argv[1] == "colours":
        return colours(argv[2], argv[3])
    if len(argv) >= 5 and argv[1] == "record":
        return record(argv[2], float(argv[3]), argv[4:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
