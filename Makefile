# Two set-up commands: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)
# Let every clone of the project share one compiler cache: paths are hashed relative to the clone.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CMAKE_GEN := -G Ninja

.PHONY: deps build run test bench clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKELBOR_TESTS=OFF
	cmake --build build -j $(JOBS)

run: build
	@scripts/layout-data build
	build/app/kelbor2

test: deps
	cmake -S . -B build-test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKELBOR_SANITIZE=ON
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKELBOR_TESTS=OFF -DKELBOR_BENCH=ON
	cmake --build build -j $(JOBS) --target benches
	@scripts/run-benches build

clean:
	rm -rf build build-test
