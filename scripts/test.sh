#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the plain build
# (unit and end-to-end tests), then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threading tests under
# ThreadSanitizer, then the fuzz targets briefly.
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

# ThreadSanitizer over the threaded parts: the client library (sockets,
# dispatch, reconnect thread, response stream), the ODBC layer's cancel and
# time-out, and the C client driving the built driver through the Driver
# Manager (result set, reader thread, cancel from a second thread). Any
# report fails the run; nothing is suppressed.
BUILD_TARGETS="client_unit_tests client_cluster_tests kit_odbc_test zvkittestodbc zelvarodbc e2e_odbc_client zelvar_testserver" \
  bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVAR_TSAN=ON -DZELVAR_BENCH=OFF
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
  ctest --output-on-failure -j"$jobs" --timeout 900 --no-tests=error \
    -R '^(client_unit_tests|client_cluster_tests|kit_odbc_test|e2e_c_client_tsan)$')

if command -v clang++ >/dev/null && [ -d tests/fuzz ]; then
  BUILD_TARGETS="zv_parse_fuzzer zv_network_fuzzer" bash scripts/build.sh build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DZELVAR_FUZZ=ON -DZELVAR_BENCH=OFF
  (cd build-fuzz && ctest --output-on-failure -L fuzz --timeout 300)
fi
