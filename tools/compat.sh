#!/usr/bin/env bash
# Runs the programs in real terminals and checks that their first screens show correctly:
# tmux with 24-bit and with 16 colours, GNU screen, TERM=linux, an IBM437 locale, a larger
# and a smaller terminal than 80x25, and xterm (24-bit and 256 colours) under Xvfb.
# The reference is each program's first screen in tmux at 80x25 in UTF-8; every other
# terminal must show the same 80x25 text. Prints one line per check and exits 1 if any
# failed.
#
#   tools/compat.sh [BIN_DIR] [SHOT_DIR]     defaults: build/dev/bin, no screenshots
#
# SHOT_DIR, when given, receives xterm screenshots (PNG) to look at. Installs what it needs
# from Debian when missing: tmux, screen, xvfb, xterm, x11-apps, netpbm, locales, python3.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/dev/bin}" && pwd)
shots=${2:-}
[ -n "$shots" ] && { mkdir -p "$shots"; shots=$(cd "$shots" && pwd); }
check() { python3 "$here/screencheck.py" "$@"; }

missing=()
for tool in tmux:tmux screen:screen Xvfb:xvfb xterm:xterm xwd:x11-apps xwdtopnm:netpbm \
            localedef:locales python3:python3; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
[ -e /usr/share/i18n/charmaps/IBM437.gz ] || missing+=(locales)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

