# run · test · bench · fuzz · clean; each starts with scripts/setup.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup page host build run test bench fuzz clean

setup:
	@scripts/setup

page: setup
	npm run build

host: page
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: host

run: build
	$(BUILD_DIR)/lumetra-e-book-reader

test: build
	scripts/test-all

bench: build
	scripts/bench-all

fuzz: build
	scripts/fuzz-all

clean:
	rm -rf $(BUILD_DIR) dist
