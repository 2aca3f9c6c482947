#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the plain build
# (unit and end-to-end tests), then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# The demo may have configured the same tree without tests.
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DZELVAR_TESTS=ON
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZELVAR_SANITIZE=ON -DZELVAR_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
(cd build-asan && ctest --output-on-failure -j"$jobs" -L unit --timeout 900)

if command -v clang++ >/dev/null && [ -d tests/fuzz ]; then
  BUILD_TARGETS=zv_parse_fuzzer bash scripts/build.sh build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DZELVAR_FUZZ=ON -DZELVAR_BENCH=OFF
  (cd build-fuzz && ctest --output-on-failure -L fuzz --timeout 300)
fi
