#!/usr/bin/python3
"""Fetch benchmark: this driver against PostgreSQL's ODBC driver, same machine, same data.

    bench/fetch/run.sh [BUILD-DIR] [ROWS] [--runs N] [--warmup N] [--statements N] [--connects N]
                       [--big-rows N] [--modes getdata,bindcol,pyodbc,select1,connect,textpieces,textbound,
                                           textpieces-acute,textbound-acute,textpieces-cyrillic,textbound-cyrillic,
                                           parallel,processes]
                       [--no-peer] [--text-width N] [--long-rows N] [--connections N] [--no-instructions]
                       [--keep-callgrind DIR]

A generated table of ROWS rows x 6 columns (BIGINT, INTEGER, DOUBLE, VARCHAR of
12 characters or --text-width N bytes, at most 500, TIMESTAMP, SMALLINT) is read
to SQL_C_CHAR. textpieces and textbound read --long-rows rows of one 64 KB
VARCHAR of ASCII (SQLGetData in 8 KB pieces; bound, 16-row blocks), and
their -acute and -cyrillic forms the same of ASCII with one é as its last
character, and of Cyrillic (two bytes a character); parallel runs
bindcol on --connections connections at once (rows/s of them all), processes
the same with each connection in a process of its own (nothing of the Driver
Manager, the driver or the heap shared: beside parallel, what the threads of
one process cost each other). Contenders:
  zelvar           this driver against zelvar_testserver (streaming, SQLite behind it)
  zelvar-replay    this driver against fetch_replay (pre-encoded frames: the client alone)
  pg               PostgreSQL's ODBC driver, default settings (ANSI; Unicode for pyodbc)
  pg-declarefetch  the same with UseDeclareFetch=1 (its flat-memory mode)
  floor            SELECT 1 only: bare loopback TCP connect, request, reply and close
Every run goes through every mode and contender in turn (rotated each run), so
the contenders share the machine's state, after --warmup untimed rounds; the
table gives medians with [min..max] and pairwise ratios taken run by run,
and for parallel the machine's cores busy (every process, the servers' too)
while one connection and while all of them read: once all are busy, more
connections cannot add rows/s.
Unless --no-instructions, each C fetch mode then runs once more per contender
under valgrind's callgrind, counting the client's instructions (Driver Manager,
driver with its frame-reading thread, and the loop) from the execute to the
last row, per row (select1: the statement loop, per statement); pyodbc runs
twice more per real server, on every row and on one, and the whole process's
difference is counted per row. --big-rows adds one run of
this driver on a table of that many rows, for the peak memory.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
QUERY = "select id, n, x, s, t, k from fetchbench"
LONG_WIDTH = 65536
# The 64 KB texts' tables by the long modes' suffix: ASCII, ASCII ending in é, Cyrillic.
LONG_TABLES = {"": "fetchlong", "-acute": "fetchacute", "-cyrillic": "fetchcyrillic"}
PSQLODBC = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so"   # ANSI: the C modes
PSQLODBCW = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"  # Unicode: pyodbc, which asks for wide text
FETCH_CONTENDERS = ["zelvar", "zelvar-replay", "pg", "pg-declarefetch"]
MODES = {
    "getdata": FETCH_CONTENDERS,
    "bindcol": FETCH_CONTENDERS,
    "pyodbc": FETCH_CONTENDERS,
    "select1": ["zelvar", "pg", "pg-declarefetch", "floor"],
    "connect": ["zelvar", "pg"],
    "textpieces": FETCH_CONTENDERS,
    "textbound": FETCH_CONTENDERS,
    "textpieces-acute": FETCH_CONTENDERS,
    "textbound-acute": FETCH_CONTENDERS,
    "textpieces-cyrillic": FETCH_CONTENDERS,
    "textbound-cyrillic": FETCH_CONTENDERS,
    "parallel": FETCH_CONTENDERS,
    "processes": FETCH_CONTENDERS,
}
LONG_MODES = tuple(m + k for k in LONG_TABLES for m in ("textpieces", "textbound"))
COUNTED_MODES = ("getdata", "bindcol", "select1", "pyodbc") + LONG_MODES
RATIOS = [("zelvar", "pg"), ("zelvar", "pg-declarefetch"), ("zelvar-replay", "pg"), ("zelvar", "floor")]


def sqlite_text(width):
    if width <= 12:
        return "printf('name-%07d', i)"
    return f"substr(printf('name-%07d', i) || replace(hex(zeroblob({(width + 1) // 2})), '0', 'x'), 1, {width})"


def pg_text(width):
    if width <= 12:
        return "'name-' || lpad(i::text, 7, '0')"
    return f"rpad('name-' || lpad(i::text, 7, '0'), {width}, 'x')"


def long_query(mode):
    return "select s from " + LONG_TABLES[mode[mode.index("-"):] if "-" in mode else ""]


def sqlite_long_texts():
    """The 64 KB texts by table, as SQLite makes them."""
    return {"fetchlong": sqlite_text(LONG_WIDTH),
            "fetchacute": f"{sqlite_text(LONG_WIDTH - 2)} || char(233)",
            "fetchcyrillic": f"replace(hex(zeroblob({LONG_WIDTH // 4})), '0', char(1078))"}


def pg_long_texts():
    return {"fetchlong": pg_text(LONG_WIDTH),
            "fetchacute": f"{pg_text(LONG_WIDTH - 2)} || chr(233)",
            "fetchcyrillic": f"repeat(chr(1078), {LONG_WIDTH // 2})"}


def sqlite_seed(rows, width, long_rows):
    seed = f"""CREATE TABLE fetchbench (id BIGINT, n INTEGER, x DOUBLE, s VARCHAR({max(16, width)}), t TIMESTAMP, k SMALLINT);
WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < {rows})
INSERT INTO fetchbench SELECT i, i % 100000, i * 0.25, {sqlite_text(width)},
  datetime(1600000000 + i, 'unixepoch'), i % 30000 FROM seq;
"""
    for table, text in sqlite_long_texts().items():
        seed += f"""CREATE TABLE {table} (s VARCHAR({LONG_WIDTH}));
WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < {long_rows})
INSERT INTO {table} SELECT {text} FROM seq;
"""
    return seed


def pg_seed(rows, width, long_rows):
    seed = f"""CREATE TABLE fetchbench (id BIGINT, n INTEGER, x DOUBLE PRECISION, s VARCHAR({max(16, width)}), t TIMESTAMP, k SMALLINT);
INSERT INTO fetchbench SELECT i, i % 100000, i * 0.25, {pg_text(width)},
  to_timestamp(1600000000 + i) AT TIME ZONE 'UTC', i % 30000 FROM generate_series(1, {rows}) AS i;
"""
    for table, text in pg_long_texts().items():
        seed += f"""CREATE TABLE {table} (s VARCHAR({LONG_WIDTH}));
INSERT INTO {table} SELECT {text} FROM generate_series(1, {long_rows}) AS i;
"""
    return seed


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.bench = os.path.join(self.build, "bench/fetch/fetch_bench")
        self.replay = os.path.join(self.build, "bench/fetch/fetch_replay")
        self.server = os.path.join(self.build, "testserver/zelvar_testserver")
        for p in (self.bench, self.replay, self.server):
            if not os.access(p, os.X_OK):
                sys.exit(f"build first: {p} is missing")
        self.work = tempfile.mkdtemp(prefix="fetchbench")
        os.chmod(self.work, 0o755)
        self.env = dict(os.environ, ODBCSYSINI=self.work, ODBCINI=os.path.join(self.work, "odbc.ini"))
        self.procs = []
        self.pg_dir = None
        self.cs = {}

    # ---- set-up -------------------------------------------------------------
    def start(self, argv, port_file):
        p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=self.env)
        self.procs.append(p)
        deadline = time.time() + 600
        while not (os.path.exists(port_file) and os.path.getsize(port_file)):
            if p.poll() is not None or time.time() > deadline:
                sys.exit(f"{argv[0]} did not start")
            time.sleep(0.1)
        return int(open(port_file).read())

    def zelvar_server(self, host, rows, name):
        seed = os.path.join(self.work, f"{name}.sql")
        with open(seed, "w") as f:
            f.write(sqlite_seed(rows, self.args.text_width, self.args.long_rows))
        port_file = os.path.join(self.work, f"{name}.port")
        port = self.start([self.server, "--host", host, "--port", "0", "--port-file", port_file,
                           "--db", os.path.join(self.work, f"{name}.db"), "--init-sql", seed,
                           "--user", "bench", "--password", "bench", "--instance", "bench", "--quiet",
                           "--idle-timeout", "0", "--max-lifetime", "7200", "--exit-on-stdin-eof"], port_file)
        return port

    def zelvar_cs(self, host, port):
        return f"DRIVER={{ZelvarBench}};SERVER={host}:{port};DATABASE=bench;UID=bench;PWD=bench"

    def replay_server(self, source_port, query, host):
        port_file = os.path.join(self.work, f"replay-{host}.port")
        return self.start([self.replay, "--source", f"127.0.0.2:{source_port}", "--query", query,
                           "--host", host, "--port-file", port_file, "--max-lifetime", "7200"], port_file)

    def set_up(self):
        subprocess.run(["bash", os.path.join(ROOT, "scripts/register-driver.sh"), "--lib",
                        os.path.join(self.build, "libzelvarodbc.so"), "--name", "ZelvarBench"],
                       env=self.env, check=True, stdout=subprocess.DEVNULL)
        self.zv_port = self.zelvar_server("127.0.0.2", self.args.rows, "bench")
        self.cs["zelvar"] = self.zelvar_cs("127.0.0.2", self.zv_port)
        self.cs["floor"] = ("127.0.0.2", self.zv_port)
        self.cs["zelvar-replay"] = self.zelvar_cs("127.0.0.3", self.replay_server(self.zv_port, QUERY, "127.0.0.3"))
        # The replay answers every query with the one reply it recorded: one for each long table.
        self.long_replay = {}
        for k, table in enumerate(LONG_TABLES.values()):
            host = f"127.0.0.{5 + k}"
            query = "select s from " + table
            self.long_replay[query] = self.zelvar_cs(host, self.replay_server(self.zv_port, query, host))
        if not self.args.no_peer:
            self.set_up_pg()

    def set_up_pg(self):
        bins = sorted(d for d in os.listdir("/usr/lib/postgresql") if os.path.isdir(f"/usr/lib/postgresql/{d}/bin")) \
            if os.path.isdir("/usr/lib/postgresql") else []
        if not bins or not os.path.exists(PSQLODBC) or not os.path.exists(PSQLODBCW):
            print("== PostgreSQL peer skipped (needs postgresql and odbc-postgresql)")
            return
        pgbin = f"/usr/lib/postgresql/{bins[-1]}/bin"
        with open(os.path.join(self.work, "pg.ini"), "w") as f:
            f.write(f"[PostgreSQLBench]\nDriver={PSQLODBC}\n\n[PostgreSQLBenchW]\nDriver={PSQLODBCW}\n")
        subprocess.run(["odbcinst", "-i", "-d", "-f", os.path.join(self.work, "pg.ini")], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)
        self.pg_dir = os.path.join(self.work, "pg")
        os.mkdir(self.pg_dir)
        shutil.chown(self.pg_dir, "postgres")
        as_pg = ["runuser", "-u", "postgres", "--"]
        subprocess.run(as_pg + [f"{pgbin}/initdb", "-D", self.pg_dir, "-A", "trust"], check=True,
                       stdout=subprocess.DEVNULL)
        self.pg_port = random.randint(20000, 40000)
        subprocess.run(as_pg + [f"{pgbin}/pg_ctl", "-D", self.pg_dir, "-w", "-l", f"{self.pg_dir}/log", "-o",
                                f"-c listen_addresses=127.0.0.1 -p {self.pg_port} -k {self.pg_dir}", "start"],
                       check=True, stdout=subprocess.DEVNULL)
        self.pg_ctl = as_pg + [f"{pgbin}/pg_ctl", "-D", self.pg_dir, "-m", "fast", "stop"]
        subprocess.run(as_pg + [f"{pgbin}/psql", "-q", "-h", "127.0.0.1", "-p", str(self.pg_port), "-d", "postgres"],
                       input=pg_seed(self.args.rows, self.args.text_width, self.args.long_rows).encode(), check=True)
        pg = f"DRIVER={{PostgreSQLBench}};Servername=127.0.0.1;Port={self.pg_port};Database=postgres;UID=postgres"
        self.cs["pg"] = pg
        self.cs["pg-declarefetch"] = pg + ";UseDeclareFetch=1"

    def tear_down(self):
        for p in self.procs:
            try:
                p.stdin.close()
                p.terminate()
                p.wait(10)
            except Exception:
                p.kill()
        if self.pg_dir:
            subprocess.run(self.pg_ctl, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.work, ignore_errors=True)

    # ---- one run ------------------------------------------------------------
    def run_one(self, mode, contender, counted=False):
        cs = self.cs[contender]
        if mode in LONG_MODES and contender == "zelvar-replay":
            cs = self.long_replay[long_query(mode)]
        if mode == "pyodbc":
            cs = cs.replace("{PostgreSQLBench}", "{PostgreSQLBenchW}")
            argv = ["/usr/bin/python3", os.path.join(HERE, "fetch_pyodbc.py"), cs, QUERY]
        elif mode == "select1" and contender == "floor":
            argv = [self.bench, "floor", cs[0], str(cs[1]), str(self.args.statements)]
        elif mode == "select1":
            argv = [self.bench, "select1", cs, str(self.args.statements)]
        elif mode == "connect":
            argv = [self.bench, "connect", cs, str(self.args.connects)]
        elif mode in ("parallel", "processes"):
            argv = [self.bench, mode, cs, QUERY, str(self.args.connections)]
        else:
            argv = [self.bench, mode.split("-")[0], cs, long_query(mode) if mode in LONG_MODES else QUERY]
        if counted:
            log = os.path.join(self.work, "callgrind.log")
            out = os.path.join(self.args.keep_callgrind, f"callgrind.out.{mode}.{contender}") \
                if self.args.keep_callgrind else "/dev/null"
            # The driver decodes frames on a reader thread: its jobs count too.
            argv = ["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--callgrind-out-file={out}",
                    "--toggle-collect=*ZVResult::ReaderThreadEntry*", f"--log-file={log}"] + argv
        out = subprocess.run(argv, env=self.env, check=True, stdout=subprocess.PIPE, timeout=3600).stdout.decode()
        fields = dict(kv.split("=", 1) for kv in out.split())
        r = {k: float(v) if k != "mode" else v for k, v in fields.items()}
        if counted:
            m = re.search(r"Collected : (\d+)", open(log).read())
            units = r.get("rows") or r.get("statements")
            r["instructions_per_row"] = int(m.group(1)) / units if m and units else 0.0
        return r


def count_pyodbc(bench, contender):
    """pyodbc's client instructions per row: the whole process (Python, pyodbc,
    Driver Manager, driver and its threads) on every row less the same on one
    row, so start-up and connect drop out. Real servers only: the replay
    server answers every query with all rows."""
    cs = bench.cs[contender].replace("{PostgreSQLBench}", "{PostgreSQLBenchW}")
    figures = []
    for query in (QUERY, QUERY + " where id <= 1"):
        log = os.path.join(bench.work, "callgrind.log")
        argv = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", f"--log-file={log}",
                "/usr/bin/python3", os.path.join(HERE, "fetch_pyodbc.py"), cs, query]
        out = subprocess.run(argv, env=bench.env, check=True, stdout=subprocess.PIPE, timeout=3600).stdout.decode()
        rows = float(dict(kv.split("=", 1) for kv in out.split())["rows"])
        m = re.search(r"Collected : (\d+)", open(log).read())
        figures.append((int(m.group(1)) if m else 0, rows))
    (all_instr, all_rows), (one_instr, one_rows) = figures
    per_row = (all_instr - one_instr) / (all_rows - one_rows) if all_rows > one_rows else 0.0
    return {"mode": "pyodbc", "rows": all_rows, "instructions_per_row": per_row}


def rate(r):
    return r.get("rows_per_second") or r.get("statements_per_second")


def fmt(values, digits=0, scale=1.0):
    if not values:
        return "-"
    v = [x * scale for x in values]
    med = statistics.median(v)
    f = f"{{:,.{digits}f}}"
    return f"{f.format(med)} [{f.format(min(v))}..{f.format(max(v))}]"


def report(results, args):
    print(f"\n## Fetch benchmark: {args.rows:,} rows x 6 columns, text of {args.text_width} bytes, "
          f"{args.runs} interleaved runs, "
          f"load average at the start {args.load:.2f}, at the end {os.getloadavg()[0]:.2f}\n")
    print("| mode | contender | rows/s or statements/s | MB/s | client instr/row or /statement | first row ms | client CPU s "
          "| peak RSS MB | allocs/row |")
    print("|---|---|---|---|---|---|---|---|---|")
    for mode, contenders in MODES.items():
        for c in contenders:
            rs = results.get((mode, c))
            if not rs:
                continue
            if mode == "connect":
                print(f"| connect | {c} | connect {fmt([r['connect_ms'] for r in rs], 3)} ms, disconnect "
                      f"{fmt([r['disconnect_ms'] for r in rs], 3)} ms (max {max(r['disconnect_max_ms'] for r in rs):.3f}) "
                      f"| | | | {fmt([r['cpu_seconds'] for r in rs], 3)} | {fmt([r['peak_rss_mb'] for r in rs], 1)} | |")
                continue
            per = "allocs_per_row" if "allocs_per_row" in rs[0] else "allocs_per_statement"
            counted = results.get(("instructions", mode, c))
            instr = f"{counted[0]['instructions_per_row']:,.0f}" if counted else "-"
            print(f"| {mode} | {c} | {fmt([rate(r) for r in rs])} "
                  f"| {fmt([r['mb_per_second'] for r in rs if 'mb_per_second' in r], 1)} "
                  f"| {instr} "
                  f"| {fmt([r['first_row_ms'] for r in rs if 'first_row_ms' in r], 2)} "
                  f"| {fmt([r['cpu_seconds'] for r in rs], 3)} | {fmt([r['peak_rss_mb'] for r in rs], 1)} "
                  f"| {fmt([r[per] for r in rs if per in r], 2)} |")
    print("\n| mode | pair | ratio, run by run |")
    print("|---|---|---|")
    for mode in MODES:
        for a, b in RATIOS:
            ra, rb = results.get((mode, a)), results.get((mode, b))
            if ra and rb and mode != "connect":
                print(f"| {mode} | {a} / {b} | {fmt([rate(x) / rate(y) for x, y in zip(ra, rb)], 2)}× |")
    for c in FETCH_CONTENDERS:
        rp, r1 = results.get(("parallel", c)), results.get(("bindcol", c))
        if rp and r1:
            print(f"| parallel | {c}: {args.connections} connections / one (bindcol) "
                  f"| {fmt([rate(x) / rate(y) for x, y in zip(rp, r1)], 2)}× |")
            b1 = [r["machine_busy_cores"] for r in r1 if "machine_busy_cores" in r]
            bp = [r["machine_busy_cores"] for r in rp if "machine_busy_cores" in r]
            if b1 and bp:
                print(f"| parallel | {c}: machine's cores busy (every process), one connection / "
                      f"{args.connections} | {fmt(b1, 1)} / {fmt(bp, 1)} of {os.cpu_count()} |")
        rs = results.get(("processes", c))
        if rs and rp:
            print(f"| processes | {c}: {args.connections} connections in as many processes / in threads of one "
                  f"(parallel) | {fmt([rate(x) / rate(y) for x, y in zip(rs, rp)], 2)}× |")
    big = results.get(("big", "zelvar"))
    if big:
        print("\n| rows | mode | rows/s | peak RSS MB |\n|---|---|---|---|")
        for r in big:
            print(f"| {int(r['rows']):,} | {r['mode']} | {rate(r):,.0f} | {r['peak_rss_mb']:.1f} |")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    ap.add_argument("rows", nargs="?", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("--long-rows", type=int, default=2000)
    ap.add_argument("--connections", type=int, default=8)
    ap.add_argument("--no-instructions", action="store_true")
    ap.add_argument("--keep-callgrind", metavar="DIR", help="keep callgrind's profiles there (callgrind.out.MODE.CONTENDER)")
    ap.add_argument("--statements", type=int, default=10000)
    ap.add_argument("--connects", type=int, default=200)
    ap.add_argument("--big-rows", type=int, default=0)
    ap.add_argument("--modes", default=",".join(MODES))
    ap.add_argument("--no-peer", action="store_true")
    ap.add_argument("--text-width", type=int, default=12)
    args = ap.parse_args()
    if not 1 <= args.text_width <= 500:
        sys.exit("--text-width takes 1 to 500")
    args.load = os.getloadavg()[0]
    modes = [m for m in args.modes.split(",") if m]
    bench = Bench(args)
    results = {}
    try:
        bench.set_up()
        for run in range(-args.warmup, args.runs):
            for mode in modes:
                contenders = [c for c in MODES[mode] if c in bench.cs]
                k = run % len(contenders)
                for c in contenders[k:] + contenders[:k]:
                    r = bench.run_one(mode, c)
                    if run >= 0:
                        results.setdefault((mode, c), []).append(r)
                    label = f"run {run + 1}" if run >= 0 else "warm-up"
                    print(f"{label:7} {mode:10} {c:16} {rate(r) or r.get('connect_ms', 0):>12,.1f}", flush=True)
        if args.keep_callgrind:
            os.makedirs(args.keep_callgrind, exist_ok=True)
            args.keep_callgrind = os.path.abspath(args.keep_callgrind)
        if not args.no_instructions and shutil.which("valgrind"):
            for mode in modes:
                if mode not in COUNTED_MODES:
                    continue
                for c in [c for c in MODES[mode] if c in bench.cs]:
                    if mode == "pyodbc" and c == "zelvar-replay":
                        continue
                    r = count_pyodbc(bench, c) if mode == "pyodbc" else bench.run_one(mode, c, counted=True)
                    results[("instructions", mode, c)] = [r]
                    unit = "statement" if mode == "select1" else "row"
                    print(f"callgrind {mode:10} {c:16} {r['instructions_per_row']:>12,.0f} instr/{unit}", flush=True)
        if args.big_rows:
            port = bench.zelvar_server("127.0.0.4", args.big_rows, "big")
            bench.cs["big"] = bench.zelvar_cs("127.0.0.4", port)
            for mode in ("getdata", "bindcol"):
                results.setdefault(("big", "zelvar"), []).append(bench.run_one(mode, "big"))
        report(results, args)
    finally:
        bench.tear_down()


if __name__ == "__main__":
    main()
