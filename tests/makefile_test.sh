#!/usr/bin/env bash
# makefile_test.sh SOURCE_DIR WORK
# The Makefile as a newcomer meets it, on a copy in WORK (under a directory whose name holds
# a space) with a tiny project of its own in place of the programs, and with commands
# stubbed where a real one would install packages:
#   - without cmake, make names the apt line;
#   - a configure that did not finish (no compiler then) is done afresh by the next make,
#     make run starts the program from a path with a space, make install PREFIX= installs;
#   - as a user without sudo, installing says to run as root or install sudo;
#   - make web installs what it needs, as make deb does;
#   - installing packages leaves enabled no unit that was not enabled before, and starts
#     none during the install (a policy-rc.d), keeping a unit enabled before and the init
#     system's own;
#   - an install interrupted leaves neither the policy-rc.d nor a unit it enabled.
set -u
src=$1
work=$2
rm -rf "$work"
fx="$work/check out"
mkdir -p "$fx/tools" "$work/stubs" "$work/empty"
cp "$src/Makefile" "$src/CMakePresets.json" "$fx/"
cp "$src/tools/install-packages.sh" "$fx/tools/"
cat >"$fx/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(fixture LANGUAGES CXX)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
file(WRITE ${CMAKE_BINARY_DIR}/main.cpp "#include <fstream>\nint main() { std::ofstream(\"ran\") << \"ran\\n\"; }\n")
add_executable(vrxapp ${CMAKE_BINARY_DIR}/main.cpp)
install(TARGETS vrxapp)
CMAKE
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
make_in() { make --no-print-directory -C "$fx" "$@" 2>&1; }

# No cmake on PATH (and nothing else either).
out=$(PATH="$work/empty" /usr/bin/make --no-print-directory -C "$fx" 2>&1) &&
  fail "make without cmake succeeded"
grep -q 'apt install cmake g++' <<<"$out" || fail "make without cmake says: $out"

# A configure that stopped for want of a compiler, then one with it.
out=$(CXX=/nonexistent/c++ make_in run-build) && fail "a configure without a compiler passed"
if [ ! -f "$fx/build/run/CMakeCache.txt" ] || [ -f "$fx/build/run/Makefile" ]; then
  fail "the failed configure left no half-done tree to recover from: $out"
fi
out=$(make_in run) || fail "make run after a failed configure: $out"
[ -f "$fx/ran" ] || fail "make run did not start the program: $out"
out=$(make_in install PREFIX="$work/a prefix") || fail "make install: $out"
[ -x "$work/a prefix/bin/vrxapp" ] || fail "make install PREFIX= installed no program: $out"

# A user without sudo: `id` says 1000, no sudo and no dpkg-query on PATH.
printf '#!/bin/sh\necho 1000\n' >"$work/stubs/id"
chmod +x "$work/stubs/id"
out=$(PATH="$work/stubs" /usr/bin/make --no-print-directory -C "$fx" deps 2>&1) &&
  fail "installing without root or sudo succeeded"
if ! grep -q 'run this make as root' <<<"$out" || ! grep -q 'install sudo' <<<"$out"; then
  fail "installing without root or sudo says: $out"
fi

# make web and make deb, as root, with nothing installed: what they ask apt-get for.
rm -f "$work/stubs/id"
cat >"$work/stubs/id" <<'SH'
#!/bin/sh
echo 0
SH
cat >"$work/stubs/dpkg-query" <<'SH'
#!/bin/sh
exit 1
SH
cat >"$work/stubs/apt-get" <<'SH'
#!/bin/sh
[ "$1" = update ] && exit 0
echo "$*" >>"$APT_LOG"
exit 1
SH
chmod +x "$work/stubs/"*
for target in web deb; do
  export APT_LOG="$work/apt-$target.log"
  out=$(PATH="$work/stubs:$PATH" VRX_ROOT="$work/root-$target" make_in $target) &&
    fail "make $target went on after apt-get failed"
  for package in cmake make; do
    grep -q " $package\( \|$\)" "$APT_LOG" 2>/dev/null || fail "make $target installs no $package: $out"
  done
done
for package in emscripten node-acorn node-terser console-data python3; do
  grep -q " $package\( \|$\)" "$work/apt-web.log" || fail "make web installs no $package"
done

