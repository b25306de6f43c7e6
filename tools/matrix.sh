#!/usr/bin/env bash
# The terminal matrix: the programs' key screens (each program's first screen, a list move,
# form editing with Backspace, Delete and Insert, a caption fade, a box closing over the
# background) fed to real terminals twice, as the renderer writes them for a TERM and as a
# plain reference (every cell by an absolute move and its full colour, nothing optional),
# and the two compared: cell for cell where a terminal's cells can be read (tmux, GNU screen
# and mosh through an attached tmux client read by libvterm; libvterm; pyte; a model of the
# Linux console's rules), pixel for pixel in screenshots of the same window for X11
# terminals under Xvfb. Each terminal with the TERM it sets itself and with xterm-256color.
# Prints one line per row and a table, and exits 1 if any row differs.
#
#   tools/matrix.sh [BIN_DIR] [OUT_DIR]     defaults: build/dev/bin, build/compat
#   MATRIX_ONLY=REGEX tools/matrix.sh ...   only the terminals whose names match
#
# OUT_DIR receives matrix.md (the table) and, for each row that differs, its screenshots or
# cell lists. Installs what it needs from Debian when missing.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/dev/bin}" && pwd)
out=${2:-build/compat}
mkdir -p "$out" && out=$(cd "$out" && pwd)
py=/usr/bin/python3  # Debian's, which has python3-pyte
cells() { "$py" "$here/cells.py" "$@"; }

missing=()
for tool in tmux:tmux screen:screen mosh-server:mosh mosh-client:mosh Xvfb:xvfb xterm:xterm \
            urxvt:rxvt-unicode stterm:stterm mlterm:mlterm lxterminal:lxterminal konsole:konsole \
            kitty:kitty alacritty:alacritty xwd:x11-apps xwininfo:x11-utils xdotool:xdotool \
            xwdtopnm:netpbm xfce4-terminal:xfce4-terminal gnome-terminal:gnome-terminal \
            tilix:tilix zutty:zutty qterminal:qterminal pterm:pterm dbus-run-session:dbus-daemon \
            gsettings:libglib2.0-bin; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
"$py" -c 'import pyte' 2>/dev/null || missing+=(python3-pyte)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
for b in screen_streams vterm_cells; do
  [ -x "$bin/$b" ] || { echo "$bin/$b is not built" >&2; exit 1; }
done

