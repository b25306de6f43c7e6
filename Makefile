# Three commands for a newcomer:
#   make                                         build the programs into build/run/bin
#                                                (needs only CMake and a C++20 compiler)
#   make run [PROGRAM=vrxapp|brivolox|loader]   build when needed, start the program here
#   make test                                    install what the tests need, build, test all
# and `make install [PREFIX=/usr/local]` installs that build (programs, manual pages, bash
# completion).
PROGRAM ?= vrxapp
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 20

# Debian packages the build, the tests, the fuzzers and the benchmarks need.
PACKAGES := cmake make g++ pkg-config googletest libgtest-dev \
            libvterm-dev libncurses-dev libtelnet-dev clang-14 libclang-rt-14-dev clang-format groff-base mandoc \
            emscripten node-acorn console-data chromium chromium-driver python3-selenium tmux \
            systemd
# The units' test traces a real session with strace to check it against the units' filters.
PACKAGES += strace
# The SSH test serves a program through OpenSSH's sshd on loopback and calls it with ssh.
PACKAGES += openssh-server openssh-client
# The web build minifies the page's scripts with terser.
PACKAGES += node-terser
# The test that packs the build as a Debian package: dpkg-shlibdeps for its dependencies,
# lintian to check it, fakeroot to install it into a throwaway root when not run as root.
PACKAGES += dpkg-dev lintian fakeroot
# What `make bench` needs besides: Google Benchmark, the peers it is set beside (dialog,
# whiptail), strace for system call counts, valgrind for instruction counts, and ncurses-term
# for the xterm-direct entry the 24-bit rows are drawn for.
BENCH_PACKAGES := libbenchmark-dev dialog whiptail strace valgrind ncurses-term
PREFIX ?= /usr/local
# Where `make` and `make run` build (the run preset's tree).
RUN_TREE ?= build/run

.PHONY: all run run-build build test deps bench-deps unit sanitize fuzz bench pictures compat \
        deb clean web web-serve web-test web-bench install

# The default goal only builds: the programs alone, as `make run` starts them.
all: run-build
	@echo "Built: $(RUN_TREE)/bin/vrxapp, $(RUN_TREE)/bin/brivolox, $(RUN_TREE)/bin/loader" \
	  "(make run PROGRAM=... starts one here)"

# The programs, their manual pages and bash completion into PREFIX (bin, share/man,
# share/bash-completion); DESTDIR= stages them. This build has no telnet, so no unit.
install: run-build
	cmake --install "$(RUN_TREE)" --prefix "$(PREFIX)"

# The Debian package, into build/: the programs built with telnet and Debian's hardening
# flags (dpkg-buildflags), packed by CPack with the dependencies dpkg-shlibdeps computes,
# and checked by lintian. Installs the few Debian packages it needs when they are missing.
# DEB_MAINTAINER="Name <address>" names the package's maintainer.
DEB_PACKAGES := cmake make g++ pkg-config libtelnet-dev dpkg-dev lintian
DEB_FLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb:
	$(call install_missing,$(DEB_PACKAGES))
	@cmake --preset deb "-DCMAKE_CXX_FLAGS=$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$($(DEB_FLAGS) LDFLAGS)" \
	  $(if $(DEB_MAINTAINER),"-DVRX_DEB_MAINTAINER=$(DEB_MAINTAINER)") >/dev/null
	@cmake --build build/deb -j $(JOBS) -- --no-print-directory
	@rm -rf build/deb/pack && cpack --config build/deb/vrxpack-deb.cmake -B build/deb/pack
	@deb=$$(cd build/deb/pack && ls vrxpack_*.deb) && mv build/deb/pack/$$deb build/ && \
	  lintian --fail-on error,warning build/$$deb && echo "build/$$deb"

# Each program's own exit status on a normal end (vrxapp 0, brivolox 1, loader 255) is no
# failure of `make run`; any other status is passed on.
NORMAL_STATUS_vrxapp := 0
NORMAL_STATUS_brivolox := 1
NORMAL_STATUS_loader := 255

