#!/usr/bin/env bash
# Installs what is needed, builds the driver and runs it against a local test
# cluster: three test servers on 127.0.0.2-127.0.0.4 over the sample data set,
# the driver and a DSN registered in private INI files, isql running a query,
# a join and a catalog listing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DZELVAR_TESTS=OFF
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZELVAR_TESTSERVER=$root/build/testserver/zelvar_testserver
export ZV_DEMO_WORK=$work ZV_DEMO_ROOT=$root
/usr/bin/python3 - <<'PY'
import os, subprocess, sys
root, work = os.environ["ZV_DEMO_ROOT"], os.environ["ZV_DEMO_WORK"]
sys.path.insert(0, os.path.join(root, "testserver"))
from zvcluster import Cluster

with Cluster(3, init_sql=os.path.join(root, "testserver", "sample.sql"),
             user="demo", password="demo", instance="shop", workdir=work) as cluster:
    print("Test cluster:", cluster.hosts, flush=True)
    env = dict(os.environ, ODBCSYSINI=work, ODBCINI=os.path.join(work, "odbc.ini"))
    subprocess.run(["bash", os.path.join(root, "scripts", "register-driver.sh"),
                    "--lib", os.path.join(root, "build", "libzelvarodbc.so"),
                    "--dsn", "ZelvarDemo", "--server", cluster.hosts, "--database", "shop"],
                   env=env, check=True)
    statements = [
        "select id, name, city, since from customers order by id",
        "select c.name, o.order_id, o.amount, o.quantity, o.placed from customers c "
        "join orders o on o.customer_id = c.id order by o.order_id",
        "help",
    ]
    for sql in statements:
        print("\nSQL> " + sql, flush=True)
        r = subprocess.run(["isql", "-v", "-b", "-m24", "ZelvarDemo", "demo", "demo"],
                           input=sql + "\n", text=True, env=env, timeout=120)
        if r.returncode != 0:
            sys.exit("isql failed with status %d" % r.returncode)
PY
