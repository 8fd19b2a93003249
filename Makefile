# Thin wrappers over CMake. `make run` and `make test` set up a fresh Debian 12 machine.
BUILD_DIR   ?= build
RELEASE_DIR ?= build-release
PREFIX      ?= /usr/local
SAN_DIR     ?= build-sanitize
TSAN_DIR    ?= build-tsan
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST_FLAGS ?= --output-on-failure -j$(JOBS) --timeout 300
FUZZ_SECONDS ?= 60
# The suites whose code runs on MIDI threads, checked under ThreadSanitizer.
TSAN_TESTS  ?= ^(MidiSeam|SimulatedController|Flashing|Bootloader|FirmwareIndex|FirmwareAcquisition)

DEPS = build-essential cmake pkg-config ccache python3 juce-modules-source libgtest-dev libxcursor-dev libexpat1-dev \
       xvfb xauth x11-utils xdotool imagemagick openbox \
       desktop-file-utils appstream man-db bash-completion lintian
FUZZ_DEPS = clang libclang-rt-14-dev
# The Windows cross build and its test run under Wine (clang/lld/llvm link it fast).
WINDOWS_DEPS = g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev \
               clang lld llvm dpkg-dev wine wine64 nsis
WIN_DIR ?= build-windows
# The device tests' VM: qemu, the initramfs's busybox, modprobe/depmod, and amidi/aconnect inside it
# (its Windows cases need the Windows build's packages too: make windows-device installs them).
DEVICE_DEPS = qemu-system-x86 busybox-static kmod alsa-utils
# A failed Windows test fails the run: none is run twice (docs/platforms.md says what a retry hid).
WIN_CTEST_FLAGS ?= --output-on-failure -j$(JOBS) --timeout 180
# CI's share of the Windows suite: the CLI's worked examples and simulated flashes, the editor's
# and the demo's windows, single instance, the settings paths, the installer round trip.
WIN_SMOKE_TESTS ?= ^(CliTest|AppTest[.]|Settings[.]|WindowsInstaller[.])

SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps fuzz-deps deps-windows device-deps test-device configure build release run install package test-package demo test test-sanitize \
        test-tsan bench bench-release fuzz fuzz-build fuzz-merge clean windows windows-configure windows-device \
        test-windows test-windows-smoke \
        windows-installer

# Installs those of the given Debian packages that are missing.
install-missing = @missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	    echo "Installing:" $$missing; \
	    $(SUDO) apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

# The device tests' VM packages come with the rest: make test-device needs no step of its own.
deps:
	$(call install-missing,$(DEPS) $(DEVICE_DEPS))

fuzz-deps:
	$(call install-missing,$(FUZZ_DEPS))

device-deps:
	$(call install-missing,$(DEVICE_DEPS))

# libpng and libjpeg-turbo are cross-built from Debian's sources once, into $(WIN_DIR)/deps.
deps-windows: deps
	$(call install-missing,$(WINDOWS_DEPS))
	JOBS=$(JOBS) nice ./windows/build-image-libs.sh $(WIN_DIR)/deps

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/CMakeCache.txt

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

# The optimised build: what make run starts, make install installs and make package packs
# (no tests or benchmarks in it).
$(RELEASE_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DZELMO_BUILD_TESTS=OFF $(CMAKE_FLAGS)

release: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j$(JOBS)

run: release
	./$(RELEASE_DIR)/src/ui/app/vlarno-zelmo

# make install PREFIX=/usr DESTDIR=/tmp/root
install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)" --strip

package: release
	cd $(RELEASE_DIR) && cpack
	@ls -l $(RELEASE_DIR)/*.deb

# The .deb through lintian, unpacked into a scratch root, its programs run from there.
test-package: package
	./packaging/check-package.sh $(RELEASE_DIR)

# The optimised build, made if missing or stale (no tests or benchmarks built for it).
demo: release
	./tests/fixtures/run-demo.sh $(RELEASE_DIR) $(DEMO_ARGS)

test: build
	cd $(BUILD_DIR) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest $(CTEST_FLAGS)

# The real MIDI path: the Debug build's zelmo, and the Windows programs under Wine, against an
# emulated USB MIDI controller in a VM (tests/device/). DEVICE_TESTS=REGEX picks tests.
test-device: build device-deps windows-device
	nice ./tests/device/run-device-tests.sh $(BUILD_DIR) "$(DEVICE_TESTS)" $(WIN_DIR)

test-sanitize: deps
	cmake -S . -B $(SAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DZELMO_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build $(SAN_DIR) -j$(JOBS)
	cd $(SAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    xvfb-run -a -s "-screen 0 1280x1024x24" ctest $(CTEST_FLAGS)
	$(MAKE) test-tsan

test-tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DZELMO_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j$(JOBS) --target zelmo_engine_tests
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	    xvfb-run -a -s "-screen 0 1280x1024x24" ctest $(CTEST_FLAGS) -R '$(TSAN_TESTS)'

# The editor's start-up is timed on a display of its own (Xvfb).
run-benches = xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'for b in $(1)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true'

bench: build
	@$(call run-benches,$(BUILD_DIR))

# The figures that matter for speed and size come from an optimised build of its own.
bench-release: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j$(JOBS) --target startup_bench flash_bench index_bench mapping_bench editor_startup_bench settings_save_bench monitor_bench test_view_bench
	@$(call run-benches,$(RELEASE_DIR))

fuzz-build: deps fuzz-deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DZELMO_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build build-fuzz -j$(JOBS) --target zelmo_fuzzers

# Runs each target for FUZZ_SECONDS, prints exec/s per target, merges finds into fuzz/corpus/.
fuzz: fuzz-build
	./fuzz/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

# Paths inside the clone are hashed relative to it, so any clone reuses ccache's objects.
windows-configure: export CCACHE_BASEDIR ?= $(CURDIR)
windows-configure: deps-windows
	cmake -S . -B $(WIN_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/WindowsToolchain.cmake -DCMAKE_BUILD_TYPE=Release \
	    -DZELMO_WINDOWS_DEPS=$(abspath $(WIN_DIR))/deps $(CMAKE_FLAGS)

windows: export CCACHE_BASEDIR ?= $(CURDIR)
windows: windows-configure
	nice cmake --build $(WIN_DIR) -j$(JOBS)

# Only what the device tests run under Wine: zelmo.exe, the editor and its device window test.
windows-device: export CCACHE_BASEDIR ?= $(CURDIR)
windows-device: windows-configure
	nice cmake --build $(WIN_DIR) -j$(JOBS) --target zelmo vlarno-zelmo zelmo_device_ui_tests

# The installer is built first: its round trip is one of the tests.
test-windows: windows-installer
	./windows/run-tests.sh $(WIN_DIR) $(WIN_CTEST_FLAGS)

test-windows-smoke: windows-installer
	./windows/run-tests.sh $(WIN_DIR) $(WIN_CTEST_FLAGS) -R '$(WIN_SMOKE_TESTS)'

windows-installer: windows
	nice cmake --build $(WIN_DIR) --target windows-installer

# Merges the last runs' finds (build-fuzz/fuzz/corpus/) into the kept corpus, without fuzzing.
fuzz-merge: fuzz-build
	./fuzz/run-fuzzers.sh --merge-only build-fuzz

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) $(SAN_DIR) $(TSAN_DIR) build-fuzz $(WIN_DIR)
