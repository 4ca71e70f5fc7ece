# Two set-up commands: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)
# Let every clone of the project share one compiler cache: paths are hashed relative to the clone.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CMAKE_GEN := -G Ninja

.PHONY: deps build run test release-check bench fuzz fuzz-build fuzz-sql fuzz-powerloss fuzz-stress format clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKELBOR_TESTS=OFF
	cmake --build build -j $(JOBS)

run: build
	@scripts/layout-data build
	build/app/kelbor2

test: deps
	cmake -S . -B build-test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKELBOR_SANITIZE=ON -DKELBOR_WERROR=ON
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

# The optimised build with the benchmarks, failing on a warning: optimisation finds warnings the test build does not.
release-check: deps
	cmake -S . -B build-release-check $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKELBOR_TESTS=OFF -DKELBOR_BENCH=ON \
		-DKELBOR_WERROR=ON
	cmake --build build-release-check -j $(JOBS)

bench: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKELBOR_TESTS=OFF -DKELBOR_BENCH=ON
	cmake --build build -j $(JOBS) --target benches
	@scripts/run-benches build

# Fuzzing: libFuzzer builds of the targets in fuzz/ (clang, ASan/UBSan) in build-fuzz/, each run FUZZ_SECONDS,
# FUZZ_PARALLEL at a time; new inputs stay in build-fuzz/corpus, findings in build-fuzz/findings.
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 2
FUZZ_TARGETS ?=

fuzz: deps fuzz-sql fuzz-powerloss fuzz-stress fuzz-build
	@scripts/run-fuzz build-fuzz $(FUZZ_SECONDS) $(FUZZ_PARALLEL) $(FUZZ_TARGETS)

# Builds the libFuzzer targets with clang, without running them: CI does this so that code clang refuses is met.
fuzz-build: deps
	@scripts/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKELBOR_TESTS=OFF -DKELBOR_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

# The generated SQL differential checks (db/sql/tests) of the sanitizer test build: SQL_DIFF_QUERIES random queries
# and SQL_DIFF_STATEMENTS random INSERT ... SELECT, UPDATE and DELETE statements of the full grammar from
# SQL_DIFF_SEED (a new seed each run when empty); a count of 0 leaves its check out.
SQL_DIFF_QUERIES ?= 5000
SQL_DIFF_STATEMENTS ?= 2000
SQL_DIFF_SEED ?=

fuzz-sql: deps
	-@if [ "$(SQL_DIFF_QUERIES)" != 0 ] || [ "$(SQL_DIFF_STATEMENTS)" != 0 ]; then \
		cmake -S . -B build-test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKELBOR_SANITIZE=ON && \
		cmake --build build-test -j $(JOBS) --target oakdb_tests && \
		SQL_DIFF_STATEMENTS=$(SQL_DIFF_STATEMENTS) scripts/run-sql-diff build-test $(SQL_DIFF_QUERIES) $(SQL_DIFF_SEED); fi

# The power-cut check (db/components/tests/OAKPowerLossTest.cpp) of the sanitizer test build: POWERLOSS_STATES
# simulated cuts per file kind from POWERLOSS_SEED (a new seed each run when empty); POWERLOSS_STATES=0 leaves it out.
POWERLOSS_STATES ?= 2000
POWERLOSS_SEED ?=

fuzz-powerloss: deps
	-@if [ "$(POWERLOSS_STATES)" != 0 ]; then \
		cmake -S . -B build-test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKELBOR_SANITIZE=ON && \
		cmake --build build-test -j $(JOBS) --target oakdb_tests && \
		scripts/run-powerloss build-test $(POWERLOSS_STATES) $(POWERLOSS_SEED); fi

# The multi-user stress (db/components/tests/OAKMultiUserStressTest.cpp) of the sanitizer test build: four
# processes of STRESS_OPERATIONS changes each from STRESS_SEED (a new seed each run when empty); STRESS_OPERATIONS=0
# leaves it out.
STRESS_OPERATIONS ?= 10000
STRESS_SEED ?=

fuzz-stress: deps
	-@if [ "$(STRESS_OPERATIONS)" != 0 ]; then \
		cmake -S . -B build-test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKELBOR_SANITIZE=ON && \
		cmake --build build-test -j $(JOBS) --target oakdb_tests && \
		scripts/run-stress build-test $(STRESS_OPERATIONS) $(STRESS_SEED); fi

# Formats every C++ file with .clang-format; the tree is kept formatted, so this changes only new edits.
format:
	@scripts/install-deps format
	git ls-files '*.cpp' '*.h' | xargs -P $(JOBS) -n 20 clang-format -i --style=file

clean:
	rm -rf build build-test build-release-check build-fuzz build-tsan
