# The fetch path end to end: long texts in pieces through pyodbc, block
# fetches that meet a failure, a bad cell the application never reads, and
# the memory a reply may hold.
import datetime
import os
import re
import subprocess
import sys
import textwrap

import pyodbc
import pytest

from conftest import WORK, cluster, conn_str

CLIENT = os.environ.get("ZV_ODBC_CLIENT")

MIXED = ("Ünïcödé ✓ русский 中文 ", "😀", "ascii text ")
LONG_SQL = os.path.join(WORK, "fetch.sql")
with open(LONG_SQL, "w", encoding="utf-8") as f:
    f.write("CREATE TABLE texts (n INTEGER, v VARCHAR(40000));\n")
    long_texts = ["x" * 2046 + "😀", (MIXED[0] * 10 + MIXED[1] + MIXED[2] * 3) * 100, "é" * 5000 + "€" * 3000]
    for k, t in enumerate(long_texts):
        f.write("INSERT INTO texts VALUES (%d, '%s');\n" % (k, t))
    # 100,000 rows of every wire type, with texts of 40 and 400 bytes.
    f.write("CREATE TABLE wide (id BIGINT, n INTEGER, x DOUBLE, s40 VARCHAR(40), s400 VARCHAR(400), t TIMESTAMP,"
            " k SMALLINT);\n"
            "WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < 100000)\n"
            "INSERT INTO wide SELECT i, i % 1000, i * 0.25, substr(printf('%07d', i) || hex(zeroblob(20)), 1, 40),"
            " substr(printf('%07d', i) || hex(zeroblob(200)), 1, 400), datetime(1600000000 + i, 'unixepoch'),"
            " i % 300 FROM seq;\n")
    f.write('CREATE TABLE "gr\u00f6\u00dfe_\u20ac" ("prix_\U0001F600" INTEGER, "na\u00efve" VARCHAR(10));\n')
    f.write("CREATE TABLE tstexts (n INTEGER, t TIMESTAMP);\n")
    TS_TEXTS = [" 2020-01-02 03:04:05 ", "2020-01-02T03:04:05.5", "2020-01-02", None, "\t1999-12-31 23:59:59.123456\n",
                "2024-02-29 23:59:58"]
    for k, t in enumerate(TS_TEXTS):
        f.write("INSERT INTO tstexts VALUES (%d, %s);\n" % (k, "NULL" if t is None else "'%s'" % t))
    f.write("CREATE TABLE latebad (n INTEGER, t TIMESTAMP);\n")
    for n in range(1, 11):
        # Row 8's text is no timestamp: the server fails the reply in its third frame of three rows.
        f.write("INSERT INTO latebad VALUES (%d, '%s');\n" % (n, "no time" if n == 8 else "2021-03-04 05:06:%02d" % n))
    # An integer past a double's 53 bits, a third, and a day of year 10000 (Unix seconds).
    f.write("CREATE TABLE exact (u VARCHAR(30), d DOUBLE, t TIMESTAMP);\n"
            "INSERT INTO exact VALUES ('10000000000000000001', 1.0 / 3, 253415433600);\n")
    f.write("CREATE TABLE badts (n INTEGER, t TIMESTAMP);\n")
    for n in range(1, 6):
        # Row 2 holds Unix seconds far past year 9999.
        f.write("INSERT INTO badts VALUES (%d, %s);\n" % (n, "300000000000" if n == 2 else "'2020-01-0%d 10:00:00'" % n))


def connect(hosts):
    return pyodbc.connect(conn_str(hosts), autocommit=True, timeout=30)


@pytest.fixture(scope="module")
def text_cluster():
    with cluster(1, common_options=["--init-sql", LONG_SQL]) as c:
        yield c


@pytest.mark.parametrize("decoding", ["default", "utf-8", "utf-16le"])
def test_long_mixed_texts_come_back_whole(text_cluster, decoding):
    with connect(text_cluster.hosts) as cn:
        if decoding == "utf-8":
            cn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
        elif decoding == "utf-16le":
            cn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-16le", ctype=pyodbc.SQL_WCHAR)
        rows = cn.execute("select n, v from texts order by n").fetchall()
    assert [r.v for r in rows] == long_texts


