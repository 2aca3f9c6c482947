#!/usr/bin/python3
"""One pyodbc run of the fetch benchmark: fetchmany(10000) of QUERY.
    fetch_pyodbc.py "CONNECTION STRING" "QUERY"
Prints one line of key=value figures like fetch_bench."""
import resource
import sys
import time

import pyodbc


def cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def main():
    cs, query = sys.argv[1], sys.argv[2]
    cn = pyodbc.connect(cs, autocommit=True)
    cur = cn.cursor()
    cpu0, t0 = cpu(), time.monotonic()
    cur.execute(query)
    rows, first = 0, 0.0
    while True:
        batch = cur.fetchmany(10000)
        if not batch:
            break
        if rows == 0:
            first = time.monotonic() - t0
        rows += len(batch)
    secs = time.monotonic() - t0
    used = cpu() - cpu0
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(f"mode=pyodbc rows={rows} seconds={secs:.4f} rows_per_second={rows / secs:.0f} "
          f"first_row_ms={first * 1e3:.3f} cpu_seconds={used:.3f} peak_rss_mb={peak:.1f}")
    cur.close()
    cn.close()


if __name__ == "__main__":
    main()
