#!/usr/bin/env bash
# [JOBS=N] fresh-system.sh [--with-tests] [OUT]
# What a newcomer and a packager do, each on a fresh minimal Debian system made with
# mmdebstrap from this machine's own package sources (run as root; it downloads and takes
# minutes; not part of make test). The committed tree (git archive HEAD) is unpacked into a
# directory whose name holds a space.
#   newcomer   make, cmake and gcc but no g++: `make` names the apt line; a configure that
#              stopped for want of a compiler does not stick once g++ is there; `make`
#              builds, `make run` starts a program, `make install` puts vrx-loader (never a
#              loader) and no telnet unit into /usr/local.
#   packager   only make: `make deb` installs what it needs and makes the package; with
#              --with-tests also `make test` as root, which must leave enabled no unit that
#              was not enabled before.
#   admin      a second fresh system (with systemd): the package installed with apt, the
#              brivolox socket enabled as the README says, the package purged: no link or
#              record of the units may be left.
# Each step's time, the packages installed and the disk used are printed and kept in
# OUT/figures.txt (OUT defaults to build/fresh-system), with every step's log beside it.
# JOBS (default: all processors) is passed on to every make.
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  # Run in the fresh system by the hooks below: $2 is the role.
  role=$2
  jobs=$(cat /tmp/jobs)
  export DEBIAN_FRONTEND=noninteractive PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  mkdir -p /out
  figures=/out/figures-$role.txt
  fail() { echo "$role: FAILED: $*" | tee -a "$figures"; exit 1; }
  packages() { dpkg-query -W -f '.\n' | wc -l; }
  disk() { du -sxm / 2>/dev/null | cut -f1; }
  step() {  # step NAME COMMAND...: runs it with its output in /out/ROLE-NAME.log, timed
    local name=$1 start status
    shift
    start=$(date +%s)
    if "$@" >"/out/$role-$name.log" 2>&1; then status=0; else status=$?; fi
    echo "$role: $name: status $status, $(($(date +%s) - start)) s, $(packages) packages," \
      "$(disk) MB" | tee -a "$figures"
    return $status
  }
  unpack() {
    mkdir -p "/src/vrx pack"
    tar -x -C "/src/vrx pack" -f /tmp/source.tar
    cd "/src/vrx pack"
  }
  echo "$role: fresh: $(packages) packages, $(disk) MB" | tee -a "$figures"
  case $role in
    newcomer)
      step apt-cmake apt-get install -y -qq make cmake || fail "apt-get install make cmake"
      unpack
      ! step make-without-g++ make JOBS="$jobs" || fail "make without g++ succeeded"
      grep -q 'apt install cmake g++' /out/newcomer-make-without-g++.log ||
        fail "make without g++ did not name the apt line"
      # A configure that stops for want of a compiler, as one from before this Makefile did.
      ! step configure-without-g++ cmake --preset run || fail "configure without g++ passed"
      step apt-g++ apt-get install -y -qq g++ || fail "apt-get install g++"
      step make make JOBS="$jobs" || fail "make after installing g++"
      # No terminal here: loader sees the input end at its key test (66), which make run
      # reports; a program that could not be started would be 126 or 127.
      step make-run make run JOBS="$jobs" PROGRAM=loader </dev/null || true
      grep -q 'loader ended with exit status 66' /out/newcomer-make-run.log ||
        fail "make run PROGRAM=loader did not start it"
      mkdir -p /usr/local/bin
      printf '#!/bin/sh\n# another package'"'"'s loader\n' >/usr/local/bin/loader
      theirs=$(sha256sum </usr/local/bin/loader)
      step make-install make install JOBS="$jobs" PREFIX=/usr/local || fail "make install"
      [ -x /usr/local/bin/vrx-loader ] || fail "no /usr/local/bin/vrx-loader"
      [ "$(sha256sum </usr/local/bin/loader)" = "$theirs" ] || fail "another loader overwritten"
      [ ! -e /usr/local/lib/systemd ] || fail "a build without telnet installed units"
      [ -f /usr/local/share/bash-completion/completions/vrxapp ] || fail "no bash completion"
      /usr/local/bin/vrx-loader --version | tee -a "$figures"
      ;;
    packager)
      step apt-make apt-get install -y -qq make || fail "apt-get install make"
      unpack
      step make-deb make deb JOBS="$jobs" || fail "make deb"
      cp build/vrxpack_*.deb /out/
      if [ -e /tmp/with-tests ]; then
        # The units enabled, but for the init system's own (systemd comes with make test).
        enabled() {
          command -v systemctl >/dev/null || return 0
          systemctl list-unit-files --state=enabled --no-legend | while read -r unit _; do
            owner=$(dpkg-query -S "/lib/systemd/system/$unit" "/usr/lib/systemd/system/$unit" \
              2>/dev/null | sed -n '1s/:.*//p')
            case $owner in systemd | systemd-sysv | udev) ;; *) echo "$unit" ;; esac
          done | sort
        }
        enabled >/out/enabled-before
        step make-test make test JOBS="$jobs" || fail "make test"
        enabled >/out/enabled-after
        if ! diff /out/enabled-before /out/enabled-after >/out/enabled-diff; then
          fail "make test left enabled: $(grep '^>' /out/enabled-diff | tr '\n' ' ')"
        fi
      fi
      ;;
    admin)
      step apt-install-deb apt-get install -y -qq /tmp/vrxpack.deb || fail "installing the package"
      links() { find /etc/systemd -lname '*vrxpack*' -print; }
      [ -z "$(links)" ] || fail "installing enabled: $(links)"
      step enable-socket systemctl enable vrxpack-brivolox.socket || fail "systemctl enable"
      [ -n "$(links)" ] || fail "systemctl enable made no link"
      step purge apt-get purge -y -qq vrxpack || fail "apt-get purge vrxpack"
      [ -z "$(links)" ] || fail "left after purge: $(links)"
      if [ -n "$(find /var/lib/systemd/deb-systemd-helper-enabled -name '*vrxpack*' 2>/dev/null)" ]; then
        fail "deb-systemd-helper's records left after purge"
      fi
      ;;
  esac
  echo "$role: passed" | tee -a "$figures"
  exit 0
fi

with_tests=
if [ "${1:-}" = --with-tests ]; then
  with_tests=yes
  shift
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$repo/build/fresh-system}")
[ "$(id -u)" = 0 ] || { echo "fresh-system.sh makes systems with mmdebstrap: run it as root" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "needs mmdebstrap: apt install mmdebstrap" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$repo" archive --format=tar -o "$work/source.tar" HEAD
cp "$0" "$work/fresh-system.sh"
echo "${JOBS:-$(nproc)}" >"$work/jobs"
[ -z "$with_tests" ] || touch "$work/with-tests"
# This machine's own package sources.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
suite=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)

system() {  # system ROLE [mmdebstrap options...]: a fresh system running this script's ROLE
  local role=$1 start
  shift
  start=$(date +%s)
  mmdebstrap --quiet --mode=root --variant=minbase "$@" \
    --customize-hook="copy-in $work/source.tar $work/fresh-system.sh $work/jobs /tmp" \
    ${with_tests:+--customize-hook="copy-in $work/with-tests /tmp"} \
    --customize-hook="chroot \"\$1\" /bin/bash /tmp/fresh-system.sh --inside $role || true" \
    --customize-hook="sync-out /out $out" \
    "$suite" /dev/null "${sources[@]}" >"$out/mmdebstrap-$role.log" 2>&1 || true
  echo "$role: the whole system, made and run: $(($(date +%s) - start)) s" >>"$out/figures-$role.txt"
  cat "$out/figures-$role.txt"
  grep -q "^$role: passed" "$out/figures-$role.txt"
}

status=0
system newcomer || status=1
system packager || status=1
# The package goes on to the administrator's system whenever make deb made it, also when a
# later step of the packager's failed.
debs=("$out"/vrxpack_*.deb)
if [ -f "${debs[0]}" ]; then
  cp "${debs[0]}" "$work/vrxpack.deb"
  system admin --include=systemd --customize-hook="copy-in $work/vrxpack.deb /tmp" || status=1
else
  status=1
fi
cat "$out"/figures-*.txt >"$out/figures.txt"
echo "figures and logs: $out"
exit $status
