# Statements that stop when asked: every wait on a silent server ends by the
# query time-out (HYT00) or by SQLCancel from a second thread (HY008), within
# the time-out plus a margin, and the next statement on the connection works.
import os
import re
import statistics
import subprocess
import time

import pytest

from conftest import cluster, conn_str

CLIENT = os.environ.get("ZV_ODBC_CLIENT")
pytestmark = pytest.mark.skipif(not CLIENT, reason="C client not built")

SILENT_AFTER_REQUEST = ["--fault", "stall", "--fault-frames", "0"]
SILENT_AFTER_METADATA = ["--fault", "stall", "--fault-frames", "1"]
SILENT_AFTER_FRAMES = ["--fault", "stall", "--fault-frames", "3", "--rows-per-frame", "10"]
BODY_NEVER_COMES = ["--fault", "stall-body", "--fault-frames", "3", "--rows-per-frame", "10"]
NEVER_READS = ["--fault", "no-read"]   # leaves the 8 MB statement unread

# (fault, phase): the call that waits on the server in that phase.
WAITS = [
    (SILENT_AFTER_REQUEST, "prepare"),
    (SILENT_AFTER_REQUEST, "execdirect"),
    (SILENT_AFTER_METADATA, "execute"),
    (SILENT_AFTER_FRAMES, "fetch"),
    (BODY_NEVER_COMES, "fetch"),
    (SILENT_AFTER_REQUEST, "tables"),
    (NEVER_READS, "send"),
]
STOPS = [("timeout", 2, "HYT00"), ("cancel", 1, "HY008")]
# Seconds beyond the time-out or the cancel, for a loaded machine; the
# ThreadSanitizer build runs the driver several times slower (the 8 MB
# statement of the send rows is converted before it goes out).
MARGIN = 2.0 * (3 if os.environ.get("ZV_TSAN") else 1)


def in_process_pyodbc():
    # A driver built with ThreadSanitizer loads only into instrumented programs.
    if os.environ.get("ZV_TSAN"):
        pytest.skip("pyodbc is not built with ThreadSanitizer")
    return pytest.importorskip("pyodbc")


def run_stop(hosts, phase, how, secs):
    r = subprocess.run([CLIENT, "stop", conn_str(hosts), phase, how, str(secs)],
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stdout + r.stderr
    m = re.search(r"RESULT rc=(-?\d+) state=(\S*) secs=([\d.]+) next=(-?\d+) text=(.*)", r.stdout)
    assert m, r.stdout + r.stderr
    return int(m.group(1)), m.group(2), float(m.group(3)), int(m.group(4)), m.group(5)


@pytest.mark.parametrize("how, secs, state", STOPS, ids=[s[0] for s in STOPS])
@pytest.mark.parametrize("fault, phase", WAITS, ids=["%s-%s" % (w[1], w[0][1]) for w in WAITS])
def test_every_wait_ends_by_timeout_or_cancel(fault, phase, how, secs, state):
    with cluster(1, common_options=fault + ["--fault-count", "1"]) as c:
        rc, got, elapsed, count, text = run_stop(c.hosts, phase, how, secs)
    assert (rc, got) == (-1, state), text
    assert elapsed < secs + MARGIN, elapsed
    if how == "timeout":
        assert elapsed > secs - 0.3, elapsed
        assert "Query timeout expired" in text
    else:
        assert "Operation canceled" in text
    assert count == 4, "the next statement on the connection failed"


def test_cancel_storm_sends_each_statement_at_most_once():
    # Every frame waits 150 ms: the cancels land while the first frame is
    # awaited, between the metadata and the first rows, or after them.
    opts = ["--fault", "delay", "--delay-ms", "150"]
    with cluster(1, common_options=opts) as c:
        r = subprocess.run([CLIENT, "storm", conn_str(c.hosts), "40"], capture_output=True, text=True, timeout=120)
        assert r.returncode == 0, r.stdout + r.stderr
        m = re.search(r"STORM executes=(\d+) succeeded=(\d+)", r.stdout)
        assert m, r.stdout + r.stderr
        executes, succeeded = int(m.group(1)), int(m.group(2))
        queries = [q for q in c.requests(0) if q.type == "QUERY"]
    assert executes == 40
    assert succeeded <= len(queries) <= executes


def test_a_silent_server_in_a_cluster_costs_one_time_out_per_statement_sent_to_it():
    pyodbc = in_process_pyodbc()
    with cluster(3, server_options=[[], SILENT_AFTER_REQUEST, []]) as c:
        cn = pyodbc.connect(conn_str("{%s}" % c.hosts), autocommit=True, timeout=30)
        cn.timeout = 1
        outcomes = []
        for _ in range(4):
            t0 = time.monotonic()
            try:
                outcomes.append(cn.execute("select count(*) from customers").fetchone()[0])
            except pyodbc.Error as e:
                assert e.args[0] == "HYT00", e
                outcomes.append("HYT00")
            assert time.monotonic() - t0 < 1 + MARGIN
        cn.close()
    assert 4 in outcomes and "HYT00" in outcomes


def _threads_and_fds():
    return len(os.listdir("/proc/self/task")), len(os.listdir("/proc/self/fd"))


def test_disconnect_is_quick_and_cycles_leave_nothing_behind():
    pyodbc = in_process_pyodbc()

    def cycle():
        cn = pyodbc.connect(conn_str(c.hosts), autocommit=True, timeout=30)
        assert cn.execute("select count(*) from customers").fetchone()[0] == 4
        t0 = time.monotonic()
        cn.close()
        return time.monotonic() - t0

    with cluster(1) as c:
        for _ in range(5):
            cycle()
        before = _threads_and_fds()
        times = [cycle() for _ in range(100)]
        after = _threads_and_fds()
    assert statistics.median(times) < 0.05, times
    assert max(times) < 0.5, times
    assert after[0] <= before[0] + 1 and after[1] <= before[1] + 1, (before, after)


def test_login_timeout_leaves_no_thread_or_socket_behind():
    pyodbc = in_process_pyodbc()
    # The first handshake is answered (a warm-up connect), later ones never
    # (pyodbc tries the narrow SQLDriverConnect after the wide one failed).
    opts = ["--fault", "stall", "--fault-on", "connect", "--fault-skip", "1"]
    with cluster(1, common_options=opts) as c:
        pyodbc.connect(conn_str(c.hosts), autocommit=True, timeout=30).close()
        before = _threads_and_fds()
        t0 = time.monotonic()
        with pytest.raises(pyodbc.Error) as err:
            pyodbc.connect(conn_str(c.hosts), autocommit=True, timeout=1)
        assert err.value.args[0] == "HYT00", err.value
        assert time.monotonic() - t0 < 2 * (1 + MARGIN)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and _threads_and_fds() > before:
            time.sleep(0.05)
        after = _threads_and_fds()
    assert after[0] <= before[0] and after[1] <= before[1], (before, after)