work=$(mktemp -d)
xvfb_pid=
runs=0
socket=
tm() { tmux -L "$socket" "$@"; }
screen_session=
cleanup() {
  [ -n "$screen_session" ] && screen -S "$screen_session" -X quit >/dev/null 2>&1
  [ -n "$socket" ] && tm kill-server 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
result() {  # NAME STATUS [DETAILS FILE]
  if [ "$2" = 0 ]; then
    echo "ok    $1"
  else
    echo "FAIL  $1"
    [ -n "${3:-}" ] && sed 's/^/      /' "$3"
    failures=$((failures + 1))
  fi
}

# The programs, the text each first screen waits with, and where it waits.
programs=(vrxapp brivolox)
declare -A ready=([vrxapp]="Press Return" [brivolox]="Do you want to continue")

# Writes SCRIPT: it runs COMMAND (a program and its environment) in the run directory,
# recording the terminal's modes before and after, and the exit status.
wrapper() {  # SCRIPT COMMAND...
  local script=$1
  shift
  mkdir -p "$work/run"
  {
    echo "cd '$work/run'"
    echo "trap : INT QUIT TERM  # the shell waits for the program's own status on Ctrl+C"
    echo "stty -g >'$work/before'"
    printf '%q ' "$@"
    echo
    echo "echo \$? >'$work/status'"
    echo "stty -g >'$work/after'"
    echo "exec sleep 600"
  } >"$script"
}

# Runs bash SCRIPT in a fresh tmux pane of WIDTHxHEIGHT.
start_script() {  # WIDTH HEIGHT SCRIPT
  [ -n "$socket" ] && tm kill-server 2>/dev/null
  runs=$((runs + 1))
  socket="vrxcompat-$$-$runs"  # a server of its own: a dying one may still hold the old name
  rm -f "$work/status" "$work/before" "$work/after"
  LC_ALL=C.UTF-8 tm -f /dev/null new-session -d -x "$1" -y "$2" -s compat "bash '$3'"
  tm set-option -g status off
}

start() {  # WIDTH HEIGHT COMMAND...
  local width=$1 height=$2
  shift 2
  wrapper "$work/pane.sh" "$@"
  start_script "$width" "$height" "$work/pane.sh"
}

wait_for() {  # TEXT
  for _ in $(seq 200); do
    tm capture-pane -p -t compat | grep -qF -- "$1" && { sleep 0.3; return 0; }
    sleep 0.05
  done
  return 1
}

capture() {  # FILE [-e]
  tm capture-pane -p -N ${2:+-e} -t compat >"$1"
}

# Ctrl+C must end the run with 130, the terminal's modes as before and the cursor shown.
ctrl_c_restores() {  # NAME
  tm send-keys -t compat C-c
  for _ in $(seq 100); do [ -s "$work/status" ] && [ -s "$work/after" ] && break; sleep 0.05; done
  local why="$work/why"
  : >"$why"
  [ "$(cat "$work/status" 2>/dev/null)" = 130 ] ||
    echo "exit status $(cat "$work/status" 2>/dev/null || echo none), not 130" >>"$why"
  cmp -s "$work/before" "$work/after" || echo "terminal modes differ after the run" >>"$why"
  [ "$(tm display -p -t compat '#{cursor_flag}')" = 1 ] || echo "cursor hidden" >>"$why"
  [ -s "$why" ]
  result "$1: Ctrl+C ends with 130, modes restored, cursor shown" $((! $?)) "$why"
}

# The references: tmux, 80x25, UTF-8, 24-bit colour.
for p in "${programs[@]}"; do
  start 80 25 env TERM=tmux-256color COLORTERM=truecolor LC_ALL=C.UTF-8 "$bin/$p"
  if ! wait_for "${ready[$p]}"; then
    capture "$work/why"
    result "$p: first screen in tmux" 1 "$work/why"
    continue
  fi
  capture "$work/ref-$p"
  capture "$work/ref-$p-colours" -e
  check colours "$work/ref-$p-colours" truecolor >"$work/why"
  result "tmux, 24-bit colour: $p's first screen in the exact VGA palette" $? "$work/why"
  ctrl_c_restores "tmux, $p"
done
if ! grep -q '■ Press Return ■' "$work/ref-vrxapp" 2>/dev/null; then
  echo "the reference screen of vrxapp has no Press Return prompt" >&2
  exit 1
fi

# The same text in another terminal: COMMAND runs in a pane of WIDTHxHEIGHT, or the
# pane runs SCRIPT when COMMAND is "script SCRIPT".
same_screen() {  # NAME PROGRAM WIDTH HEIGHT COMMAND...
  local name=$1 p=$2 width=$3 height=$4
  shift 4
  if [ "$1" = script ]; then start_script "$width" "$height" "$2"; else start "$width" "$height" "$@"; fi
  if ! wait_for "${ready[$p]}"; then
    capture "$work/why"
    result "$name: $p's first screen" 1 "$work/why"
    return 1
  fi
  capture "$work/got"
  local outside=
  [ "$width" -gt 80 ] && outside=--blank-outside
  check same "$work/ref-$p" "$work/got" $outside >"$work/why"
  result "$name: $p's first screen" $? "$work/why"
}

for p in "${programs[@]}"; do
  if same_screen "tmux, 16 colours" "$p" 80 25 env -u COLORTERM TERM=tmux-256color \
       LC_ALL=C.UTF-8 "$bin/$p"; then
    capture "$work/colours" -e
    check colours "$work/colours" standard >"$work/why"
    result "tmux, 16 colours: $p uses only the 16 standard colours" $? "$work/why"
  fi

  # GNU screen inside tmux: the program runs in screen's window, screen draws in the pane.
  printf 'startup_message off\n' >"$work/screenrc"
  wrapper "$work/inner.sh" env -u COLORTERM "$bin/$p"
  screen_session="vrxcompat-$$-$p"
  printf 'env TERM=xterm-256color LC_ALL=C.UTF-8 screen -U -c %q -S %q bash %q\nexec sleep 600\n' \
    "$work/screenrc" "$screen_session" "$work/inner.sh" >"$work/screen.sh"
  if same_screen "GNU screen $(screen -v | awk '{print $3}')" "$p" 80 25 script "$work/screen.sh"; then
    capture "$work/colours" -e
    check colours "$work/colours" standard >"$work/why"
    result "GNU screen: $p in 16 colours (the program's bold for bright, as TERM=screen has 8, drawn by screen as 90-97)" $? "$work/why"
    ctrl_c_restores "GNU screen, $p"
  fi
  screen -S "$screen_session" -X quit >/dev/null 2>&1  # screen outlives its terminal otherwise
  screen_session=

  same_screen "TERM=linux" "$p" 80 25 env -u COLORTERM TERM=linux LC_ALL=C.UTF-8 "$bin/$p"

  same_screen "larger terminal (100x30)" "$p" 100 30 env TERM=tmux-256color LC_ALL=C.UTF-8 \
    "$bin/$p"

  # Smaller: the notice, then the screen once the terminal is large enough.
  start 70 20 env TERM=tmux-256color LC_ALL=C.UTF-8 "$bin/$p"
  if wait_for "Terminal too small: 70x20." && wait_for "at least 80x25"; then
    tm resize-window -t compat -x 80 -y 25
    if wait_for "${ready[$p]}"; then
      capture "$work/got"
      check same "$work/ref-$p" "$work/got" >"$work/why"
      result "smaller terminal (70x20): notice, then $p's screen at 80x25" $? "$work/why"
    else
      capture "$work/why"
      result "smaller terminal (70x20): $p's screen after enlarging" 1 "$work/why"
    fi
  else
    capture "$work/why"
    result "smaller terminal (70x20): the notice for $p" 1 "$work/why"
  fi

  # IBM437: raw code page 437 bytes out, which a code page 437 terminal shows as the same
  # screen (here: the bytes turned into UTF-8 by iconv and shown in tmux, so they are made
  # for tmux's terminal description, which has no REP).
  mkdir -p "$work/locale" "$work/run"
  [ -d "$work/locale/en_US.IBM437" ] ||
    localedef -f IBM437 -i en_US "$work/locale/en_US.IBM437" 2>/dev/null
  status=$(cd "$work/run" && env LOCPATH="$work/locale" LC_ALL=en_US.IBM437 TERM=tmux-256color \
           python3 "$here/screencheck.py" record "$work/raw" 2 "$bin/$p")
  : >"$work/why"
  [ "$status" = 143 ] || echo "exit status $status after SIGTERM, not 143 (its death by it)" >>"$work/why"
  LC_ALL=C grep -q $'\xdb' "$work/raw" || echo "no raw 0xDB (full block) byte" >>"$work/why"
  ! grep -q $'\xe2\x96\x88' "$work/raw" || echo "UTF-8 full block written" >>"$work/why"
  tail -c 32 "$work/raw" | grep -qF $'\e[0m\e[?25h\e[0 q' ||
    echo "does not end with colours reset, cursor shown, default shape" >>"$work/why"
  iconv -f IBM437 -t UTF-8 "$work/raw" >"$work/raw.utf8"
  start 80 25 bash -c "cat '$work/raw.utf8'; exec sleep 600"
  sleep 0.5
  capture "$work/got"
  check same "$work/ref-$p" "$work/got" >>"$work/why"
  [ -s "$work/why" ]
  result "IBM437 locale: $p writes raw code page 437 bytes showing the same screen" $((! $?)) \
    "$work/why"
done

# xterm under Xvfb: the text through xterm's own print-screen (MC, CSI i), and screenshots.
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 800x450x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
xterm_run() {  # NAME PROGRAM SHOT ENV...
  local name=$1 p=$2 shot=$3
  shift 3
  rm -f "$work/tty" "$work/printed"
  cat >"$work/xterm.sh" <<EOF
tty >'$work/tty'
cd '$work/run' && exec env $* '$bin/$p'
EOF
  DISPLAY=$display LC_ALL=C.UTF-8 xterm -u8 -geometry 80x25+0+0 \
    -fn '-misc-fixed-medium-r-normal--15-*-*-*-c-90-iso10646-1' \
    -xrm "XTerm*printerCommand: cat >'$work/printed'" -xrm 'XTerm*printAttributes: 0' \
    -e bash "$work/xterm.sh" >/dev/null 2>&1 &
  local xterm_pid=$!
  for _ in $(seq 100); do [ -s "$work/tty" ] && break; sleep 0.05; done
  sleep 1.5
  printf '\033[i' >"$(cat "$work/tty")"  # MC 0: xterm prints its screen
  for _ in $(seq 40); do [ -s "$work/printed" ] && break; sleep 0.05; done
  sleep 0.2
  if [ -n "$shots" ]; then
    DISPLAY=$display xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$shot.png"
  fi
  kill "$xterm_pid" 2>/dev/null
  wait "$xterm_pid" 2>/dev/null
  if [ -s "$work/printed" ]; then
    check same "$work/ref-$p" "$work/printed" >"$work/why"
    result "$name: $p's first screen" $? "$work/why"
  else
    echo "xterm printed nothing" >"$work/why"
    result "$name: $p's first screen" 1 "$work/why"
  fi
}
xterm_version=$(xterm -v | sed 's/.*(\([0-9]*\)).*/\1/')
for p in "${programs[@]}"; do
  xterm_run "xterm $xterm_version, 24-bit colour" "$p" "xterm-truecolor-$p" \
    TERM=xterm-256color COLORTERM=truecolor
  xterm_run "xterm $xterm_version, 256 colours" "$p" "xterm-256-$p" \
    -u COLORTERM TERM=xterm-256color
done

echo "$failures failed"
[ "$failures" = 0 ]
