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


@pytest.mark.skipif(not CLIENT, reason="C client not built")
def test_eight_threads_connect_at_once(main_cluster):
    # The first connects of a process, all at once: each thread on its own
    # environment and connection reads one count (under ThreadSanitizer
    # any report fails the client).
    out = run_client("threads", conn_str(main_cluster.hosts), "8")
    assert "CONNECT threads=8 succeeded=8 count=4" in out, out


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


LATIN1 = "en_US.ISO-8859-1"
UTF8_TEXT, LATIN1_TEXT = b"select 'caf\xc3\xa9' as w", b"select 'caf\xe9' as w"


def not_utf8(argument, place=True):
    where = b" (byte 0xE9 at offset 11)" if place else b";"
    return b"The argument " + argument + b" is not valid UTF-8" + where


def wide(text):
    return b"w:" + text.encode("utf-16-le", "surrogatepass").hex().encode()


LONE_SURROGATE_TEXT = wide("select 'caf\ud800' as w")
BAD_BYTE_CELL = b"select cast(x'61ff62' as text) as w, cast(x'61ff62' as text) as v"


# The narrow functions take and give UTF-8 whatever the locale: UTF-8 text reaches the server as
# it is, other text is refused with 22018 naming the argument and never sent; what comes back
# (SQL_C_CHAR data, a column name, a server message) is UTF-8 in every locale, a cell that is not
# with U+FFFD as SQL_C_WCHAR gives it. The wide functions take UTF-16 beside them, and refuse a
# surrogate without its other half the same way.
@pytest.mark.skipif(not CLIENT, reason="C client not built")
@pytest.mark.parametrize("locale", ["C.UTF-8", LATIN1])
@pytest.mark.parametrize("text, outcome", [(UTF8_TEXT, "sent"), (LATIN1_TEXT, "not_utf8"),
                                           (LONE_SURROGATE_TEXT, "not_utf16"), (BAD_BYTE_CELL, "mended")],
                         ids=["utf8_text", "latin1_text", "wide_lone_surrogate", "cell_61_ff_62"])
def test_narrow_text_is_utf8_whatever_the_locale(latin1_locale, locale, text, outcome):
    words = "CREATE TABLE words (w VARCHAR(8)); INSERT INTO words VALUES ('café')"
    with cluster(1, common_options=["--exec", words]) as c:
        good = conn_str(c.hosts).encode()
        bad = conn_str(c.hosts, PWD=None).encode() + b";PWD=s\xe9cret"
        env = dict(os.environ, LOCPATH=latin1_locale, LC_ALL=locale)
        r = subprocess.run([CLIENT.encode(), b"narrow", good, text, bad], capture_output=True, env=env, timeout=120)
        out = r.stdout.decode("ascii", "replace")
        assert r.returncode == 0, out + r.stderr.decode("utf-8", "replace")
        lines = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
        texts = [bytes.fromhex(line.split(" ", 1)[1]) for line in out.splitlines() if line.startswith("text ")]
        queries = [q.text for q in c.all_requests() if q.type == "QUERY"]
        if outcome == "sent":
            assert lines["exec"] == "rc 0 state 00000", out
            assert bytes.fromhex(lines["sent"]) == b"caf\xc3\xa9"
            assert any("'café'" in q for q in queries), queries
        elif outcome == "mended":
            assert lines["exec"] == "rc 0 state 00000", out
            assert bytes.fromhex(lines["sent"]) == b"a\xef\xbf\xbdb", out
            assert bytes.fromhex(lines["sentw"]) == "a\ufffdb".encode("utf-16-le"), out
        else:
            assert lines["exec"] == "rc -1 state 22018", out
            if outcome == "not_utf8":
                assert not_utf8(b"StatementText") in texts[0], texts[0]
            else:
                assert (b"The argument StatementText is not valid UTF-16: it holds a surrogate without its other "
                        b"half (0xD800 at offset 11)") in texts[0], texts[0]
            assert not any("caf\ufffd" in q or "'caf'" in q for q in queries), queries
        assert bytes.fromhex(lines["char"]) == b"caf\xc3\xa9"
        assert bytes.fromhex(lines["wchar"]) == "café".encode("utf-16-le")
        assert bytes.fromhex(lines["name"]) == b"caf\xc3\xa9"
        assert lines["missing"].startswith("rc -1 "), out
        assert b"tabl\xc3\xa9" in texts[1], texts
        assert any("wide café" in q for q in queries), queries
        # A catalog name and a connection string's value: named by the argument or the keyword.
        assert lines["tables"] == "rc -1 state 22018", out
        assert not_utf8(b"TableName", place=True).replace(b"offset 11", b"offset 3") in texts[2], texts
        assert lines["connect"] == "rc -1 state 22018", out
        refused = texts[3]
        assert b"The value of the connection string keyword PWD is not valid UTF-8;" in refused, refused
        assert b"s\xe9cret" not in refused and b"offset" not in refused, refused