run: run-build
	@if [ ! -x "$(RUN_TREE)/bin/$(PROGRAM)" ]; then echo "$(PROGRAM) does not exist: nothing to run." >&2; exit 1; fi; \
	dir="$${RUN_DIR:-.}"; if [ ! -d "$$dir" ]; then \
	  echo "RUN_DIR=$$dir is no directory: $(PROGRAM) was not started." >&2; exit 1; fi; \
	program="$$(cd "$(RUN_TREE)/bin" && pwd)/$(PROGRAM)"; \
	cd "$$dir" || exit 1; "$$program"; status=$$?; \
	[ "$$status" = "$(NORMAL_STATUS_$(PROGRAM))" ] && exit 0; \
	echo "$(PROGRAM) ended with exit status $$status" >&2; exit $$status

# Running has a build of its own without the tests and without telnet, so that it needs
# only CMake and a C++ compiler (no test, benchmark, fuzzing or telnet library) and the
# programs only the C and C++ runtime. The compiler's progress is shown, not the list of
# targets already up to date. A tree whose last configure did not finish (no Makefile
# generated: a compiler missing then, say) is configured afresh.
NEEDS_CMAKE := "make needs CMake and a C++ compiler; on Debian: apt install cmake g++ (as root)"
run-build:
	@command -v cmake >/dev/null || { echo $(NEEDS_CMAKE) >&2; exit 1; }
	@[ -n "$${CXX:-}" ] || command -v c++ >/dev/null || command -v g++ >/dev/null || \
	  command -v clang++ >/dev/null || { echo "No C++ compiler:" $(NEEDS_CMAKE) >&2; exit 1; }
	@[ -f "$(RUN_TREE)/Makefile" ] || { echo "Configuring $(RUN_TREE)"; \
	  cmake --preset run -B "$(RUN_TREE)" --fresh >/dev/null; }
	@{ cmake --build "$(RUN_TREE)" -j $(JOBS) -- --no-print-directory 2>&1; echo $$? >"$(RUN_TREE)/.build-status"; } | \
	  grep -v --line-buffered '] Built target '; exit $$(cat "$(RUN_TREE)/.build-status")

build:
	@[ -f build/dev/Makefile ] || cmake --preset dev --fresh >/dev/null
	@cmake --build build/dev -j $(JOBS) >/dev/null || cmake --build build/dev -j 1

# Installs those of $(1) that are missing (as root, or through sudo), starting and leaving
# enabled no service of theirs.
define install_missing
	@$(SHELL) tools/install-packages.sh $(1)
endef

deps:
	$(call install_missing,$(PACKAGES))
	@command -v npm >/dev/null || $(SHELL) tools/install-packages.sh npm

bench-deps: deps
	$(call install_missing,$(BENCH_PACKAGES))

test: deps unit sanitize fuzz web-test

unit:
	cmake --preset dev
	cmake --build build/dev -j $(JOBS)
	ctest --test-dir build/dev --output-on-failure -j $(JOBS)

sanitize:
	cmake --preset asan
	cmake --build build/asan -j $(JOBS)
	ctest --test-dir build/asan --output-on-failure -j $(JOBS)

# The fuzz targets run side by side, as many at once as there are cores (JOBS): each for
# FUZZ_SECONDS, so the whole takes about FUZZ_SECONDS for every JOBS targets.
fuzz:
	cmake --preset fuzz
	cmake --build build/fuzz -j $(JOBS)
	@ls build/fuzz/bin/fuzz_* | FUZZ_SECONDS=$(FUZZ_SECONDS) xargs -P $(JOBS) -n 1 sh tools/fuzz_one.sh

# The benchmarks, optimised, and one table of every measure (about four minutes once built,
# a minute of it loader's long run).
BENCH_DIR ?= build/bench
bench: bench-deps
	@cmake --preset bench -B $(BENCH_DIR) >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) >/dev/null || cmake --build $(BENCH_DIR) -j 1
	@$(BENCH_DIR)/bin/bench_report

