# The two commands of a fresh machine: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run test bench clean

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

# Every bench/*_bench executable in turn; the vaults they run on are kept
# in $(BUILD_DIR)-bench/vaults/. Fails when one of them fails.
bench: deps
	@cmake -S . -B $(BUILD_DIR)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELTO_BUILD_BENCH=ON -DBRELTO_BUILD_TESTS=OFF > /dev/null
	@cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	@status=0; for b in $(BUILD_DIR)-bench/bench/*_bench; do \
	  if [ -x "$$b" ]; then "$$b" || status=1; fi; \
	done; exit $$status

clean:
	@rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench
