#!/usr/bin/env bash
# Installs what is needed, builds the driver and runs it against a local test cluster.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVAR_TESTS=OFF
echo "Built. The demo will start a three-server test cluster on 127.0.0.2-127.0.0.4,"
echo "register the driver and a DSN in private INI files, and run isql against it."