def test_timestamp_texts_with_blanks_fractions_and_nulls(text_cluster):
    with connect(text_cluster.hosts) as cn:
        got = [r.t for r in cn.execute("select n, t from tstexts order by n").fetchall()]
    assert got == [datetime.datetime(2020, 1, 2, 3, 4, 5), datetime.datetime(2020, 1, 2, 3, 4, 5, 500000),
                   datetime.datetime(2020, 1, 2), None, datetime.datetime(1999, 12, 31, 23, 59, 59, 123456),
                   datetime.datetime(2024, 2, 29, 23, 59, 58)]


def run_client(*args, timeout=120):
    r = subprocess.run([CLIENT] + list(args), capture_output=True, text=True, timeout=timeout)
    assert r.returncode == 0, r.stdout + r.stderr
    return [line for line in r.stdout.splitlines() if line.startswith(("fetch", "execute"))]


def parse(line):
    m = re.match(r"fetch rc (-?\d+) fetched (\d+) status ([\d ]+) ids ?([-\d ]*) diag (.*)", line)
    assert m, line
    return int(m.group(1)), int(m.group(2)), [int(x) for x in m.group(3).split()], \
        [int(x) for x in m.group(4).split()], m.group(5)


ROWS_QUERY = "select n, label from big where n <= 10 order by n"
OK, INFO, ERROR, NO_DATA = 0, 1, -1, 100
ROW_SUCCESS, ROW_ERROR, ROW_NOROW = 0, 5, 3


# Rows come three to a frame; the failure strikes after the first row frame
# (metadata plus one frame), so a block of four meets it at its fourth row.
@pytest.mark.skipif(not CLIENT, reason="C client not built")
@pytest.mark.parametrize("kind, options, text", [
    ("failure status", ["--fault", "failure-mid"], "Query failed on the server"),
    ("busy status", ["--fault", "busy-mid"], "Server busy: the query was stopped"),
    ("bad row set", ["--fault", "bad-rowset"], "does not match the result's columns"),
])
def test_block_fetch_delivers_rows_before_a_result_failure(kind, options, text):
    with cluster(1, common_options=["--rows-per-frame", "3", "--fault-frames", "2"] + options) as c:
        lines = run_client("blocks", conn_str(c.hosts), ROWS_QUERY, "4")
    first, second = parse(lines[0]), parse(lines[1])
    assert first[:4] == (INFO, 3, [ROW_SUCCESS] * 3 + [ROW_NOROW], [1, 2, 3]), (kind, lines)
    assert text in first[4], lines
    assert second[0] == ERROR and text in second[4], lines
    assert len(lines) == 2


def test_a_reply_failing_after_frames_were_sent_delivers_them_then_the_failure():
    with cluster(1, common_options=["--rows-per-frame", "3", "--init-sql", LONG_SQL]) as c, connect(c.hosts) as cn:
        cur = cn.execute("select n, t from latebad order by n")
        got = []
        with pytest.raises(pyodbc.Error) as err:
            while True:
                row = cur.fetchone()
                if row is None:
                    break
                got.append(row.n)
        assert got == [1, 2, 3, 4, 5, 6]
        assert "no time" in str(err.value)


@pytest.mark.skipif(not CLIENT, reason="C client not built")
def test_block_fetch_after_a_lost_connection_never_ends_quietly():
    with cluster(1, common_options=["--rows-per-frame", "3", "--fault-frames", "2", "--fault", "close-after"]) as c:
        lines = run_client("blocks", conn_str(c.hosts), ROWS_QUERY, "4")
    fetches = [parse(line) for line in lines]
    ids = [i for f in fetches if f[0] != ERROR for i in f[3]]
    assert ids == list(range(1, len(ids) + 1)) and len(ids) <= 3, lines
    assert fetches[-1][0] == ERROR and "Receiving the reply from the server failed" in fetches[-1][4], lines
    for f in fetches[:-1]:
        assert f[0] == INFO and f[1] == len(ids), lines


@pytest.mark.skipif(not CLIENT, reason="C client not built")
def test_block_fetch_with_a_bad_bound_cell_marks_only_its_row(text_cluster):
    lines = run_client("blocks", conn_str(text_cluster.hosts), "select n, t from badts order by n", "4")
    first, second, third = (parse(line) for line in lines)
    assert first[:4] == (INFO, 4, [ROW_SUCCESS, ROW_ERROR, ROW_SUCCESS, ROW_SUCCESS], [1, 2, 3, 4]), lines
    assert "Year is out of valid range" in first[4], lines
    assert second[:4] == (OK, 1, [ROW_SUCCESS, ROW_NOROW, ROW_NOROW, ROW_NOROW], [5]), lines
    assert third[0] == NO_DATA


