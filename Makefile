# The two commands of a fresh machine: `make run` and `make test`.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The sanitizer and fuzz lanes compile the files of each target in batches
# (docs/build.md); UNITY_FLAGS= builds them file by file.
UNITY_FLAGS ?= -DCMAKE_UNITY_BUILD=ON
export UNITY_FLAGS

.PHONY: deps configure build run test build-sanitize test-sanitize build-fuzz fuzz fuzz-smoke bench clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the app; it answers commands typed on stdin as JSON lines
# (see docs/channel.md).
run: build
	@$(BUILD_DIR)/src/brelto

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# in $(ASAN_BUILD_DIR); any report fails its test. The end-to-end tests add
# well under a minute here, the build is what takes the time.
build-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DBRELTO_SANITIZE=ON -DBRELTO_BUILD_TESTS=ON $(UNITY_FLAGS) $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

test-sanitize: build-sanitize
	@cd $(ASAN_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The fuzz targets (see scripts/fuzz.sh); fuzz-smoke is the short CI run.
build-fuzz: deps
	@bash scripts/fuzz.sh --build-only

fuzz: deps
	@bash scripts/fuzz.sh

fuzz-smoke: deps
	@bash scripts/fuzz.sh --smoke

# Every bench/*_bench executable in turn, on vaults of about 3,000, 25,000
# and 100,000 notes (see bench/README.md). The vaults are written once and
# kept outside the repository, in $BRELTO_BENCH_VAULTS or else
# /var/tmp/brelto-bench/vaults; the first run writes them (minutes for the
# largest). Fails when one of them fails.
bench: deps
	@cmake -S . -B $(BUILD_DIR)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELTO_BUILD_BENCH=ON -DBRELTO_BUILD_TESTS=OFF > /dev/null
	@cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	@status=0; for b in $(BUILD_DIR)-bench/bench/*_bench; do \
	  if [ -x "$$b" ]; then "$$b" || status=1; fi; \
	done; exit $$status

clean:
	@rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench $(ASAN_BUILD_DIR) build-fuzz