# Services: a unit enabled before stays enabled; one the install enabled is disabled again;
# the policy-rc.d is there during the install only.
if command -v systemctl >/dev/null; then
  root="$work/root"
  units="$root/usr/lib/systemd/system"
  mkdir -p "$units"
  for unit in kept new init; do
    printf '[Service]\nExecStart=/bin/true\n[Install]\nWantedBy=multi-user.target\n' \
      >"$units/vrx-$unit.service"
  done
  systemctl --root="$root" enable --quiet vrx-kept.service
  # vrx-init.service is systemd's, by the root's package database.
  mkdir -p "$root/var/lib/dpkg/info"
  printf 'Package: systemd\nStatus: install ok installed\nVersion: 1\nArchitecture: all\nMaintainer: x\nDescription: x\n' \
    >"$root/var/lib/dpkg/status"
  echo /usr/lib/systemd/system/vrx-init.service >"$root/var/lib/dpkg/info/systemd.list"
  cat >"$work/stubs/apt-get" <<'SH'
#!/bin/sh
[ "$1" = update ] && exit 0
"$VRX_ROOT/usr/sbin/policy-rc.d" >/dev/null 2>&1
echo "policy-rc.d said $?" >>"$APT_LOG"
systemctl --root="$VRX_ROOT" enable --quiet vrx-new.service vrx-init.service
SH
  rm -f "$work/stubs/dpkg-query"  # the real one: the package named is not installed
  export APT_LOG="$work/apt-services.log"
  out=$(PATH="$work/stubs:$PATH" VRX_ROOT="$root" "$fx/tools/install-packages.sh" \
    vrx-no-such-package 2>&1) || fail "installing with services: $out"
  grep -q 'policy-rc.d said 101' "$APT_LOG" || fail "no policy-rc.d during the install: $out"
  [ ! -e "$root/usr/sbin/policy-rc.d" ] || fail "the policy-rc.d was left behind"
  state() { systemctl --root="$root" is-enabled "$1" 2>/dev/null; }
  [ "$(state vrx-new.service)" = disabled ] || fail "vrx-new.service left $(state vrx-new.service): $out"
  [ "$(state vrx-kept.service)" = enabled ] || fail "vrx-kept.service left $(state vrx-kept.service)"
  [ "$(state vrx-init.service)" = enabled ] || fail "vrx-init.service left $(state vrx-init.service)"
else
  fail "no systemctl to check the services with"
fi

# The same where systemd is not installed yet: the link the install made is removed.
root="$work/root-no-systemd"
wants="$root/etc/systemd/system/multi-user.target.wants"
mkdir -p "$wants" "$work/tools"
ln -s /lib/systemd/system/vrx-kept.service "$wants/vrx-kept.service"
for tool in chmod dpkg-query env find grep ln mkdir readlink rm sed sort tee; do
  ln -s "$(command -v "$tool")" "$work/tools/$tool"
done
cat >"$work/stubs/apt-get" <<'SH'
#!/bin/sh
[ "$1" = update ] && exit 0
ln -s /lib/systemd/system/vrx-new.service "$VRX_ROOT/etc/systemd/system/multi-user.target.wants/"
SH
out=$(PATH="$work/stubs:$work/tools" VRX_ROOT="$root" /bin/sh "$fx/tools/install-packages.sh" \
  vrx-no-such-package 2>&1) || fail "installing without systemctl: $out"
if [ -L "$wants/vrx-new.service" ]; then
  fail "without systemctl, vrx-new.service left enabled: $out"
fi
[ -L "$wants/vrx-kept.service" ] || fail "without systemctl, vrx-kept.service disabled: $out"

# An install interrupted (Ctrl+C during apt-get): no policy-rc.d is left to keep every later
# install from starting its services, and what the install enabled so far is disabled again.
rm -f "$wants/vrx-new.service"
cat >"$work/stubs/apt-get" <<'SH'
#!/bin/sh
[ "$1" = update ] && exit 0
ln -s /lib/systemd/system/vrx-new.service "$VRX_ROOT/etc/systemd/system/multi-user.target.wants/"
kill -INT "$PPID"
exit 130
SH
out=$(PATH="$work/stubs:$work/tools" VRX_ROOT="$root" /bin/sh "$fx/tools/install-packages.sh" \
  vrx-no-such-package 2>&1) && fail "an interrupted install succeeded: $out"
[ ! -e "$root/usr/sbin/policy-rc.d" ] || fail "an interrupted install left the policy-rc.d: $out"
[ ! -L "$wants/vrx-new.service" ] || fail "an interrupted install left vrx-new.service enabled: $out"
[ -L "$wants/vrx-kept.service" ] || fail "an interrupted install disabled vrx-kept.service: $out"

[ "$failures" = 0 ] || exit 1
rm -rf "$work"
echo "all Makefile checks passed"
