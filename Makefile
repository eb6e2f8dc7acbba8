# The README's commands. Every tree is configured with Ninja and built with all cores.
JOBS    := $(shell nproc)
CMAKE   := cmake -G Ninja -S .

.PHONY: all deps test release bench fuzz install run clean

all: release

deps:
	@scripts/install-deps.sh

# The sanitized test build; its configure, build and test times are printed at the end. Its debug
# information is -g1, line tables and functions, which is what the sanitizers' reports print
# (file:line of every frame): the Debug type's own -g would come after it on the command line and
# make every object twice as large, slower to compile and to link. It compiles with clang, which
# takes half the time GCC takes over the same sanitized sources; the release builds stay with GCC.
# clang's OpenMP keeps its idle workers spinning for 200 ms after every parallel loop: the tests run
# them passive, so that the processes run side by side do not spend their cores waiting.
TIMES := build/test/times.txt

test: deps
	@mkdir -p build/test && rm -f $(TIMES)
	@scripts/timed.sh configure $(TIMES) $(CMAKE) -B build/test -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_BUILD_TYPE=Debug -DTVQ_SANITIZE=ON \
	    -DCMAKE_C_FLAGS="-O1" -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
	    -DTVQ_TEST_CODE_OPTIONS=-O0 -DTVQ_BENCH=OFF
	@scripts/timed.sh build $(TIMES) cmake --build build/test -j $(JOBS)
	@OMP_WAIT_POLICY=passive scripts/timed.sh tests $(TIMES) ctest --test-dir build/test --output-on-failure -j $(JOBS) --timeout 600; \
	  status=$$?; scripts/timed.sh --total $(TIMES); exit $$status

# The program's two builds: build/release with the AVX2 code paths, build/release-no-avx without AVX.
RELEASE := -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"

release: deps
	$(CMAKE) -B build/release $(RELEASE) -DTVQ_CPU_VARIANT=avx2
	cmake --build build/release -j $(JOBS)
	$(CMAKE) -B build/release-no-avx $(RELEASE) -DTVQ_CPU_VARIANT=no_avx -DTVQ_TESTS=OFF
	cmake --build build/release-no-avx -j $(JOBS)

# Builds the program and starts it as a user would, on the display (X when DISPLAY is set, else the
# virtual screen), with its skins and languages beside it; `make run ARGS="PICTURE"` passes arguments.
ARGS ?=
run: deps
	$(CMAKE) -B build/release $(RELEASE) -DTVQ_CPU_VARIANT=avx2
	cmake --build build/release -j $(JOBS) --target tvq tvqscan32
	build/release/bin/tvq $(ARGS)

bench: release
	scripts/run-benchmarks.sh build/release

# libFuzzer builds need clang; each fuzz_* binary then takes libFuzzer's options.
fuzz: deps
	CC=clang CXX=clang++ $(CMAKE) -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVQ_FUZZ=ON \
	    -DTVQ_TESTS=OFF -DTVQ_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS)

# The program folder PREFIX/lib/tvq with both builds, then the processor probe keeps the one this
# machine runs, as the installer does.
PREFIX ?= /usr/local

install: release
	cmake --install build/release --prefix "$(DESTDIR)$(PREFIX)"
	cmake --install build/release-no-avx --prefix "$(DESTDIR)$(PREFIX)" --component program
	"$(DESTDIR)$(PREFIX)/lib/tvq/featprobe" || true

clean:
	rm -rf build
