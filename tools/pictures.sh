#!/usr/bin/env bash
# Makes the README's screenshots from real runs: each program runs in tmux (80x25, UTF-8,
# 24-bit colour), is driven with keys as a user would type them, and each screen worth
# showing is captured as cells and drawn with the PC's 8x16 VGA font (tools/cells2png.py).
#
#   tools/pictures.sh [BIN_DIR] [OUT_DIR]     defaults: build/dev/bin docs
#
# Installs what it needs from Debian when missing: tmux, python3, and console-data for the
# font. The programs run in a temporary directory, so their files land there, not here.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/dev/bin}" && pwd)
out=${2:-docs}
font=/usr/share/consolefonts/default8x16.psf.gz

missing=()
command -v tmux >/dev/null || missing+=(tmux)
command -v python3 >/dev/null || missing+=(python3)
[ -f "$font" ] || missing+=(console-data)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
for p in vrxapp brivolox loader; do
  [ -x "$bin/$p" ] || { echo "$bin/$p is missing: build first" >&2; exit 1; }
done

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
runs=0
socket="vrxpics-$$-$runs"
tm() { tmux -L "$socket" "$@"; }
cleanup() { tm kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# Starts PROGRAM in a fresh 80x25 session; its exit status goes to $work/status.
start() {
  rm -f "$work/status"
  tm kill-server 2>/dev/null || true
  runs=$((runs + 1))
  socket="vrxpics-$$-$runs"  # a server of its own: a dying one may still hold the old name
  LC_ALL=C.UTF-8 tm -f /dev/null new-session -d -x 80 -y 25 -s pics \
    "cd '$work' && env TERM=tmux-256color COLORTERM=truecolor LC_ALL=C.UTF-8 '$bin/$1';
     echo \$? >'$work/status'; exec sleep 600"
  tm set-option -g status off
}

# Waits until TEXT is on the screen (at most 10 s).
wait_for() {
  for _ in $(seq 200); do
    tm capture-pane -p -t pics | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  echo "timed out waiting for \"$1\" on the screen:" >&2
  tm capture-pane -p -t pics >&2
  exit 1
}

keys() { tm send-keys -t pics "$@"; }
type_text() { tm send-keys -t pics -l -- "$1"; }
# Types each answer followed by Enter.
answers() { for a in "$@"; do type_text "$a"; keys Enter; done; }

# Captures the screen's cells, with the cursor when it is shown, into $work/cells and
# $work/cursor.
capture() {
  local flag pos
  read -r flag pos < <(tm display -p -t pics '#{cursor_flag} #{cursor_x},#{cursor_y}')
  if [ "$flag" = 1 ]; then echo "$pos" >"$work/cursor"; else : >"$work/cursor"; fi
  tm capture-pane -p -e -N -t pics >"$work/cells"
}

# Draws the last capture as OUT_DIR/NAME.png.
draw() {
  local cursor=()
  [ -s "$work/cursor" ] && cursor=(--cursor "$(cat "$work/cursor")")
  python3 "$here/cells2png.py" "$font" "$out/$1.png" "${cursor[@]}" <"$work/cells"
  echo "$out/$1.png: $(wc -c <"$out/$1.png") bytes"
}

shot() {
  sleep 0.2  # let the last frame settle
  capture
  draw "$1"
}

# Waits for the program to end and checks its exit status.
ended_with() {
  for _ in $(seq 200); do [ -s "$work/status" ] && break; sleep 0.05; done
  local status
  status=$(cat "$work/status" 2>/dev/null || echo none)
  [ "$status" = "$1" ] || { echo "exit status $status, expected $1" >&2; exit 1; }
}

# vrxapp: the logo, the menu, and both questionnaire pages of an ANSi artist.
start vrxapp
wait_for "Press Return"
shot vrxapp-logo
keys Enter
wait_for "If you wish to apply"
keys Enter
wait_for "Choose You Interest"
type_text 1
shot vrxapp-menu
keys Enter
wait_for "Your Handle/Alias"
answers Quillion "Rowan Vale" 03-14-75 555-0142 555-0199 "486DX2/66, 8 MB" \
  "USR Courier 14.4" "340 MB" None
wait_for "# Of Ansis"
answers 3 2
type_text "Mercury"
shot vrxapp-form
keys C-F10
wait_for "Press Return"
keys Enter
ended_with 0
[ -s "$work/vrxansi.app" ] || { echo "vrxapp wrote no vrxansi.app" >&2; exit 1; }

# brivolox: the welcome box, the mailer list and the ending screen.
start brivolox
wait_for "Do you want to continue"
shot brivolox-welcome
keys y
wait_for "What is your handle"
answers Quillion "Rowan Vale" 555-0142 Evenings
keys n
wait_for "Location Info"
answers Portland OR 97201
wait_for "BBS Information"
answers "The Ink Well" 555-0199 Renegade
wait_for "Mailer Software"
keys Down Down Down
shot brivolox-list
keys Enter
wait_for "24 hours a day"
keys y
wait_for "Nodelist Flags"
keys Down Enter Down Down Enter q
wait_for "User References"
answers Mercury Dremmix Vantor
wait_for "BBS References"
answers Zandervale Kelvorth "The Ink Well"
wait_for "BRIVOLOX.TXT"
shot brivolox-end
keys Enter
ended_with 1
[ -s "$work/BRIVOLOX.TXT" ] || { echo "brivolox wrote no BRIVOLOX.TXT" >&2; exit 1; }

# loader: the large logo with a caption in its white state (24-bit white on row 24).
start loader
found=no
for _ in $(seq 400); do
  capture
  if sed -n 24p "$work/cells" | grep -q '38;2;255;255;255m[^ ]'; then found=yes; break; fi
  sleep 0.02
done
[ $found = yes ] || { echo "no caption in white on row 24" >&2; exit 1; }
draw loader
keys Space
ended_with 255
