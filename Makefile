# The two set-up commands: `make run` and `make test`. Everything else is CMake's.
BUILD ?= build
PRESET ?= release
# The cores ctest fills with suites: all the machine has, unless told (CTEST_JOBS=2 make test).
CTEST_JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build package test-deps deps bench test-sanitize sanitize-unit clean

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

# The Debian package: $(BUILD)/$(PRESET)/tavrolin-browser_<version>_<arch>.deb
package: build
	cmake --build --preset $(PRESET) --target package

# Every suite on the release build, then the C++ unit tests again under ASan/UBSan.
test: test-deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)
	tools/with-display ctest --preset $(PRESET) --parallel $(CTEST_JOBS)
	$(MAKE) --no-print-directory sanitize-unit

test-sanitize: test-deps sanitize-unit

# Only what the unit tests run is built with the sanitizers.
sanitize-unit:
	cmake --preset sanitize
	cmake --build --preset sanitize --target url_tests url-parse host_tests host-fuzz-replay bench_tests
	tools/with-display ctest --preset sanitize --parallel $(CTEST_JOBS)

bench: test-deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)
	tools/with-display bench/run --out $(BUILD)/bench/results.json $(BUILD)/$(PRESET)

clean:
	rm -rf $(BUILD)
