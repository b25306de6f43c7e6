#!/usr/bin/env python3
"""The programs on the real Linux console: Debian's own kernel booted in QEMU (TCG, no KVM)
with a small initramfs of busybox, the programs and their libraries, the programs driven
by keys on the virtual console, and each key screen compared cell for cell with a plain
reference drawn by the same console in the same boot.

  linux_console.py BIN_DIR OUT_DIR

Four setups in one boot: the VGA text console (vgacon, the card's own font), then the
framebuffer console (fbcon on bochs-drm), each in UTF-8 mode (TERM=linux, a UTF-8 locale)
and in the console's 8-bit mode with the PC's code page (an IBM437 locale). Keys go in by
the QEMU monitor's `sendkey`, as the keyboard sends them, so that the console's own
sequences (Home ESC [ 1 ~, Delete ESC [ 3 ~, the arrows ...) reach the form editor and the
lists; screens come out by the monitor's `screendump`. The references are the test tool
screen_streams' plain streams for TERM=linux (every cell by an absolute move and its full
colour) with the cursor shape the page sets, written to the console by `cat` in the guest.

Prints one line per screen and setup, writes OUT_DIR/linux-console.md (a table) and, for
each screen that differs, both screendumps as PPM; exits 1 if any screen differs.
Needs qemu-system-x86, linux-image-amd64, busybox-static and locales (localedef).
"""

import glob
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# The key screens driven here, in the order one run of each program reaches them, with the
# keys that lead from the one before (as sendkey names). The same keys as screen_streams'
# scripts, so that the last page of each matches its plain reference.
def typed(text):
    names = {" ": "spc", "'": "apostrophe", "-": "minus", ".": "dot", "\r": "ret"}
    out = []
    for ch in text:
        if ch in names:
            out.append(names[ch])
        elif ch.isupper():
            out.append("shift-" + ch.lower())
        else:
            out.append(ch)
    return out


BRIVOLOX_TO_LIST = typed("y" "Night Owl\r" "Jane Roe\r" "555-0123\r" "Evenings\r" "n"
                         "Springfield\r" "OH\r" "12345\r" "The Owl's Nest\r" "555-0199\r"
                         "OwlBoard 2.1\r") + ["down", "down", "up"]
RUNS = [
    ("vrxapp", [
        ("vrxapp-first", []),
        ("vrxapp-second", ["ret"]),
        ("vrxapp-form", typed("\r1\r" "Night Oxl") + ["left", "left", "delete", "insert"] +
         typed("w") + ["end"] + typed("abc") + ["backspace", "home", "delete"]),
    ]),
    ("brivolox", [
        ("brivolox-first", []),
        ("brivolox-list", BRIVOLOX_TO_LIST),
        ("brivolox-box-closed", ["ret"]),
    ]),
]
SETUPS = [("vgacon", "utf8"), ("vgacon", "cp437"), ("fbcon", "utf8"), ("fbcon", "cp437")]
MATCH_TIMEOUT = 90.0  # seconds for a screen to appear under TCG on a busy machine
STILL = 8.0           # a screen unchanged this long is taken as the program's last word


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


# --- the initramfs -------------------------------------------------------------------------

class Cpio:
    """A newc archive, as the kernel unpacks an initramfs."""

    def __init__(self):
        self.data = bytearray()
        self.ino = 1
        self.dirs = set()

    def _entry(self, name, mode, body=b""):
        name_b = name.encode() + b"\0"
        head = "070701" + "".join("%08X" % v for v in (
            self.ino, mode, 0, 0, 1, 0, len(body), 0, 0, 0, 0, len(name_b), 0))
        self.ino += 1
        self.data += head.encode() + name_b
        self.data += b"\0" * (-len(self.data) % 4)
        self.data += body
        self.data += b"\0" * (-len(self.data) % 4)

    def dir(self, name):
        name = name.strip("/")
        parts = name.split("/")
        for i in range(1, len(parts) + 1):
            d = "/".join(parts[:i])
            if d and d not in self.dirs:
                self.dirs.add(d)
                self._entry(d, stat.S_IFDIR | 0o755)

    def file(self, name, body, mode=0o644):
        name = name.strip("/")
        self.dir(os.path.dirname(name))
        self._entry(name, stat.S_IFREG | mode, body)

    def copy(self, host_path, name=None):
        real = os.path.realpath(host_path)
        mode = os.stat(real).st_mode & 0o777
        self.file(name or host_path, open(real, "rb").read(), mode)

    def symlink(self, name, target):
        name = name.strip("/")
        self.dir(os.path.dirname(name))
        self._entry(name, stat.S_IFLNK | 0o777, target.encode())

    def tree(self, host_dir, name):
        for root, _, files in os.walk(host_dir):
            for f in files:
                rel = os.path.relpath(os.path.join(root, f), host_dir)
                self.copy(os.path.join(root, f), name + "/" + rel)

    def bytes(self):
        self._entry("TRAILER!!!", 0)
        return bytes(self.data) + b"\0" * (-len(self.data) % 512)


