#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test twice: the optimised build as it
# ships, with warnings as errors, and a checked build (Qt's asserts and the standard
# library's checks) under AddressSanitizer and UndefinedBehaviorSanitizer. A mistake of the
# program's own, such as a dialog naming a control its template lacks, stops the checked
# build; the shipped one reports it and carries on, so the tests see both. Also checks that
# the code is formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlacue_install_deps

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== format"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
clang-format --dry-run -Werror "${sources[@]}"

echo "== optimised build"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVORLACUE_WERROR=ON -DVORLACUE_ASSERTIONS=OFF
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

echo "== Debian package"
rm -rf build-test/package
(cd build-test && cpack -G DEB)
bash tests/package/check_package.sh build-test/package/vorlacue_*.deb

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORLACUE_WERROR=ON -DVORLACUE_ASSERTIONS=ON -DVORLACUE_SANITIZE=ON -DVORLACUE_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz smoke runs"
scripts/fuzz.sh --smoke

echo "== cross builds for arm64 and s390x, run under qemu-user"
scripts/cross_test.sh
