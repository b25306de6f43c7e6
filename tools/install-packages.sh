#!/bin/sh
# install-packages.sh PACKAGE...
# Installs those of the Debian packages named that are missing, as root (directly, or
# through sudo for anyone else), and starts or enables no service while doing so: a
# policy-rc.d keeps the packages' services from starting during the install, and every
# unit that the install left enabled which was not enabled before is disabled again (the
# SSH test's openssh-server and the browsers' avahi-daemon, say). Services enabled before
# stay as they were, and so do the init system's own units (those of systemd and udev, which
# a system that had no systemd before gets with it). VRX_ROOT names another root to work on
# (for the test of this script).
set -u

root=${VRX_ROOT:-}
missing=
for p in "$@"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'ok installed' || missing="$missing $p"
done
[ -n "$missing" ] || exit 0
echo "Installing:$missing"

if [ "$(id -u)" = 0 ]; then
  as_root() { "$@"; }
elif command -v sudo >/dev/null 2>&1; then
  as_root() { sudo "$@"; }
else
  echo "Installing Debian packages needs root, and there is no sudo here: run this make as" \
    "root (su -c 'make ...'), or install sudo and allow yourself to use it." >&2
  exit 1
fi

# The units enabled now, one a line: those the links under /etc/systemd/system lead to (what
# systemctl enable and deb-systemd-helper make, also where systemd is not installed yet).
enabled_units() {
  [ -d "$root/etc/systemd/system" ] || return 0
  find "$root/etc/systemd/system" -type l | while read -r link; do
    target=$(readlink "$link")
    [ "$target" = /dev/null ] || echo "${target##*/}"  # a mask enables nothing
  done | sort -u
}

before=$(enabled_units)
policy="$root/usr/sbin/policy-rc.d"
own_policy=

# Whether the unit comes with the init system itself.
init_unit() {
  owner=$(dpkg-query ${root:+--root="$root"} -S "/lib/systemd/system/$1" \
    "/usr/lib/systemd/system/$1" 2>/dev/null | sed -n '1s/:.*//p')
  case $owner in systemd | systemd-sysv | udev) return 0 ;; *) return 1 ;; esac
}

# Removes the policy-rc.d and disables what the install enabled: after the install, and also
# when it is interrupted (Ctrl+C, a hang-up), so that neither outlasts this script.
finish() {
  [ -z "$own_policy" ] || as_root rm -f "$policy"
  own_policy=
  after=$(enabled_units)
  newly=$(printf '%s\n' "$after" | while read -r unit; do
    [ -n "$unit" ] || continue
    printf '%s\n' "$before" | grep -qxF "$unit" || init_unit "$unit" || echo "$unit"
  done)
  [ -n "$newly" ] || return 0
  now=
  [ -z "$root" ] && [ -d /run/systemd/system ] && now=--now
  # shellcheck disable=SC2086 # $newly: one word a unit
  echo "Disabled again what the install enabled:" $newly
  if command -v systemctl >/dev/null 2>&1; then
    # shellcheck disable=SC2086
    as_root systemctl ${root:+--root="$root"} disable $now --quiet $newly || status=1
  else
    # No systemctl: the links enabling them are removed (what disable does offline).
    find "$root/etc/systemd/system" -type l | while read -r link; do
      target=$(readlink "$link")
      printf '%s\n' "$newly" | grep -qxF "${target##*/}" && as_root rm -f "$link"
    done
  fi
}
trap 'trap - INT; finish; exit 130' INT
trap 'trap - TERM; finish; exit 143' TERM
trap 'trap - HUP; finish; exit 129' HUP

if [ ! -e "$policy" ]; then
  # 101: "action not allowed", so invoke-rc.d and deb-systemd-invoke start nothing.
  as_root mkdir -p "$root/usr/sbin" &&
    printf '#!/bin/sh\n# Written while make installs packages: no service starts.\nexit 101\n' |
    as_root tee "$policy" >/dev/null && as_root chmod 755 "$policy" && own_policy=yes
fi

# shellcheck disable=SC2086 # $missing: one word a package
as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
status=$?
finish
exit $status
