# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
PREFIX ?= /usr/local
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: all deps build run test bench install uninstall clean deb

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --parallel

# The editor alone: the tests and benchmarks are built by `make build`, and so
# by `make test`.
run: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --parallel --target orvane-html
	@scripts/run-editor $(BUILD_DIR)/orvane-html

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600

bench: build
	@scripts/run-bench $(BUILD_DIR)

# DESTDIR, when set, is honoured by both; the manifest lists the paths
# without it.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

uninstall:
	@test -f $(BUILD_DIR)/install_manifest.txt || { echo "Nothing installed from $(BUILD_DIR)."; exit 1; }
	sed 's|^|$(DESTDIR)|' $(BUILD_DIR)/install_manifest.txt | xargs -d '\n' rm -f --

clean:
	rm -rf $(BUILD_DIR)

# The Debian package, built by debhelper from a copy of the sources (the
# files git knows of, edits included), so that nothing lands in the checkout
# or beside it. The package, its .changes and .buildinfo go to $(DEB_DIR).
VERSION := $(shell sed -n 's/^project.OrvaneHtml VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DEB_DIR ?= $(BUILD_DIR)/deb
DEB_JOBS ?= auto

deb: deps
	rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/src
	git ls-files -z --cached --others --exclude-standard | xargs -0 sh -c 'for f; do [ -e "$$f" ] && printf "%s\0" "$$f"; done' sh \
	  | tar --null --files-from=- -cf - | tar -xf - -C $(DEB_DIR)/src
	cd $(DEB_DIR)/src && dpkg-buildpackage --build=binary --no-sign -j$(DEB_JOBS)
	rm -rf $(DEB_DIR)/src
	@echo "Built $(DEB_DIR)/orvane-html_$(VERSION)_$$(dpkg --print-architecture).deb"

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the program the end-to-end tests start included. Every report goes to a file
# in $(SANITIZE_DIR)/sanitizer-reports, so one from a child process counts too.
.PHONY: test-sanitize fuzz-build fuzz fuzz-ci
SANITIZE_DIR ?= build-sanitize
SANITIZER_REPORTS = $(CURDIR)/$(SANITIZE_DIR)/sanitizer-reports
SANITIZER_ENV = \
  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:log_path=$(SANITIZER_REPORTS)/asan \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$(SANITIZER_REPORTS)/ubsan \
  LSAN_OPTIONS=suppressions=$(CURDIR)/.ci/lsan.supp:print_suppressions=0

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=ON -DORVANE_BUILD_BENCH=OFF
	cmake --build $(SANITIZE_DIR) --parallel
	rm -rf $(SANITIZER_REPORTS) && mkdir -p $(SANITIZER_REPORTS)
	cd $(SANITIZE_DIR) && { $(SANITIZER_ENV) ctest --output-on-failure --timeout 1200; status=$$?; \
	  if [ -n "$$(ls -A $(SANITIZER_REPORTS))" ]; then cat $(SANITIZER_REPORTS)/*; echo "Sanitizer reports above."; status=1; fi; \
	  exit $$status; }

# libFuzzer targets (clang). `make fuzz` runs each for FUZZ_SECONDS (default
# five minutes), `make fuzz-ci` for one minute. They start from fuzz/corpus and
# keep what they learn in $(FUZZ_DIR)/corpus; findings go to $(FUZZ_DIR)/findings.
FUZZ_DIR ?= build-fuzz
FUZZ_TARGETS := fieldinteger documentbytes shortcutrouter textbuffer textsearch htmllexer journal encodings
FUZZ_SECONDS ?= 300

fuzz-build: deps
	cmake -S fuzz -B $(FUZZ_DIR) -G "$(GENERATOR)" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_DIR) --parallel

fuzz: fuzz-build
	mkdir -p $(FUZZ_DIR)/findings
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t && \
	  $(FUZZ_DIR)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/findings/$$t- $(FUZZ_DIR)/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

fuzz-ci:
	$(MAKE) fuzz FUZZ_SECONDS=60
