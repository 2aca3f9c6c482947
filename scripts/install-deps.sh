#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the demo and the benchmarks need.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
# Another apt (an unattended upgrade, a second install) may hold the locks:
# wait for them, up to ten minutes, rather than fail.
lock_wait=(-o DPkg::Lock::Timeout=600)
for try in $(seq 1 60); do
  if $SUDO apt-get "${lock_wait[@]}" update -qq; then break; fi
  [ "$try" -lt 60 ] || exit 1
  echo "apt-get update failed (try $try); trying again in 10 s" >&2
  sleep 10
done
$SUDO apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends \
  g++ cmake ninja-build pkg-config \
  protobuf-compiler libprotobuf-dev \
  libboost-dev libboost-regex-dev libboost-thread-dev libboost-date-time-dev \
  liblog4cplus-dev \
  unixodbc unixodbc-dev odbcinst libodbcinst2 \
  bison flex \
  libsqlite3-dev sqlite3 \
  libexpat1-dev \
  libpg-query-dev \
  python3 python3-pyodbc python3-pytest \
  locales util-linux \
  postgresql odbc-postgresql \
  valgrind \
  libgtest-dev libgmock-dev \
  clang libclang-rt-14-dev clang-format \
  >/dev/null
