# A thin door for newcomers: `make run` and `make test` install what is missing, build and go.
# CMake does the work; see README.md.

MAKEFLAGS += --no-print-directory

BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake make g++ clang libclang-rt-14-dev qt6-base-dev libgl-dev libgtest-dev libgmock-dev \
            libbenchmark-dev libeigen3-dev libfftw3-dev pkg-config nlohmann-json3-dev libcli11-dev qt6-svg-dev parallel fonts-dejavu-core \
            xvfb xauth locales
# Qt's translation tools build the window's English texts; Qt's own Russian texts serve its dialogs.
PACKAGES += qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
# The installation check: the menu entry's validator, the manual pages' reader, the package tools,
# the tools that pick a file's default program (gio, Debian's update-mime) and the window's X properties.
PACKAGES += desktop-file-utils man-db dpkg-dev gzip file libglib2.0-bin mailcap x11-utils
# The benchmarks' peers: astropy's fast Lomb-Scargle and Baluev bound, scipy's F distribution
# (installed by `make bench`; astropy only recommends scipy).
BENCH_PACKAGES := python3-astropy python3-scipy
# Comma-decimal locales, so that the tests can check that numbers are written alike under them.
LOCALES := ru_RU.UTF-8 de_DE.UTF-8
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build test unit sanitize fuzz run bench install package install-check clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES) $(EXTRA_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:$$missing"; \
	  $(SUDO) apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi
	@missing=""; \
	for l in $(LOCALES); do \
	  locale -a | grep -qix "$$(echo $$l | sed 's/UTF-8$$/utf8/')" || missing="$$missing $$l"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Generating missing locales:$$missing"; \
	  for l in $$missing; do \
	    $(SUDO) sed -i "s/^# *\($$l UTF-8\)$$/\1/" /etc/locale.gen; \
	    grep -qx "$$l UTF-8" /etc/locale.gen || echo "$$l UTF-8" | $(SUDO) tee -a /etc/locale.gen >/dev/null; \
	  done; \
	  $(SUDO) locale-gen; \
	fi

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Every test: the suite, the installation and the package, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded run of each fuzzer.
test: unit
	@$(MAKE) install-check
	@$(MAKE) sanitize
	@$(MAKE) fuzz

unit: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# A second build of everything with the sanitizers (asserts kept on), and the whole suite under it.
# Leak checks stay on; a sanitizer report fails the test that caused it. GCC's address
# instrumentation makes -Wmaybe-uninitialized misfire inside the standard library's <regex>; the
# plain build keeps that warning.
sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_BENCH=OFF \
	  "-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS) -Wno-maybe-uninitialized" \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE_FLAGS)" >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The fuzzers (clang, libFuzzer), FUZZ_SECONDS each: the block reader (cut and whole) and the table
# reader. New inputs go to a scratch corpus per target in the build directory; the seed corpora
# under fuzz/ are only read.
FUZZ_TARGETS := reader:corpus:reader.dict table:table_corpus:table.dict
fuzz: deps
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON \
	  -DVELMORA_BUILD_GUI=OFF -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(foreach t,$(FUZZ_TARGETS),$(firstword $(subst :, ,$(t)))_fuzz)
	@for target in $(FUZZ_TARGETS); do \
	  name=$${target%%:*}; rest=$${target#*:}; seeds=fuzz/$${rest%%:*}; dict=fuzz/$${rest#*:}; \
	  log=$(FUZZ_BUILD)/fuzz-$$name.log; mkdir -p $(FUZZ_BUILD)/corpus-$$name; \
	  echo "Running $${name}_fuzz for $(FUZZ_SECONDS) s (log: $$log)"; \
	  if $(FUZZ_BUILD)/fuzz/$${name}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -max_len=16384 -dict=$$dict -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/$$name- $(FUZZ_BUILD)/corpus-$$name $$seeds >$$log 2>&1; then \
	    grep -E '^(Done|stat::)' $$log; \
	  else \
	    tail -n 80 $$log; \
	    echo "The $$name fuzzer found a failing input: see $(FUZZ_BUILD)/$$name-* (crash-*, timeout-*, oom-*)"; \
	    exit 1; \
	  fi; \
	done

# Opens the window; without a display the program says so and how to run it under Xvfb.
run: build
	$(BUILD)/src/app/velmora

bench:
	@$(MAKE) build EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

# make install PREFIX=... (default /usr/local; DESTDIR is honoured for staging). The programs are
# stripped of their debugging sections, as in the package.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The .deb, in the build directory.
package: build
	cd $(BUILD) && cpack -G DEB

# Installs (make install) into a temporary prefix and checks it, builds and unpacks the .deb, runs it
# from there and checks that it takes over no text files; nothing is installed on the machine.
install-check: build
	packaging/check_install.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