@pytest.mark.skipif(not CLIENT, reason="C client not built")
def test_an_unread_bad_cell_fails_no_fetch(text_cluster):
    lines = run_client("blocks", conn_str(text_cluster.hosts), "select n, t from badts order by n", "1", "1")
    fetches = [parse(line) for line in lines]
    assert [f[0] for f in fetches] == [OK] * 5 + [NO_DATA], lines
    assert [f[3] for f in fetches[:5]] == [[1], [2], [3], [4], [5]]
    # The cell itself fails when it is read, and only that cell.
    with connect(text_cluster.hosts) as cn:
        cur = cn.execute("select n, t from badts where n = 2")
        with pytest.raises(pyodbc.Error) as err:
            cur.fetchone()
        assert "Year is out of valid range" in str(err.value)
        # The rows after a bad one read whole again.
        cur = cn.execute("select n, t from badts order by n")
        assert tuple(cur.fetchone()) == (1, datetime.datetime(2020, 1, 1, 10))
        with pytest.raises(pyodbc.Error) as err:
            cur.fetchone()
        assert "Year is out of valid range" in str(err.value)
        assert [tuple(cur.fetchone()) for _ in range(3)] == [(n, datetime.datetime(2020, 1, n, 10)) for n in (3, 4, 5)]
        assert cur.fetchone() is None