# Characters of two, three and four UTF-8 bytes (the last a surrogate pair in UTF-16) reach the
# server byte for byte through SQLExecDirect (UTF-8) and SQLExecDirectW (UTF-16) on each road:
# rewritten, sent as written (no SQL-92 the driver reads) and DROP VIEW.
WIDE_CHARS = "\u00e9\u20ac\U0001F600"


@pytest.mark.skipif(not CLIENT, reason="C client not built")
@pytest.mark.parametrize("call", ["SQLExecDirect", "SQLExecDirectW"])
@pytest.mark.parametrize("sql, sent, cell", [
    ("select 'x%s' as \"c%s\" from words -- %s" % ((WIDE_CHARS,) * 3),
     "SELECT 'x%s' AS \"c%s\" FROM \"words\"" % ((WIDE_CHARS,) * 2), "x" + WIDE_CHARS),
    ("values ('y%s')" % WIDE_CHARS, None, "y" + WIDE_CHARS),
    ('drop view if exists "v%s"' % WIDE_CHARS, None, None),
], ids=["rewritten", "as_written", "drop_view"])
def test_non_ascii_statement_reaches_the_server_byte_for_byte(call, sql, sent, cell):
    words = "CREATE TABLE words (w VARCHAR(8)); INSERT INTO words VALUES ('café')"
    with cluster(1, common_options=["--exec", words]) as c:
        text = sql.encode() if call == "SQLExecDirect" else wide(sql)
        bad = conn_str(c.hosts, PWD=None).encode() + b";PWD=s\xe9cret"
        r = subprocess.run([CLIENT.encode(), b"narrow", conn_str(c.hosts).encode(), text, bad], capture_output=True,
                           env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=120)
        out = r.stdout.decode("ascii", "replace")
        assert r.returncode == 0, out + r.stderr.decode("utf-8", "replace")
        lines = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
        assert lines["exec"] == "rc 0 state 00000", out
        if cell is not None:
            assert bytes.fromhex(lines["sent"]) == cell.encode(), out
        # The log holds the text as the server got it, read as UTF-8 (a wrong byte reads as U+FFFD).
        queries = [q.text for q in c.all_requests() if q.type == "QUERY"]
        assert queries[0] == (sent or sql), queries


# isql, a real client, under a Latin-1 locale: UTF-8 text reaches the server as it is, Latin-1 text
# is refused (22018, which isql, an ODBC 2 application, reads as 22005), never sent altered.
@pytest.mark.parametrize("text, expect", [(UTF8_TEXT, b"caf\xc3\xa9"), (LATIN1_TEXT, b"[22005]")],
                         ids=["utf8_text", "latin1_text"])
def test_isql_narrow_text_is_utf8_under_a_latin1_locale(main_cluster, latin1_locale, text, expect):
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "register-driver.sh"), "--lib", DRIVER,
                    "--dsn", "zv_isql", "--server", main_cluster.hosts, "--database", INSTANCE],
                   check=True, stdout=subprocess.DEVNULL)
    env = dict(os.environ, LOCPATH=latin1_locale, LC_ALL=LATIN1)
    r = subprocess.run(["isql", "zv_isql", "demo", "demo", "-b", "-v", "-l" + LATIN1], input=text + b"\n",
                       capture_output=True, env=env, timeout=120)
    out = r.stdout + r.stderr
    assert expect in out, out
    if text == LATIN1_TEXT:
        assert not_utf8(b"StatementText") in out, out
        assert b"caf\xc3\x83\xc2\xa9" not in out and b"caf\xef\xbf\xbd" not in out, out
