# The C client (block cursors, chunked SQLGetData, SQLCancel, SQLBrowseConnect,
# reset) and isql/iusql batch runs through the Driver Manager.
import os
import subprocess

import pytest

from conftest import DRIVER, INSTANCE, ROOT, cluster, conn_str

CLIENT = os.environ.get("ZV_ODBC_CLIENT")


def run_client(*args, timeout=120):
    r = subprocess.run([CLIENT] + list(args), capture_output=True, text=True, timeout=timeout)
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout


@pytest.mark.skipif(not CLIENT, reason="C client not built")
@pytest.mark.parametrize("mode", ["fetch", "browse", "reset"])
def test_c_client(main_cluster, mode):
    run_client(mode, conn_str(main_cluster.hosts))


@pytest.mark.skipif(not CLIENT, reason="C client not built")
def test_cancel_from_second_thread_ends_execute_with_hy008():
    # Every frame waits 2 s: SQLPrepare returns with the metadata, the first
    # rows come 2 s later; the cancel 1 s after SQLPrepare lands while
    # SQLExecute waits.
    with cluster(1, common_options=["--fault", "delay", "--delay-ms", "2000"]) as c:
        out = run_client("cancel", conn_str(c.hosts), "1000")
        assert "HY008" in out


@pytest.mark.parametrize("tool", ["isql", "iusql"])
def test_isql_batch(main_cluster, tool):
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "register-driver.sh"), "--lib", DRIVER,
                    "--dsn", "zv_isql", "--server", main_cluster.hosts, "--database", INSTANCE],
                   check=True, stdout=subprocess.DEVNULL)
    sql = "select name, city from customers order by id\nselect count(*) from orders\n"
    r = subprocess.run([tool, "zv_isql", "demo", "demo", "-b", "-v"], input=sql, capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "Grace Hopper" in r.stdout and "Arlington" in r.stdout
    assert "4 rows fetched" in r.stdout
    assert "| 5" in r.stdout