def libraries(binary):
    out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    libs = re.findall(r"=> (/\S+)", out) + re.findall(r"^\s*(/\S+) \(", out, re.M)
    return sorted(set(libs))


# The guest's init: mounts, then obeys one command a line from the serial port (the host's
# socket), answering each with "ok ..." when it is done, so that the host never guesses.
INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /tmp/run
stty -F /dev/ttyS0 raw -echo 115200
exec 3<>/dev/ttyS0
say() { echo "$*" >&3; }
pid=
say hello
while read -r cmd a b <&3; do
  case "$cmd" in
    fbcon)  # the bochs card's DRM driver: fbcon takes the console over, steady cursor
      for m in $(cat /modules.order); do insmod "/$m" || say "insmod $m failed"; done
      for _ in $(seq 200); do [ -e /sys/class/graphics/fb0 ] && break; sleep 0.1; done
      for _ in $(seq 200); do [ -e /sys/class/graphics/fbcon/cursor_blink ] && break; sleep 0.1; done
      echo 0 >/sys/class/graphics/fbcon/cursor_blink
      say "ok $(cat /sys/class/graphics/fb0/virtual_size 2>/dev/null) $(cat /sys/class/vtconsole/vtcon*/name | tr '\n' ' ')" ;;
    mode)  # utf8: the console's UTF-8 mode; cp437: 8-bit mode, bytes to the font as they are
      if [ "$a" = utf8 ]; then printf '\033%%G\033(B' >/dev/tty1; else printf '\033%%@\033(U' >/dev/tty1; fi
      say ok ;;
    ref)  # a reference page: its plain stream, then the cursor's shape
      printf '\033[0m\033[H\033[2J' >/dev/tty1
      cat "/ref/$a/$b.plain" "/ref/$a/$b.shape" >/dev/tty1
      say ok ;;
    start)  # a program on the console, its controlling terminal
      printf '\033[0m\033[H\033[2J\033[?0c' >/dev/tty1
      cd /tmp/run
      if [ "$a" = utf8 ]; then loc=C.UTF-8; else loc=en_US.IBM437; fi
      setsid -c env -i HOME=/tmp TERM=linux LOCPATH=/locale LC_ALL=$loc "/bin/$b" \
        </dev/tty1 >/dev/tty1 2>&1 &
      pid=$!
      cd /
      say ok ;;
    stop)
      kill -TERM "$pid" 2>/dev/null
      wait "$pid"
      status=$?
      rm -rf /tmp/run && mkdir -p /tmp/run
      say "ok $status" ;;
    off)
      say ok
      poweroff -f ;;
    *) say "unknown $cmd" ;;
  esac