# The web edition: the three programs as WebAssembly and their page, in build/web/. Debian's
# emscripten runs its JavaScript optimizer with node, which finds Debian's acorn only here.
# Installs what it needs when it is missing, as `make deb` does: emscripten, acorn and terser
# for its optimizer and minifier, console-data for the font.
WEB_ENV := NODE_PATH=/usr/share/nodejs
WEB_PACKAGES := cmake make python3 emscripten node-acorn node-terser console-data
web:
	$(call install_missing,$(WEB_PACKAGES))
	@[ -f build/wasm/Makefile ] || $(WEB_ENV) emcmake cmake -S . -B build/wasm --fresh \
	  -DCMAKE_BUILD_TYPE=MinSizeRel "-DCMAKE_CXX_FLAGS_MINSIZEREL=-Oz -DNDEBUG" \
	  -DVRX_TESTS=OFF "-DVRX_WEB_DIR=$(CURDIR)/build/web" >/dev/null
	@$(WEB_ENV) cmake --build build/wasm --target web -j $(JOBS) >/dev/null || \
	  $(WEB_ENV) cmake --build build/wasm --target web -j 1

web-serve: web
	@echo "http://127.0.0.1:8000/"
	python3 -m http.server 8000 --bind 127.0.0.1 --directory build/web

# The page's tests and figures in two engines besides Chromium: WebKit (WebKitWebDriver and
# MiniBrowser, on Xvfb) and Firefox ESR, which a node bridge drives (npm brings its
# packages, puppeteer-core and axe-core, without a browser). deps installs Debian's npm only
# where no npm came with nodejs.
PACKAGES += webkit2gtk-driver xvfb firefox-esr nodejs
.PHONY: web-node

# The Firefox bridge's packages, as its lock file gives them, in build/web-node/ (reinstalled
# when the lock file changes). No browser is downloaded: the bridge runs Debian's Firefox.
web-node: build/web-node/node_modules/.package-lock.json
build/web-node/node_modules/.package-lock.json: web/firefox/package.json web/firefox/package-lock.json
	@mkdir -p build/web-node
	@cp web/firefox/package.json web/firefox/package-lock.json build/web-node/
	cd build/web-node && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
	@touch $@

# The page in Chromium (desktop and phone), WebKit and Firefox (Debian's python3, for its
# selenium); the terminal edition draws the reference picture, so the native build comes
# first. WEB_ENGINES=chromium,webkit,firefox picks engines.
WEB_ENGINES ?= chromium,webkit,firefox
web-test: web build web-node
	/usr/bin/python3 web/test_page.py build/web build/dev/bin --engines=$(WEB_ENGINES)

# Transfer sizes, first frame, key to paint, CPU while waiting and memory, in each engine.
web-bench: web web-node
	/usr/bin/python3 web/bench_page.py build/web --engines=$(WEB_ENGINES)

# The README's screenshots in docs/, remade from real runs (not part of make test).
pictures: build
	tools/pictures.sh build/dev/bin docs

# What `make compat` needs besides (not `make test`): the terminals of the matrix (tmux,
# GNU screen, mosh, X11 terminals under Xvfb, a session bus and dconf for the GNOME ones),
# screenshots and window lookup, pyte, locales for the IBM437 check, and QEMU with
# Debian's own kernel and busybox for the Linux console in a virtual machine.
COMPAT_PACKAGES := tmux screen mosh xvfb xterm rxvt-unicode stterm mlterm lxterminal konsole \
                   kitty alacritty xfce4-terminal gnome-terminal tilix zutty qterminal pterm \
                   dbus-daemon libglib2.0-bin dconf-gsettings-backend x11-apps x11-utils xdotool \
                   netpbm python3-pyte locales qemu-system-x86 linux-image-amd64 busybox-static

# The programs' first screens in tmux, GNU screen, xterm and the other terminals the README
# lists, the matrix of terminals against the renderer's key screens, the colour form chosen
# for who draws against a 16-colour reference, then the programs on the Linux console in a
# virtual machine (not part of make test; each part runs whatever the one before found,
# and the target fails if any did).
compat: build
	$(call install_missing,$(COMPAT_PACKAGES))
	@status=0; \
	  tools/compat.sh build/dev/bin || status=1; \
	  tools/matrix.sh build/dev/bin build/compat || status=1; \
	  tools/who_draws.sh build/dev/bin || status=1; \
	  python3 tools/linux_console.py build/dev/bin build/compat/console || status=1; \
	  exit $$status

clean:
	rm -rf build
