#!/usr/bin/python3
"""isql, iusql and pyodbc against the test driver through the Driver Manager."""
import os
import subprocess
import sys
import unittest


def run(cmd, stdin):
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    p = subprocess.run(cmd, input=stdin.encode(), capture_output=True, timeout=60, env=env)
    out = (p.stdout + p.stderr).decode("utf-8", errors="replace")
    return p.returncode, out


class Isql(unittest.TestCase):
    def test_isql_runs_statements_and_reports_errors(self):
        rc, out = run(["isql", "-b", "-v", "zvtest"], "ROWS 3\nSELECT TYPES\nERROR\n")
        self.assertIn("row3", out)
        self.assertIn("-9000000000", out)
        self.assertIn("2015-01-31 10:20:30.123456", out)
        self.assertIn("[Zelvar][ZelvarODBC]", out)
        # isql declares itself an ODBC 2 application: ODBC 2 SQLSTATEs.
        self.assertIn("[37000]", out)

    def test_iusql_wide_path(self):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        p = subprocess.run(["iusql", "-b", "-v", "zvtest"], input=b"SELECT TYPES\n", capture_output=True,
                           timeout=60, env=env)
        self.assertEqual(0, p.returncode, p.stdout + p.stderr)
        # iusql prints each UTF-16 unit as one byte: U+00E9 arrives as 0xE9.
        out = p.stdout.decode("latin-1")
        self.assertIn("w\u00e9de", out)
        self.assertIn("h\u00e9llo", out)
        self.assertIn("2015-01-31 10:20:30.123456", out)

    def test_isql_failed_connect(self):
        rc, out = run(["isql", "-b", "-v", "zvnouser"], "")
        self.assertNotEqual(0, rc)
        self.assertIn("28000", out)


class Logging(unittest.TestCase):
    def test_errors_reach_the_log_file_only(self):
        import stat
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            env = dict(os.environ, ZELVARODBC_LOGLEVEL="2", ZELVARODBC_LOGPATH=d)
            p = subprocess.run(["isql", "-b", "zvtest"], input=b"ERROR\nROWS 1\n", capture_output=True,
                               timeout=60, env=env)
            out = (p.stdout + p.stderr).decode("utf-8", "replace")
            self.assertNotIn("Dispatcher", out)
            texts = []
            for name in os.listdir(d):
                path = os.path.join(d, name)
                self.assertEqual(0o600, stat.S_IMODE(os.stat(path).st_mode), name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    texts.append(f.read())
            self.assertTrue(any("42000" in t and "refuses the statement" in t for t in texts), texts)


class Pyodbc(unittest.TestCase):
    def setUp(self):
        import pyodbc
        self.pyodbc = pyodbc
        self.cn = pyodbc.connect("DSN=zvtest")  # autocommit off: SQL_ATTR_AUTOCOMMIT is set

    def tearDown(self):
        self.cn.close()

    def test_fetch_every_type(self):
        cur = self.cn.cursor()
        row = cur.execute("SELECT TYPES").fetchone()
        self.assertEqual(-9000000000, row[0])
        self.assertEqual(-123456, row[1])
        self.assertEqual(-12345, row[2])
        self.assertAlmostEqual(1.5, row[3])
        self.assertEqual(2.25, row[4])
        self.assertEqual("h\u00e9llo", row[5])
        self.assertEqual("w\u00e9de", row[6])
        self.assertEqual((2015, 1, 31, 10, 20, 30, 123456),
                         (row[7].year, row[7].month, row[7].day, row[7].hour, row[7].minute,
                          row[7].second, row[7].microsecond))
        nulls = cur.fetchone()
        self.assertTrue(all(v is None for v in nulls))
        self.assertIsNone(cur.fetchone())
        self.cn.commit()

    def test_same_statement_twice_and_many_rows(self):
        cur = self.cn.cursor()
        for _ in range(2):
            rows = cur.execute("ROWS 1000").fetchall()
            self.assertEqual(1000, len(rows))
            self.assertEqual("row1000", rows[-1][1])

    def test_long_text(self):
        cur = self.cn.cursor()
        t, w = cur.execute("TEXT 3000").fetchone()
        self.assertEqual(3000, len(t))
        self.assertEqual(t, w)

    def test_catalog(self):
        cur = self.cn.cursor()
        names = [r.table_name for r in cur.tables(table="ord%", schema="sales")]
        self.assertEqual(["orders", "order_items", "orderXitems", "ord%pct"], names)
        cols = [(r.column_name, r.data_type) for r in cur.columns(table="orders")]
        self.assertEqual([("id", -5), ("placed", 93), ("note", 12)], cols)
        self.assertEqual(["id"], [r.column_name for r in cur.primaryKeys("orders")])
        self.assertEqual(["INTEGER", "VARCHAR", "TIMESTAMP"], [r.type_name for r in cur.getTypeInfo()])

    def test_error_text(self):
        cur = self.cn.cursor()
        with self.assertRaises(self.pyodbc.Error) as ctx:
            cur.execute("ERROR")
        self.assertIn("42000", str(ctx.exception))
        self.assertIn("[Zelvar][ZelvarODBC]", str(ctx.exception))

    def test_getinfo(self):
        self.assertEqual("ZelvarODBC", self.cn.getinfo(self.pyodbc.SQL_DRIVER_NAME))
        self.assertEqual("CannedStore", self.cn.getinfo(self.pyodbc.SQL_DBMS_NAME))


if __name__ == "__main__":
    unittest.main(verbosity=2)
