#!/usr/bin/env bash
# Whether the colour form chosen for who draws shows the right colours: the programs' key
# screens, written as the renderer writes them for the environment a setup gives (TERM and
# what tmux, GNU screen or the terminal set), are shown in that real setup next to a
# reference in the 16-colour form (SGR 90-97 for bright, never bold), and compared: cell for
# cell for tmux and GNU screen (through an attached tmux client read by libvterm), pixel for
# pixel for xterm, lxterminal (VTE) and konsole under Xvfb. Each setup also with the form
# chosen before colours followed who draws, to show what it cost. Prints one line per setup
# and exits 1 if any differs with the chosen form.
#
#   tools/who_draws.sh [BIN_DIR]         default: build/dev/bin
#   WHO_ONLY=REGEX tools/who_draws.sh    only the setups whose names match
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/dev/bin}" && pwd)
cells() { python3 "$here/cells.py" "$@"; }
for tool in tmux screen Xvfb xterm lxterminal konsole mlterm xwd xwdtopnm xdotool xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "needs $tool (make compat installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
socket=
inner="whodraws-inner-$$"
xvfb_pid=
term_pid=
cleanup() {
  [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null
  tmux -L "$inner" kill-server 2>/dev/null
  [ -n "$term_pid" ] && kill "$term_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The streams for an environment (and a colour form forced, or "chosen"); prints the directory.
streams() {  # FORM VAR=VALUE...
  local form=$1 dir
  shift
  dir="$work/streams/$(echo "$form $*" | tr ' /=,()' '______')"
  if [ ! -d "$dir" ]; then
    local args=("$dir")
    [ "$form" != chosen ] && args+=("$form")
    env -u COLORTERM -u TMUX -u STY -u XTERM_VERSION -u VTE_VERSION -u KONSOLE_VERSION \
      -u KITTY_WINDOW_ID -u ZUTTY_VERSION -u MLTERM -u TERM_PROGRAM LC_ALL=C.UTF-8 "$@" \
      "$bin/screen_streams" "${args[@]}" >/dev/null
  fi
  echo "$dir"
}
reference=$(streams standard TERM=xterm-256color)
screens=$(cd "$reference" && ls *.plain | sed 's/\.plain$//')
feeder() { printf "stty -opost; cat '%s'; exec sleep 60" "$1"; }

# A tmux server of its own, 80x25, whose panes say TERM=OUTER, running COMMAND.
tmux_start() {  # OUTER COMMAND
  [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null
  socket="whodraws-$$-$RANDOM"
  printf 'set -g status off\nset -g default-terminal "%s"\n' "$1" >"$work/tmux.conf"
  LC_ALL=C.UTF-8 tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 "$2"
}

want() { [ -z "${WHO_ONLY:-}" ] || [[ "$1" =~ $WHO_ONLY ]]; }
failures=0
report() {  # SETUP FORM WRONG
  printf '%-58s %-9s %s wrong cells\n' "$1" "$2" "$3"
  [ "$2" = chosen ] && [ "$3" != 0 ] && failures=$((failures + 1))
}

# WRAP runs the feeder inside the pane: "" (tmux itself draws), "screen" (GNU screen in
# the pane, with `term SCREEN_TERM` when given) or "screen-tmux" (a tmux of its own, panes
# tmux-256color, inside that screen).
pane_setup() {  # NAME OUTER WRAP SCREEN_TERM FORM VAR=VALUE...
  local name=$1 outer=$2 wrap=$3 sterm=$4 form=$5
  shift 5
  want "$name" || return 0
  local dir total=0 n
  dir=$(streams "$form" "$@")
  printf 'startup_message off\n' >"$work/screenrc"
  [ -n "$sterm" ] && printf 'term %s\n' "$sterm" >>"$work/screenrc"
  for s in $screens; do
    for k in rendered plain; do
      local file="$dir/$s.rendered"
      [ "$k" = plain ] && file="$reference/$s.plain"
      local command
      command=$(feeder "$file")
      if [ "$wrap" = screen-tmux ]; then
        printf 'set -g status off\nset -g default-terminal tmux-256color\n' >"$work/inner.conf"
        printf '%s\n' "$command" >"$work/feed.sh"
        command="env -u TMUX tmux -L $inner -f '$work/inner.conf' new-session 'sh $work/feed.sh'"
      fi
      [ "$wrap" != "" ] && command="screen -U -c '$work/screenrc' sh -c \"$command\""
      tmux_start "$outer" "$command"
      sleep 0.8
      cells attach "$socket" "$work/view.bin"
      tmux -L "$inner" kill-server 2>/dev/null
      "$bin/vterm_cells" "$work/view.bin" >"$work/$k.grid"
    done
    cells compare grid "$work/rendered.grid" grid "$work/plain.grid" >"$work/report"
    n=$(head -1 "$work/report" | awk '{print $1}')
    total=$((total + ${n:-2000}))
  done
  report "$name" "$form" "$total"
}

tmux_in=TMUX=/run/tmux/whodraws,1,0
sty=STY=1234.pts-0.whodraws
for form in chosen eight; do
  pane_setup "tmux 3.3a, default-terminal screen (ssh: no COLORTERM)" screen "" "" "$form" \
    TERM=screen "$tmux_in"
  pane_setup "tmux, default-terminal xterm" xterm "" "" "$form" TERM=xterm "$tmux_in"
  pane_setup "GNU screen (TERM=screen) in tmux-256color" tmux-256color screen "" "$form" \
    TERM=screen "$sty" "$tmux_in"
  pane_setup "GNU screen, term xterm, in tmux-256color" tmux-256color screen xterm "$form" \
    TERM=xterm "$sty" "$tmux_in"
done
for form in chosen truecolor; do
  pane_setup "GNU screen in tmux, COLORTERM=truecolor" tmux-256color screen "" "$form" \
    TERM=screen "$sty" "$tmux_in" COLORTERM=truecolor
  pane_setup "tmux in GNU screen, COLORTERM=truecolor" tmux-256color screen-tmux "" "$form" \
    TERM=tmux-256color "$sty" "$tmux_in" COLORTERM=truecolor
done

# X11 terminals under Xvfb: each screen's stream and the reference in turn in one window,
# its cursor hidden, screenshots compared pixel for pixel.
want 'xterm|lxterminal|konsole|mlterm|zutty' || {
  echo "$failures setups differ with the chosen form"
  [ "$failures" = 0 ]
  exit
}
display=:$((50 + $$ % 200))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
x_setup() {  # NAME COMMAND FORM VAR=VALUE... (FEEDER in COMMAND: the feeder's path)
  local name=$1 command=$2 form=$3
  shift 3
  want "$name" || return 0
  local dir total=0 n
  dir=$(streams "$form" "$@")
  rm -rf "$work/x" && mkdir -p "$work/x"
  {
    echo "stty -opost -echo"
    for s in $screens; do
      echo "cat '$dir/$s.rendered'; printf '\\033[?25l'; touch '$work/x/$s.rendered.shown'"
      echo "while [ ! -e '$work/x/$s.rendered.go' ]; do sleep 0.05; done"
      echo "cat '$reference/$s.plain'; printf '\\033[?25l'; touch '$work/x/$s.plain.shown'"
      echo "while [ ! -e '$work/x/$s.plain.go' ]; do sleep 0.05; done"
    done
    echo "exec sleep 60"
  } >"$work/x/feeder.sh"
  DISPLAY=$display LC_ALL=C.UTF-8 eval "exec ${command//FEEDER/$work/x/feeder.sh}" \
    >/dev/null 2>&1 &
  term_pid=$!
  for s in $screens; do
    for k in rendered plain; do
      for _ in $(seq 300); do [ -e "$work/x/$s.$k.shown" ] && break; sleep 0.05; done
      sleep 0.6
      local win
      win=$(DISPLAY=$display xdotool search --onlyvisible --name whodraws 2>/dev/null | head -1)
      DISPLAY=$display xwd -silent -id "$win" | xwdtopnm 2>/dev/null >"$work/x/$k.pnm"
      touch "$work/x/$s.$k.go"
    done
    cells pixels "$work/x/rendered.pnm" "$work/x/plain.pnm" >"$work/report"
    n=$(head -1 "$work/report" | awk '{print $1}')
    total=$((total + ${n:-2000}))
  done
  kill "$term_pid" 2>/dev/null
  wait "$term_pid" 2>/dev/null
  term_pid=
  # The next setup's screenshots must not find this window.
  for _ in $(seq 100); do
    DISPLAY=$display xdotool search --name whodraws >/dev/null 2>&1 || break
    sleep 0.05
  done
  report "$name" "$form" "$total"
}
version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null | sed 's/^[0-9]*://; s/-[^-]*$//'; }
xterm_v=$(xterm -v | sed 's/.*(\([0-9]*\)).*/\1/')
vte=$(version libvte-2.91-0)
mkdir -p "$work/xdg/lxterminal"
printf '[general]\nhidescrollbar=true\nhidemenubar=true\n' >"$work/xdg/lxterminal/lxterminal.conf"
for form in chosen eight; do
  x_setup "xterm $xterm_v, TERM=xterm (pixels)" "xterm -T whodraws -tn xterm \
    -geometry 80x25+0+0 -fn -misc-fixed-medium-r-normal--15-*-*-*-c-90-iso10646-1 \
    -fb -misc-fixed-bold-r-normal--15-*-*-*-c-90-iso10646-1 -e bash FEEDER" "$form" \
    TERM=xterm "XTERM_VERSION=XTerm($xterm_v)"
  x_setup "lxterminal $(version lxterminal) (VTE $vte), TERM=xterm (pixels)" \
    "env XDG_CONFIG_HOME='$work/xdg' lxterminal --no-remote -t whodraws --geometry=80x25 \
    --command='bash FEEDER'" "$form" TERM=xterm \
    "VTE_VERSION=$(echo "$vte" | awk -F. '{print $1 * 10000 + $2 * 100 + $3}')"
  x_setup "konsole $(version konsole), TERM=xterm (pixels)" "konsole --separate --nofork \
    --hide-menubar --hide-tabbar -p TerminalColumns=80 -p TerminalRows=25 \
    -p tabtitle=whodraws -e bash FEEDER" "$form" TERM=xterm KONSOLE_VERSION=221203
  # mlterm's own TERM has 8 colours, and it sets MLTERM.
  x_setup "mlterm $(version mlterm), TERM=mlterm (pixels)" "mlterm --sb=false --aa=false \
    --title whodraws -g 80x25+0+0 -e bash FEEDER" "$form" TERM=mlterm "MLTERM=$(version mlterm)"
  # zutty sets ZUTTY_VERSION and nothing else of its own.
  if command -v zutty >/dev/null; then
    x_setup "zutty $(version zutty), TERM=xterm (pixels)" "zutty -title whodraws \
      -geometry 80x25 -e bash FEEDER" "$form" TERM=xterm "ZUTTY_VERSION=$(version zutty)"
  elif want zutty; then
    echo "zutty is not installed: its setup was skipped"
  fi
done

echo "$failures setups differ with the chosen form"
[ "$failures" = 0 ]
