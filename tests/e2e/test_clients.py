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


@pytest.fixture(scope="module")
def latin1_locale(tmp_path_factory):
    # A Latin-1 locale of the user's own (LOCPATH), as on a Latin-1 terminal.
    path = tmp_path_factory.mktemp("locales")
    subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1", str(path / "en_US.ISO-8859-1")], check=True,
                   capture_output=True, timeout=120)
    return str(path)


# isql sends its narrow text unchanged: under a Latin-1 locale 'caf\xe9' reaches the server as 'café';
# under a UTF-8 locale the same bytes are refused (22018, which isql, an ODBC 2 application, reads
# as 22005), never sent with a character replaced.
@pytest.mark.parametrize("locale, expect", [("en_US.ISO-8859-1", b"caf\xc3\xa9"), ("C.UTF-8", b"[22005]")])
def test_isql_narrow_text_in_the_locales_code_set(main_cluster, latin1_locale, locale, expect):
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "register-driver.sh"), "--lib", DRIVER,
                    "--dsn", "zv_isql", "--server", main_cluster.hosts, "--database", INSTANCE],
                   check=True, stdout=subprocess.DEVNULL)
    env = dict(os.environ, LOCPATH=latin1_locale, LC_ALL=locale)
    r = subprocess.run(["isql", "zv_isql", "demo", "demo", "-b", "-v", "-l" + locale], input=b"select 'caf\xe9' as w\n",
                       capture_output=True, env=env, timeout=120)
    out = r.stdout + r.stderr
    assert expect in out, out
    if locale == "C.UTF-8":
        assert b"not valid UTF-8 (byte 0xE9 at offset 11)" in out, out
        assert b"caf\xef\xbf\xbd" not in out, out
