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
import threading

import pyodbc
import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testserver"))
from zvcluster import Cluster  # noqa: E402

DRIVER = os.environ["ZV_DRIVER"]
SERVER = os.environ["ZV_TESTSERVER"]
WORKDIR = os.environ.get("ZV_WORKDIR") or tempfile.mkdtemp(prefix="zvgen-e2e-")

SEED = """
create table t (a integer, b varchar(20));
insert into t values (1, 'one'), (2, 'two'), (3, 'three');
create view vw as select a from t;
"""


@pytest.fixture(scope="module")
def server():
    """One test server with a request log, and the data source zvgen on it."""
    os.makedirs(WORKDIR, exist_ok=True)
    seed = os.path.join(WORKDIR, "seed.sql")
    with open(seed, "w") as f:
        f.write(SEED)
    with Cluster(1, init_sql=seed, user="u", password="p", instance="db", binary=SERVER,
                 common_options=["--max-lifetime", "300"],
                 workdir=tempfile.mkdtemp(prefix="cluster-", dir=WORKDIR)) as c:
        ini_dir = os.path.join(WORKDIR, "odbc")
        os.makedirs(ini_dir, exist_ok=True)
        with open(os.path.join(ini_dir, "odbcinst.ini"), "w") as f:
            f.write("[ZelvarGenTest]\nDriver = %s\nDontDLClose = 1\nThreading = 0\n" % DRIVER)
        with open(os.path.join(ini_dir, "odbc.ini"), "w") as f:
            f.write("[zvgen]\nDriver = ZelvarGenTest\nSERVER = %s\nPort = %d\nDATABASE = db\n"
                    "UID = u\n" % (c.servers[0].host, c.servers[0].port))
        os.environ["ODBCSYSINI"] = ini_dir
        os.environ["ODBCINSTINI"] = "odbcinst.ini"
        os.environ["ODBCINI"] = os.path.join(ini_dir, "odbc.ini")
        yield c


def queries(server):
    """The texts of the QUERY requests received so far, in order."""
    return [r.text for r in server.requests(0) if r.type == "QUERY"]


@pytest.fixture
def cn(server):
    cn = pyodbc.connect("DSN=zvgen;PWD=p", timeout=30)
    yield cn
    cn.close()


def run_and_log(cn, server, sql):
    """Runs a statement; returns its rows (or None) and the text the server got."""
    before = len(queries(server))
    cur = cn.cursor()
    cur.execute(sql)
    rows = cur.fetchall() if cur.description else None
    cur.close()
    got = queries(server)[before:]
    assert len(got) == 1, got
    return rows, got[0]


def test_select_is_rewritten(cn, server):
    rows, sent = run_and_log(cn, server, "select top 2 a from t order by a")
    assert sent == 'SELECT "a" FROM "t" ORDER BY "a" LIMIT 2'
    assert [r[0] for r in rows] == [1, 2]


def test_escapes_are_rewritten_for_the_server(cn, server):
    rows, sent = run_and_log(
        cn, server,
        "select t1.b, {ts '2015-01-31 10:20:30'} from {oj t t1 left outer join t t2 on t1.a = t2.a} "
        "where t1.b like 'o%' and t1.a <> 3")
    assert sent == (
        'SELECT "t1"."b", \'2015-01-31 10:20:30\' FROM ("t" AS "t1" LEFT OUTER JOIN "t" AS "t2" '
        'ON "t1"."a" = "t2"."a" ) WHERE ("t1"."b" LIKE \'o%\' AND "t1"."a" != 3)')
    assert [tuple(r) for r in rows] == [("one", "2015-01-31 10:20:30")]


def test_quotes_inside_literals_survive(cn, server):
    rows, sent = run_and_log(cn, server, "select 'it''s', b from t where b = 'two'")
    assert sent == "SELECT 'it''s', \"b\" FROM \"t\" WHERE \"b\" = 'two'"
    assert [tuple(r) for r in rows] == [("it's", "two")]


def test_syntax_error_goes_as_written(cn, server):
    # "==" is no operator of the grammar; the server runs the text as it is.
    sql = "select a from t where a == 2"
    rows, sent = run_and_log(cn, server, sql)
    assert sent == sql
    assert [r[0] for r in rows] == [2]


