# The entry points: `make demo` builds the plugin and the headless host and renders the built-in
# performers through the plugin; `make test` builds everything on the Release build and runs every
# test (the developer's loop); `make ci` runs everything CI checks: the tests, the format check,
# the Linux package, the Windows DLL and host, their frames under Wine against Linux's, the macOS
# syntax check, then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
# `make package` zips the Linux plugin, `make windows` cross-builds and zips the Windows DLL and
# builds the Windows host beside it. All install what is missing first (Debian).
BUILD_DIR ?= build
WINDOWS_BUILD_DIR ?= build-windows
SANITIZE_BUILD_DIR ?= build-sanitize
JOBS ?= $(shell nproc)
DEMO_DIR ?= out/demo
MINGW_TOOLCHAIN := cmake/toolchains/mingw-w64-x86_64.cmake
# Warnings fail the build in CI (CI set in the environment, as .ci/run does); elsewhere they only warn.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps deps-demo deps-test configure build test ci check-format test-sanitize demo package windows \
	check-windows check-windows-parity check-macos clean

deps:
	@bash scripts/install-deps.sh ci

deps-test:
	@bash scripts/install-deps.sh test

deps-demo:
	@bash scripts/install-deps.sh demo

configure: deps-test
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) \
	  -DQIV_REQUIRE_TESTS=ON

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test on the Release build.
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

ci: deps test check-format package windows check-windows-parity check-macos
	$(MAKE) test-sanitize

# Every C++ file git tracks, as .clang-format has it.
check-format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# Every test except the package checks (which are about the release plugin), on a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/; any finding fails its test.
test-sanitize: deps-test
	cmake -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DQIV_SANITIZE=ON \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) -DQIV_REQUIRE_TESTS=ON
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -LE package

# Only the plugin and the host, with only the packages they need (the tests are configured too
# when their packages happen to be there, but not built).
demo: deps-demo
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target QivNimbra ffgl-host
	bash scripts/render-demo.sh $(BUILD_DIR) $(DEMO_DIR)

# build/QivNimbra-<version>-linux-x86_64.zip: the plugin and a short README.
package: build
	cmake --build $(BUILD_DIR) --target qiv_package
	bash scripts/check-package.sh $(BUILD_DIR) QivNimbra.so

# build-windows/QivNimbra.dll and build-windows/QivNimbra-<version>-windows-x86_64.zip, cross-built
# with mingw-w64, the host build-windows/ffgl-host.exe and the validator's tiny test effects
# (build-windows/tiny-effects/); checks the DLL's exports and imports,
# the host's imports and the zip.
windows: deps
	cmake -S . -B $(WINDOWS_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=$(MINGW_TOOLCHAIN) \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS) --target qiv_package ffgl-host tiny_effects
	bash scripts/check-windows-dll.sh $(WINDOWS_BUILD_DIR)/QivNimbra.dll
	bash scripts/check-windows-exe.sh $(WINDOWS_BUILD_DIR)/ffgl-host.exe
	bash scripts/check-package.sh $(WINDOWS_BUILD_DIR) QivNimbra.dll

check-windows: windows

# The Windows host and plugin under Wine (on a private Xvfb display, Mesa llvmpipe through GLX):
# every frame of a few settings bit-identical to the Linux build's, the plugin's log lines through
# the host's callback, perf.log in Wine's Documents folder. The Wine prefix is made in
# $(WINDOWS_BUILD_DIR)/wine-prefix on the first run.
check-windows-parity: windows build
	bash scripts/check-windows-parity.sh $(WINDOWS_BUILD_DIR) $(BUILD_DIR)

# The macOS code path, parsed as macOS code against a stand-in OpenGL framework header.
check-macos: configure
	cmake --build $(BUILD_DIR) --target qiv_glad
	bash scripts/check-macos-syntax.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR) $(SANITIZE_BUILD_DIR) out
