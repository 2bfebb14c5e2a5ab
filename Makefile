# The two set-up commands: `make run` and `make test`. Everything else is CMake's.
BUILD ?= build
PRESET ?= release
CTEST_JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build test-deps deps bench test-sanitize clean

deps:
	tools/install-deps

test-deps:
	tools/install-deps --test
	npm ci --no-audit --no-fund --prefer-offline

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	$(BUILD)/$(PRESET)/host/tavrolin-browser

test: test-deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)
	tools/with-display ctest --preset $(PRESET)

test-sanitize: test-deps
	cmake --preset sanitize
	cmake --build --preset sanitize
	tools/with-display ctest --preset sanitize

bench: test-deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)
	tools/with-display bench/run --out $(BUILD)/bench/results.json $(BUILD)/$(PRESET)

clean:
	rm -rf $(BUILD)