@pytest.mark.parametrize("sql, expected", [
    # Semicolons, blanks and comments that end a statement are not parsed: the rewrite is sent.
    ("select top 1 'caf\u00e9' from t; ", "SELECT 'caf\u00e9' FROM \"t\" LIMIT 1"),
    ("select a from t where a = 2 ;\n", 'SELECT "a" FROM "t" WHERE "a" = 2'),
    ("select top 1 a from t; -- c", 'SELECT "a" FROM "t" LIMIT 1'),
    ("select top 1 a from t;\f", 'SELECT "a" FROM "t" LIMIT 1'),
    ("select top 1 a from t /* c */ ;", 'SELECT "a" FROM "t" LIMIT 1'),
    ("select ';' from t where a = 2 ; -- c", "SELECT ';' FROM \"t\" WHERE \"a\" = 2"),
    # A block comment never closed is a scanner error: the text goes as written.
    ("select a from t where a = 2 /* unterminated", None),
])
def test_statement_ends(cn, server, sql, expected):
    rows, sent = run_and_log(cn, server, sql)
    assert sent == (expected if expected is not None else sql)
    assert len(rows) == 1


@pytest.mark.parametrize("sql, state", [
    # An empty statement is a syntax error.
    (";", "42000"),
    ("  ;  ", "42000"),
    ("-- c\n;", "42000"),
])
def test_empty_statements_are_refused_before_sending(cn, server, sql, state):
    before = len(queries(server))
    cur = cn.cursor()
    with pytest.raises(pyodbc.Error) as refused:
        cur.execute(sql)
    assert refused.value.args[0] == state
    assert queries(server)[before:] == []


@pytest.mark.parametrize("sql, params", [
    ("select a from t where a = ?", [1]),
    ("insert into t(a, b) values (?, ?)", [(7, "seven"), (8, "eight")]),
    # An omitted procedure argument is a parameter too.
    ("{call p(1,,3)}", None),
    ("{call p(,1)}", None),
    ("{call p(1,)}", None),
    ("{call p(,)}", None),
    ("--(*vendor(Microsoft),product(ODBC) call p(1,,3) *)--", None),
])
def test_statements_with_parameter_markers_are_refused_before_sending(cn, server, sql, params):
    before = len(queries(server))
    cur = cn.cursor()
    with pytest.raises(pyodbc.Error) as refused:
        if params is None:
            cur.execute(sql)
        elif isinstance(params[0], tuple):
            cur.executemany(sql, params)
        else:
            cur.execute(sql, *params)
    assert refused.value.args[0] == "HYC00"
    assert "Statements of this driver take no parameters" in str(refused.value)
    assert queries(server)[before:] == []


def test_question_marks_in_literals_are_no_markers(cn, server):
    # A "?" in a literal or a quoted name is no marker.
    rows, sent = run_and_log(cn, server, "select 'why?' from t where a = 1")
    assert sent == "SELECT 'why?' FROM \"t\" WHERE \"a\" = 1"
    rows, _ = run_and_log(cn, server, "select count(*) from t where a in (7, 8)")
    assert rows[0][0] == 0


def run_on_small_stack(cn, server, sql):
    """Runs sql on a thread with a 256 KiB stack: the rows (or the error the
    test server's own engine may give for the nesting) and the texts sent."""
    outcome = {}

    def run():
        before = len(queries(server))
        cur = cn.cursor()
        try:
            cur.execute(sql)
            outcome["rows"] = cur.fetchall()
        except pyodbc.Error as e:
            outcome["error"] = e
        finally:
            cur.close()
        outcome["sent"] = queries(server)[before:]

    old = threading.stack_size(256 * 1024)
    try:
        worker = threading.Thread(target=run)
        worker.start()
    finally:
        threading.stack_size(old)
    worker.join(120)
    assert not worker.is_alive()
    return outcome


def test_long_join_chain_is_rewritten_on_a_small_thread_stack(cn, server):
    # 600 LEFT JOINs with TOP: written in a loop, so the rewrite (LIMIT for
    # TOP) is sent however long the chain; the test server's own engine may
    # refuse that many tables.
    joins = 600
    sql = "select top 1 t0.a from t t0" + "".join(
        " left join t t%d on t%d.a = t%d.a" % (i, i - 1, i) for i in range(1, joins + 1))
    outcome = run_on_small_stack(cn, server, sql)
    expected = ('SELECT "t0"."a" FROM ' + "(" * joins + '"t" AS "t0"' + "".join(
        ' LEFT OUTER JOIN "t" AS "t%d" ON "t%d"."a" = "t%d"."a" )' % (i, i - 1, i)
        for i in range(1, joins + 1)) + " LIMIT 1")
    assert outcome["sent"] == [expected]


