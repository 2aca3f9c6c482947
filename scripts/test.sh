#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the plain build
# (unit and end-to-end tests), then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threading tests under
# ThreadSanitizer, then the fuzz targets briefly.
# Every stage runs even when an earlier one failed; the exit status is
# non-zero when any failed, and the failed stages are named at the end.
# Each test has its own time-out (tests/CMakeLists.txt and the folders'
# CMakeLists.txt); --timeout is only the default of a test without one.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
failed=()

# stage NAME COMMAND...: runs one stage and notes its failure.
stage() {
  local name=$1
  shift
  echo "=== ${name}"
  if "$@"; then
    echo "=== ${name}: passed"
  else
    echo "=== ${name}: FAILED"
    failed+=("$name")
  fi
}

# tests NAME DIR [ctest options...]: the tests of a build tree, unless the
# tree's build stage failed (then they count as failed, not run).
tests() {
  local name=$1 dir=$2
  shift 2
  if [[ " ${failed[*]-} " == *" ${name} build "* ]]; then
    echo "=== ${name} tests: not run, the build failed"
    failed+=("${name} tests")
    return
  fi
  stage "${name} tests" ctest --test-dir "$dir" --output-on-failure -j"$jobs" --no-tests=error --timeout 300 "$@"
}

stage "install-deps" bash scripts/install-deps.sh

# The demo may have configured the same tree without tests.
stage "release build" bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DZELVAR_TESTS=ON
tests "release" build

stage "asan build" bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZELVAR_SANITIZE=ON -DZELVAR_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
tests "asan" build-asan -L unit

# ThreadSanitizer over the threaded parts: the client library (sockets,
# dispatch, reconnect thread, response stream), the ODBC layer's cancel and
# time-out, and the C client driving the built driver through the Driver
# Manager (result set, reader thread, cancel from a second thread, eight
# threads connecting at once). Any report fails the run; tests/tsan.supp
# suppresses only reports naming a function of a library built without
# ThreadSanitizer (boost regex's matcher, protobuf's empty unknown-field set,
# glibc freeing a finished thread's thread_local block).
BUILD_TARGETS="client_unit_tests client_cluster_tests kit_odbc_test zvkittestodbc zelvarodbc e2e_odbc_client zelvar_testserver" \
  stage "tsan build" bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVAR_TSAN=ON -DZELVAR_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  tests "tsan" build-tsan -R '^(client_unit_tests|client_cluster_tests|kit_odbc_test|e2e_c_client_tsan)$'

if command -v clang++ >/dev/null && [ -d tests/fuzz ]; then
  BUILD_TARGETS="zv_parse_fuzzer zv_network_fuzzer" \
    stage "fuzz build" bash scripts/build.sh build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DZELVAR_FUZZ=ON -DZELVAR_BENCH=OFF
  tests "fuzz" build-fuzz -L fuzz
fi

if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED stages:'
  printf ' [%s]' "${failed[@]}"
  printf '\n'
  exit 1
fi
echo "every stage passed"
