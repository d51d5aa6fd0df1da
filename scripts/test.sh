#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${BRIVANT_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"

# The editor and host tests open real windows: run them on a virtual display.
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure

# Fuzz the state restore and the framework's text handling for a bounded time: clang, AddressSanitizer and
# libFuzzer, in a build directory of their own. BRIVANT_FUZZ_SECONDS sets the state fuzzer's time (60 by
# default; 0 skips the step), BRIVANT_TEXT_FUZZ_SECONDS the text fuzzer's (30 by default).
fuzz_seconds="${BRIVANT_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" -gt 0 ]; then
    fuzz_build="${BRIVANT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
    cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DBRIVANT_FUZZ=ON -DBRIVANT_TESTS=OFF -DBRIVANT_BENCHMARKS=OFF
    cmake --build "$fuzz_build" --target brivant_fuzz

    work="$fuzz_build/fuzz"
    "$work/brivant_state_seeds" "$work/seeds" "$work/seeds-large"
    mkdir -p "$work/corpus" "$work/corpus-large"

    # Three quarters of the time on chunks of up to 16 KiB, where each run is quick; the rest on chunks
    # of up to 1 MiB grown from a chunk of 40,000 attributes, each run of which takes far longer.
    large_seconds=$((fuzz_seconds / 4))
    "$work/brivant_state_fuzzer" -max_total_time="$((fuzz_seconds - large_seconds))" -max_len=16384 -timeout=10 \
        -dict="$root/fuzz/state.dict" -artifact_prefix="$work/" -print_final_stats=1 \
        "$work/corpus" "$work/seeds"

    if [ "$large_seconds" -gt 0 ]; then
        "$work/brivant_state_fuzzer" -max_total_time="$large_seconds" -max_len=1048576 -timeout=10 \
            -dict="$root/fuzz/state.dict" -artifact_prefix="$work/" -print_final_stats=1 \
            "$work/corpus-large" "$work/seeds-large"
    fi

    text_seconds="${BRIVANT_TEXT_FUZZ_SECONDS:-30}"
    if [ "$text_seconds" -gt 0 ]; then
        mkdir -p "$work/corpus-text"
        "$work/brivant_text_fuzzer" -max_total_time="$text_seconds" -max_len=4096 -timeout=10 \
            -dict="$root/fuzz/text.dict" -artifact_prefix="$work/text-" -print_final_stats=1 "$work/corpus-text"
    fi
fi

# The unit and host tests again under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer,
# and the thread stress under ThreadSanitizer. BRIVANT_SANITIZERS=0 skips the step.
if [ "${BRIVANT_SANITIZERS:-1}" != 0 ]; then
    bash "$root/scripts/test-sanitizers.sh"
fi