@pytest.mark.skipif(not CLIENT, reason="C client not built")
def test_exact_values_in_every_delivery(text_cluster):
    r = subprocess.run([CLIENT, "exact", conn_str(text_cluster.hosts), "select u, d, t from exact"],
                       capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    lines = [line for line in r.stdout.splitlines() if line.startswith("exact")]
    want = "rc 0 u 10000000000000000001 d 0.3333333333333333 t 10000-06-01 00:00:00 diag 00000 "
    assert lines == ["exact %s %s" % (how, want) for how in
                     ("getdata", "pieces", "rowwise", "columnwise", "extended")], r.stdout


MEMORY_PROBE = textwrap.dedent("""
    import sys, time, pyodbc
    def kb(key):
        for line in open("/proc/self/status"):
            if line.startswith(key):
                return int(line.split()[1]) // 1024
    cn = pyodbc.connect(sys.argv[1], autocommit=True, timeout=60)
    cur = cn.cursor()
    try:
        cur.execute("select 1")
        for _ in range(3):
            cur.fetchone()
        time.sleep(2)
        print("error none")
    except pyodbc.Error as e:
        print("error", e)
    cur.close()
    cn.close()
    del cur, cn
    print("peak", kb("VmHWM:"), "after", kb("VmRSS:"))
""")


def within(bound, figure, **terms):
    """Asserts that a memory figure (MiB) is at most the sum of its bound's
    terms; a failure names the bound, the figure and the limit term by term."""
    limit = sum(terms.values())
    assert figure <= limit, "%s: %d MiB, over its limit of %d MiB (%s)" % (
        bound, figure, limit, " + ".join("%s %d" % term for term in terms.items()))


def memory_probe(options):
    with cluster(1, common_options=options) as c:
        r = subprocess.run([sys.executable, "-c", MEMORY_PROBE, conn_str(c.hosts)], capture_output=True,
                           text=True, timeout=180)
    assert r.returncode == 0, r.stdout + r.stderr
    error = re.search(r"^error (.*)$", r.stdout, re.M).group(1)
    peak, after = map(int, re.search(r"peak (\d+) after (\d+)", r.stdout).groups())
    return error, peak, after


# Catalog text travels as the server's UTF-8 until the application's buffer:
# names of 2-, 3- and 4-byte characters come back whole, wide and narrow, and
# a pattern's _ stands for one character of them.
@pytest.mark.parametrize("wide", [True, False])
def test_catalog_names_beyond_ascii(text_cluster, wide):
    with connect(text_cluster.hosts) as cn:
        if not wide:
            cn.setdecoding(pyodbc.SQL_WCHAR, encoding="utf-8", ctype=pyodbc.SQL_CHAR)
        cur = cn.cursor()
        assert [r.table_name for r in cur.tables(table="gr__e\\__")] == ["gr\u00f6\u00dfe_\u20ac"]
        cols = [r.column_name for r in cur.columns(table="gr\u00f6\u00dfe_\u20ac")]
    assert cols == ["prix_\U0001F600", "na\u00efve"]


ALLOC_COUNT = os.environ.get("ZV_ALLOC_COUNT")


# Once the replies a result holds at a time have been made, fetching makes no
# heap allocation per row or per cell: neither the reader receiving and
# parsing the replies nor the conversions into the application's buffers.
@pytest.mark.skipif(not CLIENT or not ALLOC_COUNT, reason="C client or allocation counter not built")
@pytest.mark.parametrize("mode", ["getdata", "bindcol", "wchar"])
def test_fetching_allocates_nothing_per_row(text_cluster, mode):
    r = subprocess.run([CLIENT, "allocs", conn_str(text_cluster.hosts), "select id, n, x, s40, s400, t, k from wide",
                        mode], capture_output=True, text=True, timeout=300, env=dict(os.environ, LD_PRELOAD=ALLOC_COUNT))
    assert r.returncode == 0, r.stdout + r.stderr
    rows, allocs = map(int, re.search(r"rows=(\d+) allocs=(-?\d+)", r.stdout).groups())
    print(mode, rows, "rows,", allocs, "allocations")
    assert rows == 100000
    assert 0 <= allocs < rows / 100, allocs


def test_memory_of_huge_row_sets_is_bounded_and_returned():
    # Three frames of about 16 MiB, each 5.5 million empty texts: one would
    # take about 299 MiB parsed, more than the connection's budget, so the
    # statement fails before parsing it (the table above reads frames that fit).
    error, peak, after = memory_probe(["--fault", "huge-rows"])
    print("huge rows: peak", peak, "MB, after free", after, "MB")
    assert "Receiving the reply from the server failed. A reply frame of 16500026 bytes" in error, error
    assert "more than the 32 MiB one reply frame may take" in error, error
    assert "HY001" in error, error
    within("peak of huge row sets", peak, fixed=119)
    within("memory after huge row sets", after, fixed=119)


# One budget for what every reply of a connection holds once parsed.
BUDGET_MIB = 256
# Above the budget: the process without replies (Python, pyodbc, the driver,
# about 40 MiB), a frame each open result may read while its queue is empty
# (at most 29 MiB parsed here), the receive buffers, the copies pyodbc makes
# of a 16 MiB text and what the C allocator keeps of freed 16 MiB blocks per
# thread. Measured: 292-357 MiB for one result, 341-471 MiB for four.
# Sanitizer builds do not run this table (pyodbc is not instrumented), so no
# room is left for them.
RSS_ROOM_MIB = {1: 160, 4: 320}

BUDGET_PROBE = textwrap.dedent("""
    import sys, time, pyodbc
    def kb(key):
        for line in open("/proc/self/status"):
            if line.startswith(key):
                return int(line.split()[1]) // 1024
    cs, opens, catalog, whole = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", int(sys.argv[4])
    cn = pyodbc.connect(cs, autocommit=True, timeout=60)
    curs = [cn.cursor() for _ in range(opens)]
    error = "none"
    try:
        for cur in curs:
            (cur.tables() if catalog else cur.execute("select 1")).fetchone()
        # The readers fill what the budget lets them: wait until the
        # process stops growing (bounded).
        last, still, deadline = kb("VmRSS:"), 0, time.time() + 60
        while still < 8 and time.time() < deadline:
            time.sleep(0.25)
            now = kb("VmRSS:")
            still, last = (still + 1, last) if now <= last + 2 else (0, now)
        rows = 1
        for row in curs[0]:
            assert len(row[-1]) == whole, len(row[-1])
            rows += 1
        print("rows", rows)
    except pyodbc.Error as e:
        error = str(e)
    print("error", error)
    for cur in curs:
        cur.close()
    cn.close()
    print("peak", kb("VmHWM:"))
""")


def budget_probe(options, opens, catalog, whole):
    with cluster(1, common_options=options) as c:
        r = subprocess.run([sys.executable, "-c", BUDGET_PROBE, conn_str(c.hosts), str(opens), "1" if catalog else "0",
                            str(whole)], capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    error = re.search(r"^error (.*)$", r.stdout, re.M).group(1)
    rows = re.search(r"^rows (\d+)$", r.stdout, re.M)
    return error, int(rows.group(1)) if rows else 0, int(re.search(r"^peak (\d+)$", r.stdout, re.M).group(1))


# 40 row sets, each many empty texts (about 29 MiB parsed, 19 times their
# wire size) or one 16 MiB text: four times the budget and more, read
# whole by one statement, by the first of four open statements, and by a
# catalog call (five columns, the text in the last).
@pytest.mark.parametrize("opens, catalog", [(1, False), (4, False), (1, True)], ids=["statement", "four", "catalog"])
@pytest.mark.parametrize("kind", ["empty-texts", "16MiB-texts"])
def test_replies_of_a_connection_share_one_budget(opens, catalog, kind):
    columns = 5 if catalog else 1
    if kind == "empty-texts":
        options, whole = ["--fault", "huge-rows", "--fault-size", str(500000 // columns)], 0
    else:
        options, whole = ["--fault", "huge-texts", "--fault-size", str(16 << 20)], 16 << 20
    options += ["--fault-columns", str(columns), "--fault-row-sets", "40"]
    error, rows, peak = budget_probe(options, opens, catalog, whole)
    print(kind, opens, "open", "catalog" if catalog else "statements", ": peak", peak, "MiB")
    assert error == "none", error
    assert rows == 40 * (500000 // columns if kind == "empty-texts" else 1)
    within("peak beside the budget", peak, budget=BUDGET_MIB, room=RSS_ROOM_MIB[opens] - 1)


# The most one reply frame may take parsed (one 16 MiB text and its row set).
FRAME_CAP_MIB = 32

RSS_TABLE_PROBE = textwrap.dedent("""
    import ctypes, sys, time, pyodbc
    def kb(key):
        for line in open("/proc/self/status"):
            if line.startswith(key):
                return int(line.split()[1]) // 1024
    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks",
                                                         "fsmblks", "uordblks", "fordblks", "keepcost")]
    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2
    def held():
        # MiB of C heap blocks in use, in every arena and mapped alike: what
        # the driver and the process hold, not what the allocator keeps.
        m = libc.mallinfo2()
        return (m.uordblks + m.hblkhd) >> 20
    def settle(grow):
        # Until the process stops growing (or shrinking), bounded.
        last, still, deadline = kb("VmRSS:"), 0, time.time() + 60
        while still < 8 and time.time() < deadline:
            time.sleep(0.25)
            now = kb("VmRSS:")
            moved = now > last + 2 if grow else now < last - 2
            still, last = (0, now) if moved else (still + 1, last)
    def queries(log):
        with open(log, errors="replace") as f:
            return sum(1 for line in f if line.split("\t")[1:2] == ["QUERY"])
    cs, opens, room, sql, log, keep = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5], \
        int(sys.argv[6])
    cn = pyodbc.connect(cs, autocommit=True, timeout=60)
    cn.cursor().execute("select 1").close()
    base, held_base = kb("VmRSS:"), held()
    curs = [cn.cursor() for _ in range(opens)]
    # The length of each first row's last cell (None: the statement failed).
    errors, rows, longest, firsts = [], 0, 0, []
    for cur in curs:
        try:
            firsts.append(len(cur.execute(sql).fetchone()[-1] or ""))
        except pyodbc.Error as e:
            firsts.append(None)
            errors.append(str(e))
    if log != "-":
        # The statement that failed made its server suspect: wait for the
        # retry's query to it (bounded).
        deadline = time.time() + 60
        while queries(log) < 3 and time.time() < deadline:
            time.sleep(0.25)
        print("probed", queries(log) >= 3)
        settle(True)
    elif firsts[0] is not None:
        settle(True)
        rows, longest = 1, firsts[0]
        try:
            for row in curs[0]:
                rows += 1
                longest = max(longest, len(row[-1] or ""))
        except pyodbc.Error as e:
            errors.append(str(e))
    for cur in curs:
        cur.close()
    cn.close()
    peak = kb("VmHWM:")
    # The pools keep a few small objects and give the rest's pages back once
    # they have been quiet for 2 s (bounded: a loaded machine runs their pass
    # late).
    deadline = time.time() + 60
    while (held() > held_base + keep or kb("VmRSS:") > base + room) and time.time() < deadline:
        time.sleep(0.25)
    print("base", base, "peak", peak, "after", kb("VmRSS:"), "rows", rows, "longest", longest)
    print("held base", held_base, "after", held())
    print("errors", len(errors), " | ".join(errors) if errors else "none")
""")

# Beyond what the process holds without a statement: the budget, one frame
# at the cap per open result, and the receive buffers, the reader threads
# and what the C allocator keeps between them. After the disconnect: the
# few objects the pools keep and the allocator's leftovers, which depend on
# how many arenas the threads made (more where they ran side by side:
# measured up to 34 MiB above the base with eight results).
PEAK_ROOM_MIB = 64
AFTER_ROOM_MIB = 48
# After the disconnect the heap blocks in use (not resident pages) come
# back to where they were but for what the two pools (reply messages,
# receive buffers) keep once quiet: four objects of at most 2 MiB each.
POOLS_KEEP_MIB = 2 * 4 * 2
WIDE_ROWS_SQL = ("CREATE TABLE wide35(t TEXT); WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s "
                 "WHERE i < 1000) INSERT INTO wide35 SELECT hex(zeroblob(17500)) FROM s;")
# kind: (server options, statement, rows and longest text read by the first
# statement, or the refusal every failure names; REFUSED_IF_NO_ROOM: the
# frames are read while the budget has room for them, refused once other
# results hold it). Frames of 550,000 empty texts take about 30 MiB parsed,
# 600,000 about 33 MiB: over the cap, read while the budget has room. A
# frame of 5,600,000 takes about 304 MiB, more than the budget and the cap.
FRAME_REFUSAL = "one reply frame may take"
REFUSED_IF_NO_ROOM = "refused if no room"
RSS_CASES = {
    "unknown-fields": (["--fault", "unknown-fields", "--fault-size", "300000"], "select 1", (12, 0), None),
    "rows-first": (["--fault", "huge-rows", "--fault", "rows-first", "--fault-size", "550000"], "select 1", None,
                   "a first reply frame without column metadata"),
    "at-the-cap": (["--fault", "huge-rows", "--fault-size", "550000"], "select 1", (12 * 550000, 0), None),
    "over-the-cap": (["--fault", "huge-rows", "--fault-size", "600000"], "select 1", (12 * 600000, 0),
                     REFUSED_IF_NO_ROOM),
    "40MB-text": (["--fault", "huge-texts", "--fault-size", "40000000", "--fault-row-sets", "1"], "select 1",
                  (1, 40000000), REFUSED_IF_NO_ROOM),
    "1000x35000-in-one-frame": (["--exec", WIDE_ROWS_SQL, "--rows-per-frame", "1000", "--frame-bytes", "100000000"],
                                "select t from wide35", (1000, 35000), REFUSED_IF_NO_ROOM),
    "over-the-budget": (["--fault", "huge-rows", "--fault-size", "5600000", "--fault-row-sets", "1"], "select 1",
                        None, FRAME_REFUSAL),
}


# The replies of a connection hold at most the budget and one capped frame
# per open result (twelve frames of about 30 MiB parsed are more than the
# budget): frames of fields the driver does not know, a first frame of rows
# instead of metadata (refused before it is parsed), frames at the cap,
# frames over it and a 40 MB text (read whole while the budget has room,
# refused beside results that hold it), a frame larger than the budget
# (refused, HY001), with one and eight open results; once they are closed
# the heap comes back to where it started but for what the pools keep.
@pytest.mark.parametrize("opens", [1, 8])
@pytest.mark.parametrize("kind", list(RSS_CASES))
def test_peak_memory_within_the_budget_and_a_capped_frame_per_open_result(kind, opens):
    options, sql, want, refusal = RSS_CASES[kind]
    # The first statement, before the base is read, is served without the fault.
    with cluster(1, common_options=["--fault-row-sets", "12", "--fault-skip", "1"] + options) as c:
        r = subprocess.run([sys.executable, "-c", RSS_TABLE_PROBE, conn_str(c.hosts), str(opens), str(AFTER_ROOM_MIB),
                            sql, "-", str(POOLS_KEEP_MIB)], capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    base, peak, after, rows, longest = map(int, re.search(
        r"base (\d+) peak (\d+) after (\d+) rows (\d+) longest (\d+)", r.stdout).groups())
    held_base, held_after = map(int, re.search(r"held base (\d+) after (\d+)", r.stdout).groups())
    failed, error = re.search(r"^errors (\d+) (.*)$", r.stdout, re.M).groups()
    print(kind, opens, "open: base", base, "peak", peak, "after", after, "MiB; heap held", held_base, "then",
          held_after, "MiB;", failed, "errors:", error[:300])
    if refusal == REFUSED_IF_NO_ROOM and opens > 1:
        # Beside results that hold the budget: each failure is the refusal.
        assert error == "none" or error.count(FRAME_REFUSAL) == int(failed), error
        assert error == "none" or error.count("('HY001'") == int(failed), error
    elif refusal and refusal != REFUSED_IF_NO_ROOM:
        assert int(failed) == opens and error.count(refusal) == opens, error
        assert error.count("('HY001'") == opens, error
    else:
        assert int(failed) == 0, error
        assert (rows, longest) == want
    within("peak", peak, base=base, budget=BUDGET_MIB, frame_caps=opens * FRAME_CAP_MIB, room=PEAK_ROOM_MIB)
    within("memory after the disconnect", after, base=base, room=AFTER_ROOM_MIB)
    within("heap held after the disconnect", held_after, base=held_base, pools_keep=POOLS_KEEP_MIB)


WIDE_PROBE = textwrap.dedent("""
    import sys, pyodbc
    def kb(key):
        for line in open("/proc/self/status"):
            if line.startswith(key):
                return int(line.split()[1]) // 1024
    cs, opens = sys.argv[1], int(sys.argv[2])
    cn = pyodbc.connect(cs, autocommit=True, timeout=60)
    cn.cursor().execute("select 1").close()
    base = kb("VmRSS:")
    curs = [cn.cursor() for _ in range(opens)]
    rows = []
    try:
        for cur in curs:
            cur.execute("select 1")
        for cur in curs:
            rows.append(sum(1 for _ in cur))
        error = "none"
    except pyodbc.Error as e:
        error = str(e)
    print("rows", " ".join(map(str, rows)))
    print("error", error)
    print("base", base, "peak", kb("VmHWM:"))
""")


# Results whose frames are over the cap read side by side as long as one
# frame of each fits the budget: four open results of three frames of about
# 61 MiB parsed each (1,118,000 empty texts), opened one after another and
# then read one after another, all whole, within the memory bound.
def test_four_wide_results_read_one_after_another_all_whole():
    options = ["--fault", "huge-rows", "--fault-size", "1118000", "--fault-row-sets", "3", "--fault-skip", "1"]
    with cluster(1, common_options=options) as c:
        r = subprocess.run([sys.executable, "-c", WIDE_PROBE, conn_str(c.hosts), "4"], capture_output=True, text=True,
                           timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    error = re.search(r"^error (.*)$", r.stdout, re.M).group(1)
    rows = re.search(r"^rows(.*)$", r.stdout, re.M).group(1).split()
    base, peak = map(int, re.search(r"base (\d+) peak (\d+)", r.stdout).groups())
    print("four wide results: base", base, "peak", peak, "MiB;", error[:300])
    assert error == "none", error
    assert rows == [str(3 * 1118000)] * 4, rows
    assert peak <= base + BUDGET_MIB + 4 * FRAME_CAP_MIB + PEAK_ROOM_MIB, peak


# A server that failed a statement is asked "select 1" before it is trusted
# again: an answer of a frame that would take over 130 MiB parsed is
# refused unread, so with no result open the process holds no more than a
# frame's worth beyond where it started.
def test_a_hostile_answer_to_the_retry_query_is_refused_unread():
    options = ["--fault", "huge-rows", "--fault", "rows-first", "--fault-size", "2500000", "--fault-skip", "1"]
    with cluster(1, common_options=options) as c:
        r = subprocess.run([sys.executable, "-c", RSS_TABLE_PROBE, conn_str(c.hosts), "1", str(AFTER_ROOM_MIB),
                            "select 1", c.servers[0].log_path, str(POOLS_KEEP_MIB)], capture_output=True, text=True,
                           timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "probed True" in r.stdout, r.stdout
    base, peak = map(int, re.search(r"base (\d+) peak (\d+)", r.stdout).groups())
    print("retry query: base", base, "peak", peak, "MiB")
    assert "a first reply frame without column metadata" in r.stdout, r.stdout
    within("peak after the retry query", peak, base=base, frame_cap=FRAME_CAP_MIB, room=PEAK_ROOM_MIB)


def test_metadata_of_too_many_columns_is_refused():
    error, peak, after = memory_probe(["--fault", "wide-metadata", "--fault-size", "1000000"])
    print("wide metadata: peak", peak, "MB, after free", after, "MB")
    assert "The server's reply does not start with the column metadata" in error, error
    within("peak of wide metadata", peak, fixed=299)
    within("memory after wide metadata", after, fixed=79)
