# The two entry points: `make demo` renders the built-in performer through the plugin, `make test`
# builds and runs every test. Both install what is missing first (Debian).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
DEMO_DIR ?= out/demo

.PHONY: deps configure build test demo check-windows clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build check-windows
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: build
	bash scripts/render-demo.sh $(BUILD_DIR) $(DEMO_DIR)

# The Windows side of the platform layer must at least compile.
check-windows: deps
	for f in platform/PlatformWindows.cpp platform/PlatformClock.cpp; do \
	  x86_64-w64-mingw32-g++ -std=c++17 -Wall -Wextra -Werror -I. -c $$f -o /dev/null || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR) out