work=$(mktemp -d)
socket=
screen_session=
mosh_pid=
xvfb_pid=
term_pid=
cleanup() {
  [ -n "$screen_session" ] && screen -S "$screen_session" -X quit >/dev/null 2>&1
  [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null
  [ -n "$mosh_pid" ] && kill "$mosh_pid" 2>/dev/null
  [ -n "$term_pid" ] && kill -- -"$term_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The streams the program would write in a terminal whose environment is TERM and the
# variables given (TMUX, STY, XTERM_VERSION, COLORTERM as the terminal sets them), in a
# directory named for them; prints the directory.
streams() {  # TERM [VAR=VALUE...]
  local name
  name=$(echo "$*" | tr ' /=,()' '______')
  local dir="$work/streams/$name"
  if [ ! -d "$dir" ]; then
    local term=$1
    shift
    env -u COLORTERM -u TMUX -u STY -u XTERM_VERSION -u VTE_VERSION -u KONSOLE_VERSION -u MLTERM \
      -u ZUTTY_VERSION -u KITTY_WINDOW_ID -u TERM_PROGRAM \
      TERM="$term" LC_ALL=C.UTF-8 "$@" \
      "$bin/screen_streams" "$dir" >/dev/null
  fi
  echo "$dir"
}
in_tmux=TMUX=/tmp/tmux-0/default,1,0
in_screen=STY=1234.pts-0.host
screens=$(cd "$(streams xterm-256color)" && ls *.plain | sed 's/\.plain$//')
screen_count=$(echo "$screens" | wc -l)

rows=()
failures=0
# A row: EXPECTED, when given, says why the terminal cannot show that TERM's output (a
# TERM set wrongly for it); such a row is reported and fails nothing.
row() {  # TERMINAL TERM WRONG DETAILS [EXPECTED]
  local shown="$3 wrong cells"
  [ "$3" = 0 ] && shown="exact (0 wrong cells)"
  if [ "$3" != 0 ] && [ -n "${5:-}" ]; then
    rows+=("| $1 | \`$2\` | $shown, as expected: $5 | $4 |")
    echo "known $1, TERM=$2: $3; $5"
    return
  fi
  rows+=("| $1 | \`$2\` | $shown | $4 |")
  if [ "$3" = 0 ]; then echo "ok    $1, TERM=$2: $4"; else echo "DIFF  $1, TERM=$2: $3; $4"; failures=$((failures + 1)); fi
}

# Sums the wrong cells of compare runs; the first differing screen's report is kept.
tally=0
first_report=
count() {  # NAME REPORT_FILE
  local n
  n=$(head -1 "$2" | awk '{print $1}')
  [[ "$n" =~ ^[0-9]+$ ]] || n=2000  # no figure: the compare itself failed
  if [ "$n" != 0 ] || grep -q cursor "$2"; then
    [ "$n" = 0 ] && n=1
    tally=$((tally + n))
    if [ -z "$first_report" ]; then
      first_report="$1: $(head -2 "$2" | tr '\n' ' ')"
      cp "$2" "$out/$(echo "$row_name" | tr ' /,' '___')-$1.txt"
    fi
  fi
}

# --- tmux and what runs in a tmux pane ------------------------------------------------------

# Starts a tmux server of its own with one 80x25 window running COMMAND.
tmux_start() {  # COMMAND
  [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null
  socket="vrxmatrix-$$-$RANDOM"
  LC_ALL=C.UTF-8 tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 "$1"
  tmux -L "$socket" set-option -g status off
}
# What the pane shows once FILE's last glyphs are drawn, as libvterm cells in OUT.
tmux_view() {  # OUT
  cells attach "$socket" "$work/view.bin"
  "$bin/vterm_cells" "$work/view.bin" >"$1"
}
feeder() {  # FILE: a shell command that writes FILE's bytes as they are, then waits
  printf "stty -opost; cat '%s'; exec sleep 60" "$1"
}

# The pane's TERM (tmux's default-terminal) only chooses what the renderer writes: the
# streams for that TERM.
tmux_row() {  # TERMINAL TERM [VAR=VALUE...]
  row_name="$1 $2"
  local dir
  dir=$(streams "$2" "$in_tmux" "${@:3}")
  tally=0 first_report=
  for s in $screens; do
    for k in rendered plain; do
      tmux_start "$(feeder "$dir/$s.$k")"
      sleep 0.3
      tmux_view "$work/$k.grid"
    done
    cells compare grid "$work/rendered.grid" grid "$work/plain.grid" >"$work/report"
    count "$s" "$work/report"
  done
  row "$1" "$2" "$tally" "$screen_count screens${first_report:+; first: $first_report}"
}

screen_row() {  # TERMINAL TERM (empty: screen's own) [VAR=VALUE...]
  row_name="$1 $2"
  local term=${2:-screen} dir
  dir=$(streams "$term" "$in_screen" "${@:3}")
  printf 'startup_message off\n' >"$work/screenrc"
  [ -n "$2" ] && printf 'term %s\n' "$2" >>"$work/screenrc"
  tally=0 first_report=
  for s in $screens; do
    for k in rendered plain; do
      screen_session="vrxmatrix-$$-$RANDOM"
      tmux_start "screen -U -c '$work/screenrc' -S $screen_session sh -c \"$(feeder "$(source_of "$dir" "$s" "$k")")\""
      sleep 0.8
      tmux_view "$work/$k.grid"
      screen -S "$screen_session" -X quit >/dev/null 2>&1
      screen_session=
    done
    cells compare grid "$work/rendered.grid" grid "$work/plain.grid" ${ref_dir:+--as-shown} >"$work/report"
    count "$s" "$work/report"
  done
  row "$1" "$term" "$tally" "$screen_count screens${first_report:+; first: $first_report}"
}

# The stream a row feeds: the renderer's from DIR, and the plain reference from DIR or,
# where ref_dir is set, from ref_dir: a reference in 16 colours that every nesting carries,
# compared as shown (cells.py --as-shown), so that a colour form the nesting cannot carry
# shows as wrong cells instead of spoiling both streams alike.
ref_dir=
source_of() {  # DIR SCREEN KIND
  if [ "$3" = plain ] && [ -n "$ref_dir" ]; then echo "$ref_dir/$2.plain"; else echo "$1/$2.$3"; fi
}

# tmux inside GNU screen inside the reading tmux: the program sees tmux's TERM, TMUX and
# screen's STY.
tmux_in_screen_row() {  # TERMINAL TERM [VAR=VALUE...]
  row_name="$1 $2"
  local dir inner="vrxinner-$$-$RANDOM"
  dir=$(streams "$2" "$in_tmux" "$in_screen" "${@:3}")
  printf 'startup_message off\n' >"$work/screenrc"
  printf 'set -g status off\nset -g default-terminal %s\n' "$2" >"$work/inner.conf"
  tally=0 first_report=
  for s in $screens; do
    for k in rendered plain; do
      screen_session="vrxmatrix-$$-$RANDOM"
      tmux_start "screen -U -c '$work/screenrc' -S $screen_session env -u TMUX tmux -u -L $inner -f '$work/inner.conf' new-session \"$(feeder "$(source_of "$dir" "$s" "$k")")\""
      sleep 1.2
      tmux_view "$work/$k.grid"
      tmux -L "$inner" kill-server 2>/dev/null
      screen -S "$screen_session" -X quit >/dev/null 2>&1
      screen_session=
    done
    cells compare grid "$work/rendered.grid" grid "$work/plain.grid" ${ref_dir:+--as-shown} >"$work/report"
    count "$s" "$work/report"
  done
  row "$1" "$2" "$tally" "$screen_count screens${first_report:+; first: $first_report}"
}

mosh_row() {  # TERM
  row_name="mosh $1"
  local dir
  dir=$(streams "$1")
  tally=0 first_report=
  for s in $screens; do
    for k in rendered plain; do
      LC_ALL=C.UTF-8 mosh-server new -i 127.0.0.1 -c 256 -- sh -c "$(feeder "$dir/$s.$k")" \
        >"$work/mosh.out" 2>"$work/mosh.err"
      local port key
      port=$(awk '/MOSH CONNECT/ {print $3}' "$work/mosh.out")
      key=$(awk '/MOSH CONNECT/ {print $4}' "$work/mosh.out")
      mosh_pid=$(sed -n 's/.*pid = \([0-9]*\).*/\1/p' "$work/mosh.err")
      tmux_start "MOSH_KEY=$key exec mosh-client 127.0.0.1 $port"
      sleep 1.2
      tmux_view "$work/$k.grid"
      [ -n "$mosh_pid" ] && kill "$mosh_pid" 2>/dev/null
      mosh_pid=
    done
    cells compare grid "$work/rendered.grid" grid "$work/plain.grid" >"$work/report"
    count "$s" "$work/report"
  done
  row "mosh $(mosh-server --version 2>&1 | head -1 | sed 's/.*(mosh \([0-9.]*\)).*/\1/') (127.0.0.1)" "$1" "$tally" \
    "$screen_count screens${first_report:+; first: $first_report}"
}

# --- readers of a stream: libvterm, pyte, the Linux console's model ------------------------

model_row() {  # TERMINAL TERM KIND [EXPECTED]
  row_name="$1 $2"
  local dir
  dir=$(streams "$2")
  tally=0 first_report=
  for s in $screens; do
    if [ "$3" = libvterm ]; then
      "$bin/vterm_cells" "$dir/$s.rendered" >"$work/rendered.grid"
      "$bin/vterm_cells" "$dir/$s.plain" >"$work/plain.grid"
      cells compare grid "$work/rendered.grid" grid "$work/plain.grid" >"$work/report"
    else
      cells compare "$3" "$dir/$s.rendered" "$3" "$dir/$s.plain" >"$work/report"
    fi
    count "$s" "$work/report"
  done
  row "$1" "$2" "$tally" "$screen_count screens${first_report:+; first: $first_report}" "${4:-}"
}

# --- X11 terminals under Xvfb, pixel for pixel -----------------------------------------------

display=:$((50 + $$ % 200))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1

# The terminal runs FEEDER, which writes each screen's two streams in turn, hiding the
# cursor after each (a blinking cursor would differ between shots), and waits for the
# screenshot before the next.
x_row() {  # TERMINAL TERM COMMAND [VAR=VALUE...] (FEEDER in COMMAND: the feeder's path)
  local name=$1 term=$2 command=$3 expected=${x_expected:-}
  x_expected=
  row_name="$name $term"
  local dir
  dir=$(streams "$term" "${@:4}")
  # A TERM of fewer than 16 colours gets the bold form; the terminal is shown it against a
  # reference in 16 colours (SGR 90-97), which each of these terminals takes: whether
  # bold shows as the bright colour is the terminal's, and the row tells.
  local ref_dir=
  if [ "$(tput -T "$term" colors 2>/dev/null || echo 0)" -lt 16 ]; then
    ref_dir=$(streams xterm-256color)
    name="$name, against 16 colours"
  fi
  row_name="$name $term"
  rm -rf "$work/x" && mkdir -p "$work/x"
  {
    echo "stty -opost -echo"
    echo "printf '\\033]2;vrxmatrix\\007'  # the window's name, for terminals that take no title"
    for s in $screens; do
      for k in rendered plain; do
        echo "cat '$(source_of "$dir" "$s" "$k")'; printf '\\033[?25l'; touch '$work/x/$s.$k.shown'"
        echo "while [ ! -e '$work/x/$s.$k.go' ]; do sleep 0.05; done"
      done
    done
    echo "exec sleep 60"
  } >"$work/x/feeder.sh"
  # A session of its own: the terminal and whatever it starts (a session bus, a terminal
  # server) end together afterwards, by the process group.
  DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 LC_ALL=C.UTF-8 \
    setsid bash -c "exec ${command//FEEDER/$work/x/feeder.sh}" >"$work/x/terminal.log" 2>&1 &
  term_pid=$!
  tally=0 first_report=
  local started=yes
  for s in $screens; do
    for k in rendered plain; do
      for _ in $(seq 200); do [ -e "$work/x/$s.$k.shown" ] && break; sleep 0.05; done
      if [ ! -e "$work/x/$s.$k.shown" ]; then started=; break 2; fi
      sleep 0.6
      local win
      win=$(DISPLAY=$display xdotool search --onlyvisible --name vrxmatrix 2>/dev/null | head -1)
      local which=(-root)
      [ -n "$win" ] && which=(-id "$win")
      DISPLAY=$display xwd -silent "${which[@]}" | xwdtopnm 2>/dev/null >"$work/x/$k.pnm"
      touch "$work/x/$s.$k.go"
    done
    cells pixels "$work/x/rendered.pnm" "$work/x/plain.pnm" >"$work/report"
    if [ "$(head -1 "$work/report" | awk '{print $1}')" != 0 ]; then
      pnmtopng "$work/x/rendered.pnm" >"$out/$(echo "$name-$term-$s" | tr ' /,' '___').rendered.png" 2>/dev/null
      pnmtopng "$work/x/plain.pnm" >"$out/$(echo "$name-$term-$s" | tr ' /,' '___').plain.png" 2>/dev/null
    fi
    count "$s" "$work/report"
  done
  kill -- -"$term_pid" 2>/dev/null
  wait "$term_pid" 2>/dev/null
  term_pid=
  # The next row's screenshots must not find this window.
  for _ in $(seq 100); do
    DISPLAY=$display xdotool search --name vrxmatrix >/dev/null 2>&1 || break
    sleep 0.05
  done
  if [ -z "$started" ]; then
    row "$name" "$term" "did not start" "under Xvfb: $(tail -1 "$work/x/terminal.log" | cut -c1-100)"
    return
  fi
  row "$name" "$term" "$tally" "$screen_count screens, pixel for pixel${first_report:+; first: $first_report}" \
    "$expected"
}

# MATRIX_ONLY, a regular expression, keeps the rows whose terminal's name matches it.
want() { [ -z "${MATRIX_ONLY:-}" ] || [[ "$1" =~ $MATRIX_ONLY ]]; }

echo "Key screens: $(echo $screens)"
tmux_v=$(tmux -V)
for t in tmux-256color screen-256color xterm-256color; do
  want "$tmux_v" && tmux_row "$tmux_v, default-terminal $t" "$t"
done
want "$tmux_v" && tmux_row "$tmux_v, 24-bit (COLORTERM=truecolor)" tmux-256color COLORTERM=truecolor
screen_v="GNU screen $(screen -v | awk '{print $3}')"
want "$screen_v" && screen_row "$screen_v" ""
want "$screen_v" && screen_row "$screen_v, term xterm-256color" xterm-256color
want mosh && mosh_row xterm-256color
vterm_v="libvterm $(pkg-config --modversion vterm 2>/dev/null)"
for t in xterm-256color xterm; do
  want "$vterm_v" && model_row "$vterm_v" "$t" libvterm
done
pyte_v="pyte $("$py" -c 'import importlib.metadata as m; print(m.version("pyte"))' 2>/dev/null)"
want "$pyte_v" && model_row "$pyte_v" linux pyte
want "$pyte_v" && model_row "$pyte_v" xterm-256color pyte \
  "pyte models the Linux console (SGR 90-97 set bold, no REP), which xterm-256color does not describe"
linux_v="Linux console (a model of console_codes(4))"
want "$linux_v" && model_row "$linux_v" linux linux

# A Debian package's version without its revision and epoch.
version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null | sed 's/^[0-9]*://; s/-[^-]*$//'; }

# The TERM of an X11 row chooses the streams (what the renderer writes for that TERM); the
# terminal is started as a user would start it.
xterm_v="xterm $(xterm -v | sed 's/.*(\([0-9]*\)).*/\1/')"
for t in xterm xterm-256color; do
  # xterm's entry has 8 colours: bright is bold, which xterm draws a pixel wider, into the
  # next cell, where it stays until that cell is drawn again (the reference draws every
  # cell left to right; the renderer only the changed ones). libvterm reads the same cells.
  [ "$t" = xterm ] && x_expected="the same cells; xterm draws bold a pixel into the next cell, left there until that cell is drawn again"
  want "$xterm_v" && x_row "$xterm_v" "$t" "xterm -T vrxmatrix -tn $t -geometry 80x25+0+0 -fn -misc-fixed-medium-r-normal--15-*-*-*-c-90-iso10646-1 -fb -misc-fixed-bold-r-normal--15-*-*-*-c-90-iso10646-1 -e bash FEEDER" \
    "XTERM_VERSION=XTerm($(xterm -v | sed 's/.*(\([0-9]*\)).*/\1/'))"
done
x_expected=
for t in rxvt-unicode-256color xterm-256color; do
  want "rxvt-unicode $(version rxvt-unicode)" && x_row "rxvt-unicode $(version rxvt-unicode)" "$t" "urxvt -title vrxmatrix -tn $t -geometry 80x25+0+0 -e bash FEEDER"
done
# st and mlterm without anti-aliasing: a smoothed glyph's edge reaches into the next cell
# and stays there or not by the order the cells are drawn in; mlterm without its
# scrollbar, whose thumb moves as clears push pages into the scrollback.
for t in st-256color xterm-256color; do
  want "st" && x_row "st $(version stterm)" "$t" "stterm -f 'Monospace:pixelsize=15:antialias=false' -t vrxmatrix -g 80x25+0+0 -e bash FEEDER"
done
# mlterm sets TERM=mlterm and MLTERM (its version), no COLORTERM.
for t in mlterm xterm-256color; do
  want "mlterm" && x_row "mlterm $(version mlterm)" "$t" "mlterm --sb=false --aa=false -T vrxmatrix -g 80x25+0+0 -e bash FEEDER" \
    "MLTERM=$(version mlterm)"
done
# lxterminal without its scrollbar, whose thumb changes as clears push pages into the
# scrollback: a config of its own.
mkdir -p "$work/xdg/lxterminal"
printf '[general]\nhidescrollbar=true\nhidemenubar=true\n' >"$work/xdg/lxterminal/lxterminal.conf"
want "lxterminal" && x_row "lxterminal $(version lxterminal) (VTE $(version libvte-2.91-0))" xterm-256color "env XDG_CONFIG_HOME='$work/xdg' lxterminal --no-remote -t vrxmatrix --geometry=80x25 --command='bash FEEDER'"
# konsole sets TERM=xterm-256color, COLORTERM=truecolor and KONSOLE_VERSION: as it starts,
# with xterm-256color without COLORTERM, and with TERM=xterm without COLORTERM.
konsole_command="konsole --separate --nofork --hide-menubar --hide-tabbar -p TerminalColumns=80 \
    -p TerminalRows=25 -p tabtitle=vrxmatrix -e bash FEEDER"
konsole_version=KONSOLE_VERSION=$(version konsole | awk -F. '{printf "%02d%02d%02d", $1, $2, $3}')
want "konsole" && x_row "konsole $(version konsole), COLORTERM=truecolor (its own)" xterm-256color \
  "$konsole_command" COLORTERM=truecolor "$konsole_version"
for t in xterm-256color xterm; do
  want "konsole" && x_row "konsole $(version konsole)" "$t" "$konsole_command" "$konsole_version"
done
for t in xterm-kitty xterm-256color; do
  want "kitty" && x_row "kitty $(version kitty) (software GL)" "$t" "kitty -T vrxmatrix -o initial_window_width=80c \
    -o initial_window_height=25c -o remember_window_size=no bash FEEDER"
done
for t in alacritty xterm-256color; do
  want "alacritty" && x_row "alacritty $(version alacritty) (software GL)" "$t" "alacritty -t vrxmatrix -o window.dimensions.columns=80 \
    -o window.dimensions.lines=25 -e bash FEEDER"
done
# VTE terminals set COLORTERM=truecolor and VTE_VERSION; each runs as it starts itself
# (its TERM and COLORTERM), with xterm-256color without COLORTERM, and with TERM=xterm
# without COLORTERM, the other variables as the terminal sets them. Scrollbars off: their
# thumbs move as each clear pushes a page into the scrollback.
vte_v=$(version libvte-2.91-0)
vte_version=VTE_VERSION=$(echo "$vte_v" | awk -F. '{printf "%d%02d", $1 * 100 + $2, $3}')
vte_rows() {  # NAME COMMAND
  want "$1" || return 0
  x_row "$1, COLORTERM=truecolor (its own)" xterm-256color "$2" COLORTERM=truecolor "$vte_version"
  x_row "$1" xterm-256color "$2" "$vte_version"
  x_row "$1" xterm "$2" "$vte_version"
}
vte_rows "xfce4-terminal $(version xfce4-terminal) (VTE $vte_v)" \
  "xfce4-terminal --disable-server --hide-menubar --hide-toolbar --hide-scrollbar -T vrxmatrix \
    --geometry=80x25+0+0 -x bash FEEDER"
# gnome-terminal and tilix keep their settings in dconf: a session bus and a settings
# directory of their own, scrollbars off in their default profiles.
gnome_profile=org.gnome.Terminal.Legacy.Profile:/org/gnome/terminal/legacy/profiles:/:b1dcc9dd-5262-4d8d-a863-c897e6d979b9/
tilix_profile=com.gexperts.Tilix.Profile:/com/gexperts/Tilix/profiles/2b7c4080-0ddd-46c5-8f23-563fd3ba789d/
mkdir -p "$work/dconf-gnome" "$work/dconf-tilix"
vte_rows "gnome-terminal $(version gnome-terminal) (VTE $vte_v)" \
  "env XDG_CONFIG_HOME='$work/dconf-gnome' dbus-run-session -- sh -c \"gsettings set $gnome_profile scrollbar-policy never; \
    gsettings set org.gnome.Terminal.Legacy.Settings default-show-menubar false; \
    exec gnome-terminal --wait --hide-menubar --title=vrxmatrix --geometry=80x25+0+0 -- bash FEEDER\""
vte_rows "tilix $(version tilix) (VTE $vte_v)" \
  "env XDG_CONFIG_HOME='$work/dconf-tilix' dbus-run-session -- sh -c \"gsettings set $tilix_profile show-scrollbar false; \
    gsettings set com.gexperts.Tilix.Settings terminal-title-style none; \
    gsettings set com.gexperts.Tilix.Settings app-title vrxmatrix; \
    exec tilix --new-process -t vrxmatrix --geometry=80x25+0+0 -e 'bash FEEDER'\""
# zutty sets TERM=xterm-256color and ZUTTY_VERSION, no COLORTERM.
for t in xterm-256color xterm; do
  want zutty && x_row "zutty $(version zutty) (software GL)" "$t" \
    "zutty -quiet -title vrxmatrix -geometry 80x25 -e bash FEEDER" "ZUTTY_VERSION=$(version zutty)"
done
# qterminal sets COLORTERM=truecolor; its window is sized in pixels, here to 80x25 cells
# of DejaVu Sans Mono 10. No scrollbar, menu or tab bar.
mkdir -p "$work/qterminal/qterminal.org"
printf '[General]\nfontFamily=DejaVu Sans Mono\nfontSize=10\nScrollbarPosition=0\nMenuVisible=false\nTabsPosition=0\nHideTabBarWithOneTab=true\nAskOnExit=false\nChangeWindowTitle=true\nBorderless=true\nSaveSizeOnExit=true\nSavePosOnExit=true\n[MainWindow]\nsize=@Size(644 429)\npos=@Point(0 0)\n' \
  >"$work/qterminal/qterminal.org/qterminal.ini"
qterminal_command="env XDG_CONFIG_HOME='$work/qterminal' qterminal -e 'bash FEEDER'"
qterminal_line="qterminal leaves a one-pixel line across a row boundary a shade off black (#010108 for #000000) where rows were drawn in another order (its own drawing)"
x_expected=$qterminal_line
want qterminal && x_row "qterminal $(version qterminal), COLORTERM=truecolor (its own)" xterm-256color "$qterminal_command" COLORTERM=truecolor
x_expected=$qterminal_line
want qterminal && x_row "qterminal $(version qterminal)" xterm-256color "$qterminal_command"
want qterminal && x_row "qterminal $(version qterminal)" xterm "$qterminal_command"
# pterm (PuTTY's terminal) sets TERM=xterm and no COLORTERM; no scrollbar. With its own
# font (client:Monospace 12) and with the X server's iso10646 fixed font.
for t in xterm xterm-256color; do
  x_expected="pterm's own font leaves a one-pixel sliver beside half blocks (its own drawing; exact with the fixed font)"
  want pterm && x_row "pterm $(version pterm)" "$t" "pterm -T vrxmatrix -geometry 80x25+0+0 -sb- -e bash FEEDER"
  want pterm && x_row "pterm $(version pterm), fixed font" "$t" \
    "pterm -T vrxmatrix -geometry 80x25+0+0 -sb- -fn 'server:-misc-fixed-medium-r-normal--15-*-*-*-c-90-iso10646-1' -e bash FEEDER"
done
x_expected=

# GNU screen inside tmux, with a terminal outside that sets COLORTERM=truecolor: both STY
# and TMUX set, screen the one that draws for the program. And tmux inside GNU screen.
ref_dir=$(streams xterm-256color)
want "$screen_v inside $tmux_v" && screen_row "$screen_v inside $tmux_v (COLORTERM=truecolor outside)" "" \
  "$in_tmux" COLORTERM=truecolor
want "$tmux_v inside $screen_v" && tmux_in_screen_row "$tmux_v inside $screen_v" tmux-256color
want "$tmux_v inside $screen_v" && tmux_in_screen_row "$tmux_v inside $screen_v (COLORTERM=truecolor outside)" \
  tmux-256color COLORTERM=truecolor
ref_dir=

# How each X11 terminal shows the cursor's shapes: DECSCUSR 2 (steady block) then 4 (steady
# underline) at one cell of a blank window, a screenshot of each (cells.py shapes).
shape_rows=()
x_shape_row() {  # TERMINAL COMMAND (FEEDER in COMMAND: the feeder's path)
  local name=$1 command=$2
  rm -rf "$work/x" && mkdir -p "$work/x"
  cat >"$work/x/feeder.sh" <<EOS
stty -echo
printf '\033]2;vrxmatrix\007\033[0m\033[H\033[2J\033[3;5H\033[2 q\033[?25h'; touch '$work/x/block'
while [ ! -e '$work/x/block.go' ]; do sleep 0.05; done
printf '\033[4 q'; touch '$work/x/under'
while [ ! -e '$work/x/under.go' ]; do sleep 0.05; done
exec sleep 60
EOS
  DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 LC_ALL=C.UTF-8 \
    setsid bash -c "exec ${command//FEEDER/$work/x/feeder.sh}" >"$work/x/terminal.log" 2>&1 &
  term_pid=$!
  local shown=yes
  for k in block under; do
    for _ in $(seq 200); do [ -e "$work/x/$k" ] && break; sleep 0.05; done
    [ -e "$work/x/$k" ] || { shown=; break; }
    sleep 0.6
    local win
    win=$(DISPLAY=$display xdotool search --onlyvisible --name vrxmatrix 2>/dev/null | head -1)
    local which=(-root)
    if [ -n "$win" ]; then
      which=(-id "$win")
      # Focused: an unfocused terminal draws its cursor as a hollow box whatever the shape.
      DISPLAY=$display xdotool windowfocus --sync "$win" 2>/dev/null
      sleep 0.3
    fi
    DISPLAY=$display xwd -silent "${which[@]}" | xwdtopnm 2>/dev/null >"$work/x/$k.pnm"
    touch "$work/x/$k.go"
  done
  kill -- -"$term_pid" 2>/dev/null
  wait "$term_pid" 2>/dev/null
  term_pid=
  for _ in $(seq 100); do
    DISPLAY=$display xdotool search --name vrxmatrix >/dev/null 2>&1 || break
    sleep 0.05
  done
  local said="did not start"
  [ -n "$shown" ] && said=$(cells shapes "$work/x/block.pnm" "$work/x/under.pnm")
  echo "shape $name: $said"
  shape_rows+=("| $name | $said |")
}
for t in xterm xfce4-terminal zutty qterminal pterm; do
  want "$t" || continue
  case $t in
    xterm) x_shape_row "$xterm_v" "xterm -T vrxmatrix -geometry 80x25+0+0 -fn -misc-fixed-medium-r-normal--15-*-*-*-c-90-iso10646-1 -e bash FEEDER" ;;
    xfce4-terminal) x_shape_row "xfce4-terminal $(version xfce4-terminal) (VTE $vte_v)" "xfce4-terminal --disable-server --hide-menubar --hide-toolbar --hide-scrollbar -T vrxmatrix --geometry=80x25+0+0 -x bash FEEDER" ;;
    zutty) x_shape_row "zutty $(version zutty)" "zutty -quiet -title vrxmatrix -geometry 80x25 -e bash FEEDER" ;;
    qterminal) x_shape_row "qterminal $(version qterminal)" "$qterminal_command" ;;
    pterm) x_shape_row "pterm $(version pterm)" "pterm -T vrxmatrix -geometry 80x25+0+0 -sb- -e bash FEEDER" ;;
  esac
done

{
  echo "| terminal | TERM | renderer against the plain reference | screens |"
  echo "|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  if [ ${#shape_rows[@]} -gt 0 ]; then
    echo
    echo "| terminal | cursor shapes (DECSCUSR 2, then 4) |"
    echo "|---|---|"
    printf '%s\n' "${shape_rows[@]}"
  fi
} >"$out/matrix.md"
echo
cat "$out/matrix.md"
echo "$failures rows differ"
[ "$failures" = 0 ]