done
"""


def build_initramfs(bin_dir, refs, work):
    kernel_version = os.path.basename(sorted(glob.glob("/lib/modules/*"))[-1])
    c = Cpio()
    c.copy("/bin/busybox", "bin/busybox")
    c.file("init", INIT.encode(), 0o755)
    for d in ("proc", "sys", "dev", "tmp", "root"):
        c.dir(d)
    seen = set()
    for p in ("vrxapp", "brivolox"):
        c.copy(os.path.join(bin_dir, p), "bin/" + p)
        for lib in libraries(os.path.join(bin_dir, p)):
            if lib not in seen:
                seen.add(lib)
                c.copy(lib, lib)
    c.copy("/lib/terminfo/l/linux", "usr/share/terminfo/l/linux")
    c.tree("/usr/lib/locale/C.utf8", "locale/C.UTF-8")
    c.tree(os.path.join(work, "locale", "en_US.IBM437"), "locale/en_US.IBM437")
    # The bochs card's DRM driver and what it needs, in the order to load them.
    deps = subprocess.run(["modprobe", "-S", kernel_version, "--show-depends", "bochs"],
                          capture_output=True, text=True, check=True).stdout
    order = []
    for line in deps.splitlines():
        f = line.split()
        if f and f[0] == "insmod":
            c.copy(f[1], f[1])
            order.append(f[1].lstrip("/"))
    c.file("modules.order", ("\n".join(order) + "\n").encode())
    for charset, d in refs.items():
        for f in os.listdir(d):
            c.copy(os.path.join(d, f), "ref/%s/%s" % (charset, f))
    path = os.path.join(work, "initramfs.cpio")
    open(path, "wb").write(c.bytes())
    return path, "/boot/vmlinuz-" + kernel_version, kernel_version


def references(bin_dir, work):
    """The plain streams for TERM=linux in each charset, each with a .shape file: the
    console's cursor-shape sequence that the renderer last sent for that page."""
    loc = os.path.join(work, "locale")
    os.makedirs(loc, exist_ok=True)
    subprocess.run(["localedef", "-f", "IBM437", "-i", "en_US", os.path.join(loc, "en_US.IBM437")],
                   capture_output=True)
    if not os.path.isdir(os.path.join(loc, "en_US.IBM437")):
        sys.exit("localedef could not make an IBM437 locale (package locales)")
    refs = {}
    for charset, lc in (("utf8", "C.UTF-8"), ("cp437", "en_US.IBM437")):
        d = os.path.join(work, "streams", charset)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "linux", "LC_ALL": lc,
               "LOCPATH": loc}
        run([os.path.join(bin_dir, "screen_streams"), d], env=env, stdout=subprocess.DEVNULL)
        keep = os.path.join(work, "refs", charset)
        os.makedirs(keep)
        for plain in glob.glob(os.path.join(d, "*.plain")):
            name = os.path.basename(plain)[:-len(".plain")]
            shutil.copy(plain, keep)
            rendered = open(os.path.join(d, name + ".rendered"), "rb").read()
            shapes = re.findall(rb"\x1b\[\?[0-9]+c", rendered)
            open(os.path.join(keep, name + ".shape"), "wb").write(shapes[-1] if shapes else b"\x1b[?0c")
        refs[charset] = keep
    # Each charset's references in their own bytes: else both the references and the
    # programs could be wrong alike and still agree.
    for name in os.listdir(refs["cp437"]):
        if name.endswith(".plain"):
            utf8 = open(os.path.join(refs["utf8"], name), "rb").read()
            cp437 = open(os.path.join(refs["cp437"], name), "rb").read()
            if b"\xe2\x96" not in utf8 or b"\xe2\x96" in cp437 or not re.search(rb"[\x80-\xff]", cp437):
                sys.exit("%s: the references are not UTF-8 and code page 437" % name)
    return refs


# --- the virtual machine -------------------------------------------------------------------

