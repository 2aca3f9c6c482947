#!/usr/bin/python3
"""What reaches the server: statements run through the Driver Manager and the
driver (pyodbc, isql) against a test server that logs every request; the log
shows the rewritten text, or the text as written where rewriting does not apply.

Environment: ZV_DRIVER (the driver library), ZV_TESTSERVER (the server binary),
ZV_WORKDIR (a scratch folder of this test).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

DRIVER = os.environ["ZV_DRIVER"]
SERVER = os.environ["ZV_TESTSERVER"]
WORKDIR = os.environ.get("ZV_WORKDIR") or tempfile.mkdtemp(prefix="zvgen-e2e-")

SEED = """
create table t (a integer, b varchar(20));
insert into t values (1, 'one'), (2, 'two'), (3, 'three');
create view vw as select a from t;
"""


def unescape(field):
    out, i = [], 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            n = field[i + 1]
            out.append({"t": "\t", "n": "\n", "r": "\r", "0": "\0", "\\": "\\"}.get(n, n))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_text(path):
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return f.read().strip()


class Server:
    """One test server on 127.0.0.1 with a request log."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.log_path = os.path.join(workdir, "requests.log")
        port_file = os.path.join(workdir, "port")
        seed = os.path.join(workdir, "seed.sql")
        with open(seed, "w") as f:
            f.write(SEED)
        for p in (self.log_path, port_file):
            if os.path.exists(p):
                os.remove(p)
        self.proc = subprocess.Popen(
            [SERVER, "--host", "127.0.0.1", "--port", "0", "--port-file", port_file,
             "--init-sql", seed, "--request-log", self.log_path, "--user", "u",
             "--password", "p", "--instance", "db", "--idle-timeout", "120",
             "--max-lifetime", "300", "--exit-on-stdin-eof", "--quiet"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 20
        while not read_text(port_file):
            if self.proc.poll() is not None:
                raise RuntimeError("test server ended: " + self.proc.communicate()[1].decode())
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("test server did not start")
            time.sleep(0.05)
        self.port = int(read_text(port_file))

    def queries(self):
        """The texts of the QUERY requests received so far, in order."""
        texts = []
        if os.path.exists(self.log_path):
            with open(self.log_path, encoding="utf-8") as log:
                lines = log.readlines()
            for line in lines:
                fields = line.rstrip("\n").split("\t")
                if len(fields) >= 8 and fields[1] == "QUERY":
                    texts.append(unescape(fields[7]))
        return texts

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stderr.close()


def setUpModule():
    global server, ini_dir
    os.makedirs(WORKDIR, exist_ok=True)
    ini_dir = os.path.join(WORKDIR, "odbc")
    os.makedirs(ini_dir, exist_ok=True)
    with open(os.path.join(ini_dir, "odbcinst.ini"), "w") as f:
        f.write("[ZelvarGenTest]\nDriver = %s\nDontDLClose = 1\nThreading = 0\n" % DRIVER)
    server = Server(WORKDIR)
    with open(os.path.join(ini_dir, "odbc.ini"), "w") as f:
        f.write("[zvgen]\nDriver = ZelvarGenTest\nSERVER = 127.0.0.1\nPort = %d\nDATABASE = db\n"
                "UID = u\n" % server.port)
    os.environ["ODBCSYSINI"] = ini_dir
    os.environ["ODBCINSTINI"] = "odbcinst.ini"
    os.environ["ODBCINI"] = os.path.join(ini_dir, "odbc.ini")


def tearDownModule():
    server.stop()


class SentText(unittest.TestCase):
    def setUp(self):
        import pyodbc
        self.cn = pyodbc.connect("DSN=zvgen;PWD=p", timeout=30)

    def tearDown(self):
        self.cn.close()

    def run_and_log(self, sql):
        """Runs a statement; returns its rows (or None) and the text the server got."""
        before = len(server.queries())
        cur = self.cn.cursor()
        cur.execute(sql)
        rows = cur.fetchall() if cur.description else None
        cur.close()
        got = server.queries()[before:]
        self.assertEqual(1, len(got), got)
        return rows, got[0]

    def test_select_is_rewritten(self):
        rows, sent = self.run_and_log("select top 2 a from t order by a")
        self.assertEqual('SELECT "a" FROM "t" ORDER BY "a" LIMIT 2', sent)
        self.assertEqual([1, 2], [r[0] for r in rows])

    def test_escapes_are_rewritten_for_the_server(self):
        rows, sent = self.run_and_log(
            "select t1.b, {ts '2015-01-31 10:20:30'} from {oj t t1 left outer join t t2 on t1.a = t2.a} "
            "where t1.b like 'o%' and t1.a <> 3")
        self.assertEqual(
            'SELECT "t1"."b", \'2015-01-31 10:20:30\' FROM ("t" AS "t1" LEFT OUTER JOIN "t" AS "t2" '
            'ON "t1"."a" = "t2"."a" ) WHERE ("t1"."b" LIKE \'o%\' AND "t1"."a" != 3)', sent)
        self.assertEqual([("one", "2015-01-31 10:20:30")], [tuple(r) for r in rows])

    def test_quotes_inside_literals_survive(self):
        rows, sent = self.run_and_log("select 'it''s', b from t where b = 'two'")
        self.assertEqual("SELECT 'it''s', \"b\" FROM \"t\" WHERE \"b\" = 'two'", sent)
        self.assertEqual([("it's", "two")], [tuple(r) for r in rows])

    def test_syntax_error_goes_as_written(self):
        # The semicolon is no token of the grammar; the server runs the text as it is.
        sql = "select a from t where a = 2;"
        rows, sent = self.run_and_log(sql)
        self.assertEqual(sql, sent)
        self.assertEqual([2], [r[0] for r in rows])

    def test_statements_the_generator_refuses_go_as_written(self):
        sql = "insert into t values (4, 'four')"
        _, sent = self.run_and_log(sql)
        self.assertEqual(sql, sent)
        _, sent = self.run_and_log("delete from t where a = 4")
        self.assertEqual("delete from t where a = 4", sent)

    def test_long_or_chain_is_rewritten_on_a_small_thread_stack(self):
        # A BI tool's long OR chain, run on a thread with a 256 KiB stack: the
        # driver sends the rewrite (LIMIT for TOP), however long the chain.
        import threading
        terms = 3000
        sql = "select top 2 a from t where a = 0" + "".join(" or a = %d" % i for i in range(1, terms))
        outcome = {}

        def run():
            before = len(server.queries())
            cur = self.cn.cursor()
            try:
                cur.execute(sql)
                outcome["rows"] = cur.fetchall()
            except Exception as e:  # the test server's own engine may refuse the nesting
                outcome["error"] = e
            finally:
                cur.close()
            outcome["sent"] = server.queries()[before:]

        old = threading.stack_size(256 * 1024)
        try:
            worker = threading.Thread(target=run)
            worker.start()
        finally:
            threading.stack_size(old)
        worker.join(120)
        self.assertFalse(worker.is_alive())
        expected = ('SELECT "a" FROM "t" WHERE ' + "(" * (terms - 1) + '"a" = 0' +
                    "".join(' OR "a" = %d)' % i for i in range(1, terms)) + " LIMIT 2")
        self.assertEqual([expected], outcome["sent"])
        if "rows" in outcome:
            self.assertEqual([1, 2], sorted(r[0] for r in outcome["rows"]))

    def test_drop_view_goes_as_written(self):
        self.run_and_log("create view v2 as select b from t")
        _, sent = self.run_and_log("DROP   VIEW v2")
        self.assertEqual("DROP   VIEW v2", sent)


class Isql(unittest.TestCase):
    def test_isql_statement_is_rewritten(self):
        if not shutil.which("isql"):
            self.skipTest("isql not installed")
        before = len(server.queries())
        p = subprocess.run(["isql", "-b", "zvgen", "u", "p"], input=b"select count(*) from vw\n",
                           capture_output=True, timeout=60)
        out = (p.stdout + p.stderr).decode("utf-8", errors="replace")
        self.assertEqual(0, p.returncode, out)
        self.assertIn("3", out)
        self.assertEqual(['SELECT COUNT(* ) FROM "vw"'], server.queries()[before:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
