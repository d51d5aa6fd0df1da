#!/usr/bin/env bash
# The sanitizer stages of the test suite: AddressSanitizer with UndefinedBehaviorSanitizer and
# LeakSanitizer over the unit and host tests, and ThreadSanitizer over the concurrency stress test.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
asan="${BRIVANT_ASAN_BUILD_DIR:-$root/build-asan}"
tsan="${BRIVANT_TSAN_BUILD_DIR:-$root/build-tsan}"
display=(xvfb-run -a -s "-screen 0 1280x1024x24")

configure()
{
    cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DBRIVANT_BENCHMARKS=OFF -DBRIVANT_SANITIZE="$2" "${@:3}"
}

configure "$asan" address,undefined
cmake --build "$asan" --target brivant_tests brivant_host_tests
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
(cd "$asan" && "${display[@]}" ctest --output-on-failure -R '^(unit|host)$')

configure "$tsan" thread
cmake --build "$tsan" --target brivant_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
export BRIVANT_STRESS_SECONDS=3
(cd "$tsan" && "${display[@]}" ./tests/brivant_tests)