class Machine:
    def __init__(self, kernel, initrd, work):
        self.work = work
        mon, ctl = os.path.join(work, "monitor.sock"), os.path.join(work, "control.sock")
        self.proc = subprocess.Popen(
            ["qemu-system-x86_64", "-accel", "tcg", "-m", "512", "-smp", "1", "-nodefaults",
             "-no-user-config", "-vga", "std", "-display", "none", "-kernel", kernel,
             "-initrd", initrd, "-append",
             "console=tty0 loglevel=0 quiet panic=-1 rdinit=/init vt.global_cursor_default=1",
             "-monitor", "unix:%s,server=on,wait=off" % mon,
             "-chardev", "socket,id=ctl,path=%s,server=on,wait=off" % ctl,
             "-serial", "chardev:ctl", "-no-reboot"],
            stdout=open(os.path.join(work, "qemu.log"), "wb"), stderr=subprocess.STDOUT)
        self.monitor = self._connect(mon)
        self._monitor_reply()
        self.control = self._connect(ctl)
        self.pending = b""
        self.answer(timeout=180, expect="hello")

    def _connect(self, path):
        for _ in range(400):
            if self.proc.poll() is not None:
                sys.exit("qemu ended: " + open(os.path.join(self.work, "qemu.log")).read()[-500:])
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(path)
                return s
            except OSError:
                time.sleep(0.05)
        sys.exit("qemu's socket %s did not appear" % path)

    def _monitor_reply(self):
        got = b""
        self.monitor.settimeout(60)
        while not got.endswith(b"(qemu) "):
            chunk = self.monitor.recv(65536)
            if not chunk:
                sys.exit("the QEMU monitor closed")
            got += chunk
        return got

    def hmp(self, line):
        self.monitor.sendall(line.encode() + b"\n")
        return self._monitor_reply()

    def answer(self, timeout=60, expect="ok"):
        self.control.settimeout(timeout)
        while b"\n" not in self.pending:
            chunk = self.control.recv(4096)
            if not chunk:
                sys.exit("the guest's serial port closed")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        line = line.decode(errors="replace").strip()
        if not line.startswith(expect):
            sys.exit("the guest answered %r, not %s" % (line, expect))
        return line[len(expect):].strip()

    def command(self, line, timeout=60):
        self.control.sendall(line.encode() + b"\n")
        return self.answer(timeout)

    def dump(self, path):
        if os.path.exists(path):
            os.unlink(path)
        self.hmp("screendump " + path)
        for _ in range(200):
            if os.path.exists(path) and os.path.getsize(path) > 0:
                return read_ppm(path)
            time.sleep(0.01)
        sys.exit("screendump wrote nothing")

    def keys(self, names):
        for k in names:
            self.hmp("sendkey " + k)

    def close(self):
        try:
            self.command("off", timeout=10)
        except (OSError, SystemExit):
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def read_ppm(path):
    data = open(path, "rb").read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    return int(m.group(1)), int(m.group(2)), data[m.end():]


