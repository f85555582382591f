# run · check · format · test (test-host, test-page, test-e2e, test-package) · bench · fuzz · clean; each starts with scripts/setup.
BUILD_DIR ?= build
DIST_DIR ?= dist
JOBS ?= $(shell nproc)
# scripts/setup puts a newer Node here when the system's is too old.
export PATH := $(CURDIR)/.tools/node/bin:$(PATH)
# A page build that failed half-way leaves no index.html that looks up to date.
.DELETE_ON_ERROR:

.PHONY: setup page configure reader host build run check format test test-host test-page test-e2e test-package bench fuzz soak clean

# What the formatters cover: the page's sources, and the C++ of the host, the tools and the tests.
PAGE_SOURCES = 'ui/**/*.{ts,tsx,css}'
CXX_SOURCES = $(shell git ls-files '*.cpp' '*.h')

setup:
	@scripts/setup

# Each step prints one line; its whole output goes to a log here.
LOGS = $(BUILD_DIR)/logs

# The page build runs again only when one of its inputs is newer than its output
# (folders included: adding, removing or renaming a file changes its folder).
PAGE_INPUTS := $(shell find ui public tools/page-shims) index.html package.json package-lock.json \
  vite.config.ts tsconfig.json
page: $(DIST_DIR)/index.html
$(DIST_DIR)/index.html: $(PAGE_INPUTS) | setup
	@scripts/step "page: tsc" $(LOGS)/tsc.log npx tsc --noEmit -p .
	@scripts/step "page: vite build" $(LOGS)/vite.log npx vite build --outDir $(DIST_DIR)

# Configures BUILD_DIR when it is new or was configured for another page build;
# and anew when a CMake file changed since (a target it names may be new).
configure: page
	@test -f $(BUILD_DIR)/configured.stamp && grep -qsx 'LUMETRA_DIST_DIR:PATH=$(abspath $(DIST_DIR))' $(BUILD_DIR)/CMakeCache.txt && \
	  test -z "$$(find . -path ./node_modules -prune -o -path './$(BUILD_DIR)' -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) \
	    -newer $(BUILD_DIR)/configured.stamp -print -quit)" || \
	  { scripts/step "host: cmake configure" $(LOGS)/configure.log \
	      cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMETRA_DIST_DIR=$(abspath $(DIST_DIR)) && \
	    touch $(BUILD_DIR)/configured.stamp; }

# What `make run` needs: the reader and its web-process extension.
reader: configure
	@scripts/step "host: the reader" $(LOGS)/reader.log cmake --build $(BUILD_DIR) -j $(JOBS) --target lumetra-e-book-reader

# What the install and the package carry.
host: configure
	@scripts/step "host: the reader and what it installs" $(LOGS)/host.log cmake --build $(BUILD_DIR) -j $(JOBS)

# Everything the tests run: the above, the host tests and the automation build.
build: configure
	@scripts/step "host: the reader, its tests and the automation build" $(LOGS)/build.log \
	  cmake --build $(BUILD_DIR) -j $(JOBS) --target all lumetra_tests

# Stays in the foreground until the window closes.
run: reader
	$(BUILD_DIR)/lumetra-e-book-reader

# Types, lint (the TypeScript and hooks rules, the page's import order) and both formatters;
# every step runs, and the target fails when any of them does.
check: setup
	@status=0; \
	echo "== tsc"; npx tsc --noEmit -p . || status=1; \
	echo "== eslint"; npx eslint . || status=1; \
	echo "== prettier --check"; npx prettier --check --log-level warn $(PAGE_SOURCES) || status=1; \
	echo "== clang-format --dry-run"; clang-format --dry-run --Werror $(CXX_SOURCES) || status=1; \
	exit $$status

# Rewrites the files that `make check` finds badly formatted.
format: setup
	npx prettier --write --log-level warn $(PAGE_SOURCES)
	clang-format -i $(CXX_SOURCES)

test: build
	BUILD_DIR=$(BUILD_DIR) scripts/test-all

# One layer at a time; the summary line covers that layer.
test-host: build
	BUILD_DIR=$(BUILD_DIR) scripts/test-all host

test-page: setup
	BUILD_DIR=$(BUILD_DIR) scripts/test-all page

test-e2e: build
	BUILD_DIR=$(BUILD_DIR) scripts/test-all e2e

# The Debian package under lintian, the metainfo under appstreamcli, no-change rebuilds.
test-package: host
	BUILD_DIR=$(BUILD_DIR) scripts/test-all package

bench: build
	@scripts/step "benchmarks: build" $(LOGS)/benches.log cmake --build $(BUILD_DIR) -j $(JOBS) --target lumetra_benches
	BUILD_DIR=$(BUILD_DIR) scripts/bench-all

fuzz: build
	BUILD_DIR=$(BUILD_DIR) scripts/fuzz-all

# The real window under random input for SOAK_MINUTES (default 10), against the sanitizer build.
soak: page
	scripts/sanitizer-build
	BUILD_DIR=build-asan ASAN_OPTIONS=detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(abspath tests/host/lsan.supp):print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 npx vitest run -c tests/e2e/soak.vitest.config.ts

clean:
	rm -rf $(BUILD_DIR) build-asan dist

# Installs the release build (not the automation build) under DESTDIR/PREFIX.
PREFIX ?= /usr/local
.PHONY: install uninstall deb
install: host
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Removes what the last install from BUILD_DIR wrote, and the folders it made;
# give it the install's DESTDIR.
uninstall:
	@test -f $(BUILD_DIR)/install_manifest.txt || { echo "uninstall: nothing installed from $(BUILD_DIR)"; exit 1; }
	@sed 's|^|$(DESTDIR)|' $(BUILD_DIR)/install_manifest.txt | xargs -r -d '\n' rm -fv
	@sort -ru $(BUILD_DIR)/install_folders.txt 2>/dev/null | while read -r dir; do \
	  [ ! -d "$(DESTDIR)$$dir" ] || rmdir --ignore-fail-on-non-empty -v "$(DESTDIR)$$dir"; done
	rm -f $(BUILD_DIR)/install_manifest.txt $(BUILD_DIR)/install_folders.txt

# The Debian package, under BUILD_DIR/package.
deb: host
	@scripts/step "package: cpack" $(LOGS)/cpack.log sh -c 'cd $(BUILD_DIR) && cpack -G DEB'
	@ls $(BUILD_DIR)/package/*.deb