def test_statements_the_generator_refuses_go_as_written(cn, server):
    sql = "insert into t values (4, 'four')"
    _, sent = run_and_log(cn, server, sql)
    assert sent == sql
    _, sent = run_and_log(cn, server, "delete from t where a = 4")
    assert sent == "delete from t where a = 4"


def test_long_or_chain_is_rewritten_on_a_small_thread_stack(cn, server):
    # A BI tool's long OR chain, run on a thread with a 256 KiB stack: the
    # driver sends the rewrite (LIMIT for TOP), however long the chain.
    terms = 3000
    sql = "select top 2 a from t where a = 0" + "".join(" or a = %d" % i for i in range(1, terms))
    outcome = run_on_small_stack(cn, server, sql)
    expected = ('SELECT "a" FROM "t" WHERE ' + "(" * (terms - 1) + '"a" = 0' +
                "".join(' OR "a" = %d)' % i for i in range(1, terms)) + " LIMIT 2")
    assert outcome["sent"] == [expected]
    if "rows" in outcome:
        assert sorted(r[0] for r in outcome["rows"]) == [1, 2]


def chain(first, link, last, terms):
    return first + "".join(link.replace("#", str(i)) for i in range(1, terms)) + last


TERMS = 10000


@pytest.mark.parametrize("sql,expected", [
    (chain("select top 3 a from t where a = 0", " or a = #", "", TERMS),
     'SELECT "a" FROM "t" WHERE ("a" = 0' + chain("", ' OR "a" = #', ") LIMIT 3", TERMS)),
    (chain("select a from t where a = 0", " and b = 'x#'", "", TERMS),
     'SELECT "a" FROM "t" WHERE ("a" = 0' + chain("", " AND \"b\" = 'x#'", ")", TERMS)),
    (chain("select a", " + #", " from t", TERMS),
     'SELECT ("a"' + chain("", " + #", ') FROM "t"', TERMS)),
    (chain("select top 3 t0.a from t t0", " left join t t# on t0.a = t#.a", "", TERMS),
     'SELECT "t0"."a" FROM ("t" AS "t0"' +
     chain("", ' LEFT OUTER JOIN "t" AS "t#" ON "t0"."a" = "t#"."a"', " ) LIMIT 3", TERMS)),
    (chain("select a from t", " union select a from t", " union select top 3 a from t", TERMS),
     '((SELECT "a" FROM "t")' + chain("", ' UNION (SELECT "a" FROM "t")', ' UNION (SELECT "a" FROM "t" LIMIT 3))',
                                      TERMS)),
], ids=["or", "and", "plus", "left join", "union"])
def test_chains_of_ten_thousand_terms_are_written_flat(cn, server, sql, expected):
    # Written with a parenthesis per term, each would nest deeper than a
    # parser reads: the chain goes flat, TOP as LIMIT. The server's own engine
    # may refuse the chain.
    before = len(queries(server))
    cur = cn.cursor()
    try:
        cur.execute(sql)
        cur.fetchall()
    except pyodbc.Error:
        pass
    finally:
        cur.close()
    assert queries(server)[before:] == [expected]


def test_drop_view_goes_as_written(cn, server):
    run_and_log(cn, server, "create view v2 as select b from t")
    _, sent = run_and_log(cn, server, "DROP   VIEW v2")
    assert sent == "DROP   VIEW v2"


@pytest.mark.skipif(not shutil.which("isql"), reason="isql not installed")
def test_isql_statement_is_rewritten(server):
    before = len(queries(server))
    p = subprocess.run(["isql", "-b", "zvgen", "u", "p"], input=b"select count(*) from vw\n",
                       capture_output=True, timeout=60)
    out = (p.stdout + p.stderr).decode("utf-8", errors="replace")
    assert p.returncode == 0, out
    assert "3" in out
    assert queries(server)[before:] == ['SELECT COUNT(* ) FROM "vw"']
