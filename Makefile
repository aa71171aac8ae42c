# The entry points: `make demo` renders the built-in performer through the plugin, `make test`
# builds and runs every test and check (Linux plugin, Windows DLL, packages, macOS syntax check,
# then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer), `make package`
# zips the Linux plugin, `make windows` cross-builds and zips the Windows DLL. All install what is
# missing first (Debian).
BUILD_DIR ?= build
WINDOWS_BUILD_DIR ?= build-windows
SANITIZE_BUILD_DIR ?= build-sanitize
JOBS ?= $(shell nproc)
DEMO_DIR ?= out/demo
MINGW_TOOLCHAIN := cmake/toolchains/mingw-w64-x86_64.cmake
# Warnings fail the build in CI (CI set in the environment, as .ci/run does); elsewhere they only warn.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps configure build test test-sanitize demo package windows check-windows check-macos clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build windows package check-macos
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitize

# Every test except the package checks (which are about the release plugin), on a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/; any finding fails its test.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DQIV_SANITIZE=ON \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -LE package

demo: build
	bash scripts/render-demo.sh $(BUILD_DIR) $(DEMO_DIR)

# build/QivNimbra-<version>-linux-x86_64.zip: the plugin and a short README.
package: build
	cmake --build $(BUILD_DIR) --target qiv_package
	bash scripts/check-package.sh $(BUILD_DIR) QivNimbra.so

# build-windows/QivNimbra.dll and build-windows/QivNimbra-<version>-windows-x86_64.zip, cross-built
# with mingw-w64; checks the DLL's exports and imports and the zip.
windows: deps
	cmake -S . -B $(WINDOWS_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=$(MINGW_TOOLCHAIN) \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS) --target qiv_package
	bash scripts/check-windows-dll.sh $(WINDOWS_BUILD_DIR)/QivNimbra.dll
	bash scripts/check-package.sh $(WINDOWS_BUILD_DIR) QivNimbra.dll

check-windows: windows

# The macOS code path, parsed as macOS code against a stand-in OpenGL framework header.
check-macos: configure
	cmake --build $(BUILD_DIR) --target qiv_glad
	bash scripts/check-macos-syntax.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR) $(SANITIZE_BUILD_DIR) out
