# Threads a process gains from the driver: none from loading it; after the
# last disconnect only the two process-wide clean-up threads of the recycling
# pools stay.
import os
import subprocess
import sys

from conftest import DRIVER, conn_str

PROBE = r"""
import ctypes, os, sys, time
import pyodbc

def threads():
    return len(os.listdir("/proc/self/task"))

pyodbc.pooling = False
base = threads()
ctypes.CDLL(sys.argv[1])
loaded = threads()
cn = pyodbc.connect(sys.argv[2], autocommit=True)
cur = cn.execute("select count(*) from orders")
open_result = threads()
cur.fetchall()
cur.close()
cn.close()
# A thread told to end at the disconnect may still be on its way out.
after = threads()
deadline = time.monotonic() + 10
while after > base + 2 and time.monotonic() < deadline:
    time.sleep(0.05)
    after = threads()
print(base, loaded, open_result, after)
"""


def test_thread_count_after_load_and_after_last_disconnect(main_cluster):
    r = subprocess.run([sys.executable, "-c", PROBE, DRIVER, conn_str(main_cluster.hosts)],
                       capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    base, loaded, open_result, after = map(int, r.stdout.split())
    assert loaded == base, "loading the driver started threads"
    assert open_result >= base + 2   # the pool's reconnect thread and the result's reader
    assert after == base + 2, (base, after)