def wrong_cells(a, b, cell):
    """The cells (column, row from 1) whose pixels differ between screendumps a and b."""
    (wa, ha, pa), (wb, hb, pb) = a, b
    if (wa, ha) != (wb, hb):
        return None
    cw, ch = cell
    bad = set()
    if pa == pb:
        return bad
    stride = 3 * wa
    for y in range(ha):
        ra, rb = pa[y * stride:(y + 1) * stride], pb[y * stride:(y + 1) * stride]
        if ra == rb:
            continue
        for x in range(wa):
            if ra[3 * x:3 * x + 3] != rb[3 * x:3 * x + 3]:
                bad.add((x // cw + 1, y // ch + 1))
    return bad


def settled(machine, path):
    """A screendump once two in a row agree: fbcon on DRM copies its shadow buffer to the
    card a moment after the console wrote."""
    shot = machine.dump(path)
    for _ in range(100):
        again = machine.dump(path)
        if again[2] == shot[2]:
            return again
        shot = again
    return shot


def wait_for(machine, reference, cell, path):
    """Screendumps until one matches `reference`; failing that, until the screen has stood
    still for STILL seconds, or MATCH_TIMEOUT. Returns the wrong cells of the last dump."""
    end = time.monotonic() + MATCH_TIMEOUT
    last, since = None, time.monotonic()
    while True:
        shot = machine.dump(path)
        bad = wrong_cells(shot, reference, cell)
        if bad is not None and not bad:
            return bad, shot
        now = time.monotonic()
        if last is None or shot[2] != last[2]:
            last, since = shot, now
        elif now - since > STILL or now > end:
            return bad, shot


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for old in glob.glob(os.path.join(out, "*.ppm")):  # a former run's differences
        os.unlink(old)
    for tool, package in (("qemu-system-x86_64", "qemu-system-x86"), ("localedef", "locales")):
        if not shutil.which(tool):
            sys.exit("%s is missing (package %s)" % (tool, package))
    if not glob.glob("/boot/vmlinuz-*") or not os.path.exists("/bin/busybox"):
        sys.exit("needs Debian's linux-image-amd64 and busybox-static")
    for p in ("vrxapp", "brivolox", "screen_streams"):
        if not os.access(os.path.join(bin_dir, p), os.X_OK):
            sys.exit("%s/%s is not built" % (bin_dir, p))

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="vrx-console-")
    machine = None
    rows, failures = [], 0
    try:
        refs = references(bin_dir, work)
        initrd, kernel, kernel_version = build_initramfs(bin_dir, refs, work)
        machine = Machine(kernel, initrd, work)
        booted = time.monotonic() - started
        print("booted Linux %s in QEMU (TCG) in %.0f s" % (kernel_version, booted))
        current = "vgacon"
        shown = {}  # (console, charset, screen): the reference's screendump
        cell = (9, 16)
        for console, charset in SETUPS:
            if console != current:
                print("fbcon: " + machine.command("fbcon", timeout=120))
                current = console
            machine.command("mode " + charset)
            # The console's cell: vgacon's text mode is 80x25 cells of the card's own font;
            # fbcon draws with its 8x16 font.
            for program, screens in RUNS:
                dumps = {}
                for name, _ in screens:
                    machine.command("ref %s %s" % (charset, name))
                    dumps[name] = settled(machine, os.path.join(work, "ref.ppm"))
                    shown[(console, charset, name)] = dumps[name]
                w, h, _ = dumps[screens[0][0]]
                cell = (w // 80, h // 25) if console == "vgacon" else (8, 16)
                machine.command("start %s %s" % (charset, program))
                for name, keys in screens:
                    machine.keys(keys)
                    bad, shot = wait_for(machine, dumps[name], cell, os.path.join(work, "got.ppm"))
                    label = "%s %s, %s" % (console, "UTF-8" if charset == "utf8" else "8-bit, code page 437", name)
                    if bad is None:
                        n, detail = 2000, "screendumps differ in size"
                    else:
                        n = len(bad)
                        detail = ", ".join("(%d,%d)" % c for c in sorted(bad, key=lambda c: (c[1], c[0]))[:5])
                    if n:
                        failures += 1
                        stem = os.path.join(out, "%s-%s-%s" % (console, charset, name))
                        shutil.copy(os.path.join(work, "got.ppm"), stem + ".program.ppm")
                        with open(stem + ".reference.ppm", "wb") as f:
                            f.write(b"P6\n%d %d\n255\n" % dumps[name][:2] + dumps[name][2])
                        print("DIFF  %s: %d wrong cells, first %s" % (label, n, detail))
                    else:
                        print("ok    %s: 0 wrong cells (%dx%d pixels, %dx%d cells)" % (label, w, h, *cell))
                    rows.append((console, charset, name, n, "%dx%d" % (w, h), "%dx%d" % cell))
                status = machine.command("stop")
                if status != "143":
                    print("note  %s ended with status %s after SIGTERM" % (program, status))
            if charset == "cp437":
                # The 8-bit mode shows the page's glyphs: each UTF-8 reference, shown again,
                # looks exactly as the code page 437 one (screendumps until the blinking
                # cursor is in the same phase).
                machine.command("mode utf8")
                same = 0
                for program, screens in RUNS:
                    for name, _ in screens:
                        machine.command("ref utf8 " + name)
                        bad, _ = wait_for(machine, shown[(console, "cp437", name)], cell,
                                          os.path.join(work, "got.ppm"))
                        if bad is None or bad:
                            failures += 1
                            print("DIFF  %s %s: the UTF-8 reference against code page 437's, %s wrong cells, first %s"
                                  % (console, name, "all" if bad is None else len(bad), sorted(bad or [])[:3]))
                        else:
                            same += 1
                print("%s  %s: the UTF-8 and the code page 437 references look the same on %d screens"
                      % ("ok  " if same == sum(len(sc) for _, sc in RUNS) else "DIFF", console, same))
    finally:
        if machine:
            machine.close()
        shutil.rmtree(work, ignore_errors=True)
    took = time.monotonic() - started
    with open(os.path.join(out, "linux-console.md"), "w") as f:
        f.write("| console | mode | screen | wrong cells | screendump | cell |\n|---|---|---|---|---|---|\n")
        for console, charset, name, n, size, cell in rows:
            mode = "UTF-8" if charset == "utf8" else "8-bit, code page 437"
            f.write("| %s | %s | %s | %d | %s | %s |\n" % (console, mode, name, n, size, cell))
    print("%d screens differ; %.0f s in all" % (failures, took))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
