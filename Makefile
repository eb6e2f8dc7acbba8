# The README's commands. Every tree is configured with Ninja and built with all cores.
JOBS    := $(shell nproc)
CMAKE   := cmake -G Ninja -S .

.PHONY: all deps test release bench fuzz clean

all: release

deps:
	@scripts/install-deps.sh

test: deps
	$(CMAKE) -B build/test -DCMAKE_BUILD_TYPE=Debug -DTVQ_SANITIZE=ON \
	    -DCMAKE_C_FLAGS="-O1 -g" -DCMAKE_CXX_FLAGS="-O1 -g" -DTVQ_BENCH=OFF
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 600

release: deps
	$(CMAKE) -B build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
	    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
	cmake --build build/release -j $(JOBS)

bench: release
	scripts/run-benchmarks.sh build/release

# libFuzzer builds need clang; each fuzz_* binary then takes libFuzzer's options.
fuzz: deps
	CC=clang CXX=clang++ $(CMAKE) -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVQ_FUZZ=ON \
	    -DTVQ_TESTS=OFF -DTVQ_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS)

clean:
	rm -rf build
