"""isql, iusql and pyodbc against the test driver through the Driver Manager."""
import os
import stat
import subprocess

import pyodbc
import pytest


def run(cmd, stdin):
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    p = subprocess.run(cmd, input=stdin.encode(), capture_output=True, timeout=60, env=env)
    out = (p.stdout + p.stderr).decode("utf-8", errors="replace")
    return p.returncode, out


def test_isql_runs_statements_and_reports_errors():
    rc, out = run(["isql", "-b", "-v", "zvtest"], "ROWS 3\nSELECT TYPES\nERROR\n")
    assert "row3" in out
    assert "-9000000000" in out
    assert "2015-01-31 10:20:30.123456" in out
    assert "[Zelvar][ZelvarODBC]" in out
    # isql declares itself an ODBC 2 application: ODBC 2 SQLSTATEs.
    assert "[37000]" in out


def test_iusql_wide_path():
    env = dict(os.environ, LC_ALL="C.UTF-8")
    p = subprocess.run(["iusql", "-b", "-v", "zvtest"], input=b"SELECT TYPES\n", capture_output=True,
                       timeout=60, env=env)
    assert p.returncode == 0, p.stdout + p.stderr
    # iusql prints each UTF-16 unit as one byte: U+00E9 arrives as 0xE9.
    out = p.stdout.decode("latin-1")
    assert "w\u00e9de" in out
    assert "h\u00e9llo" in out
    assert "2015-01-31 10:20:30.123456" in out


def test_isql_failed_connect():
    rc, out = run(["isql", "-b", "-v", "zvnouser"], "")
    assert rc != 0
    assert "28000" in out


def test_errors_reach_the_log_file_only(tmp_path):
    env = dict(os.environ, ZELVARODBC_LOGLEVEL="2", ZELVARODBC_LOGPATH=str(tmp_path))
    p = subprocess.run(["isql", "-b", "zvtest"], input=b"ERROR\nROWS 1\n", capture_output=True,
                       timeout=60, env=env)
    out = (p.stdout + p.stderr).decode("utf-8", "replace")
    assert "Dispatcher" not in out
    texts = []
    for path in tmp_path.iterdir():
        assert stat.S_IMODE(path.stat().st_mode) == 0o600, path.name
        texts.append(path.read_text(encoding="utf-8", errors="replace"))
    assert any("42000" in t and "refuses the statement" in t for t in texts), texts


@pytest.fixture
def cn():
    cn = pyodbc.connect("DSN=zvtest")  # autocommit off: SQL_ATTR_AUTOCOMMIT is set
    yield cn
    cn.close()


def test_fetch_every_type(cn):
    cur = cn.cursor()
    row = cur.execute("SELECT TYPES").fetchone()
    assert row[0] == -9000000000
    assert row[1] == -123456
    assert row[2] == -12345
    assert round(row[3] - 1.5, 7) == 0
    assert row[4] == 2.25
    assert row[5] == "h\u00e9llo"
    assert row[6] == "w\u00e9de"
    assert (row[7].year, row[7].month, row[7].day, row[7].hour, row[7].minute, row[7].second,
            row[7].microsecond) == (2015, 1, 31, 10, 20, 30, 123456)
    nulls = cur.fetchone()
    assert all(v is None for v in nulls)
    assert cur.fetchone() is None
    cn.commit()


def test_same_statement_twice_and_many_rows(cn):
    cur = cn.cursor()
    for _ in range(2):
        rows = cur.execute("ROWS 1000").fetchall()
        assert len(rows) == 1000
        assert rows[-1][1] == "row1000"


def test_long_text(cn):
    cur = cn.cursor()
    t, w = cur.execute("TEXT 3000").fetchone()
    assert len(t) == 3000
    assert t == w


def test_catalog(cn):
    cur = cn.cursor()
    names = [r.table_name for r in cur.tables(table="ord%", schema="sales")]
    assert names == ["orders", "order_items", "orderXitems", "ord%pct"]
    cols = [(r.column_name, r.data_type) for r in cur.columns(table="orders")]
    assert cols == [("id", -5), ("placed", 93), ("note", 12)]
    assert [r.column_name for r in cur.primaryKeys("orders")] == ["id"]
    assert [r.type_name for r in cur.getTypeInfo()] == ["INTEGER", "VARCHAR", "TIMESTAMP"]


def test_error_text(cn):
    cur = cn.cursor()
    with pytest.raises(pyodbc.Error) as ctx:
        cur.execute("ERROR")
    assert "42000" in str(ctx.value)
    assert "[Zelvar][ZelvarODBC]" in str(ctx.value)


def test_getinfo(cn):
    assert cn.getinfo(pyodbc.SQL_DRIVER_NAME) == "ZelvarODBC"
    assert cn.getinfo(pyodbc.SQL_DBMS_NAME) == "CannedStore"
