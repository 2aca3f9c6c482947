# The driver through the unixODBC Driver Manager with pyodbc, against
# test-server clusters.
import concurrent.futures
import contextlib
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pyodbc
import pytest

from conftest import DRIVER, INSTANCE, ROOT, WORK, cluster, conn_str


def connect(hosts, **extra):
    return pyodbc.connect(conn_str(hosts, **extra), autocommit=True, timeout=30)


def sqlstate(exc):
    return exc.args[0] if exc.args else ""


# --- connecting -------------------------------------------------------------

def test_connect_with_dsn_and_with_connection_string(main_cluster):
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "register-driver.sh"), "--lib", DRIVER,
                    "--dsn", "zv_e2e", "--server", main_cluster.hosts, "--database", INSTANCE],
                   check=True, stdout=subprocess.DEVNULL)
    with pyodbc.connect("DSN=zv_e2e;UID=demo;PWD=demo", autocommit=True) as cn:
        assert cn.execute("select count(*) from customers").fetchone()[0] == 4
    with connect(main_cluster.hosts) as cn:
        assert cn.execute("select name from customers where id = 2").fetchone()[0] == "Alan Turing"


def test_connect_strips_server_prefix_from_dbms_version(main_cluster):
    with connect(main_cluster.hosts) as cn:
        assert cn.getinfo(pyodbc.SQL_DBMS_NAME) == "Zelvar"
        assert cn.getinfo(pyodbc.SQL_DBMS_VER) == "3.4.2 - rev 1"
        assert cn.getinfo(pyodbc.SQL_DRIVER_VER) == "3.9.2.0"
        assert cn.getinfo(pyodbc.SQL_SPECIAL_CHARACTERS) == "0123456789"
        assert cn.getinfo(pyodbc.SQL_IDENTIFIER_CASE) == 2   # lower case
        assert cn.getinfo(pyodbc.SQL_SQL92_PREDICATES) & 0x200 == 0   # no LIKE


@pytest.mark.parametrize("extra, state, text", [
    ({"UID": None}, "28000", "Login ID name or Password are missing"),
    ({"PWD": ""}, "28000", "Login ID name or Password are missing"),
    ({"SERVER": "127.0.0.2:80"}, "28000", "Port number should be between 1024 and 65535"),
    ({"SERVER": "127.0.0.2:abc"}, "28000", "port value isn't number"),
    ({"SERVER": "127.0.0.2", "Port": ""}, "28000", "Port number"),
    ({"SERVER": "127.0.0.2"}, "28000",
     'Port number should be between 1024 and 65535: "127.0.0.2" (entry 1). The SERVER (or Host) value must name '
     'every server as host:port'),
    ({"SERVER": "127.0.0.2:9001;127.0.0.3:80"}, "28000",
     'Port number should be between 1024 and 65535: "127.0.0.3:80" (entry 2)'),
    ({"SERVER": "127.0.0.2:9001;;127.0.0.3:9001"}, "28000", "couldn't parse host list: entry 2 is empty"),
    ({"SERVER": "127.0.0.9:1999"}, "28000", "check that the servers named in SERVER (or Host) are running"),
    ({"SERVER": "127.0.0.9:1999"}, "28000", "Could not connect to server"),
    ({"PWD": "wrong"}, "28000", "Could not connect to server"),
])
def test_connect_errors(main_cluster, extra, state, text):
    with pytest.raises(pyodbc.Error) as err:
        connect(main_cluster.hosts, **extra)
    assert sqlstate(err.value) == state, err.value
    assert text in err.value.args[1], err.value


def test_connect_refused_login_fault():
    with cluster(1, common_options=["--fault", "refuse-login", "--fault-on", "connect"]) as c:
        with pytest.raises(pyodbc.Error) as err:
            connect(c.hosts)
        assert sqlstate(err.value) == "28000"
        assert "Login refused by server" in str(err.value)


# Read through unixODBC, which keeps 512 characters of a message: each
# server's own reason comes first and whole; the advice on servers that did not
# answer only when no server answered, and for three servers it fits too. The
# advice of a statement that no server took is not a connect's.
UNREACHABLE = "every server of the connection is marked unreachable or answered busy"
NO_ANSWER = "No server answered the connect handshake"


@pytest.mark.parametrize("count", [1, 3])
@pytest.mark.parametrize("failure, reason, advice", [
    ({"PWD": "wrong"}, "refused the login: Invalid user name or password", "check UID, PWD and DATABASE"),
    ({"DATABASE": "nosuch"}, "refused the login: Unknown instance: nosuch", "check UID, PWD and DATABASE"),
    ("unreachable", "not reachable: Connection refused", "accept connections on their ports."),
])
def test_connect_failures_name_each_servers_cause(count, failure, reason, advice):
    with cluster(count) as c:
        addresses = [s.address for s in c.servers]
        if failure == "unreachable":
            for s in c.servers:
                s.stop()
            failure = {}
        with pytest.raises(pyodbc.Error) as err:
            connect(c.hosts, **failure)
    text = str(err.value)
    assert sqlstate(err.value) == "28000", text
    assert len(addresses) == count
    # Servers with one reason share one entry.
    assert ", ".join(addresses) + ": " + reason in text, text
    assert advice in text, text
    assert (NO_ANSWER in text) == (reason.startswith("not reachable")), text
    assert UNREACHABLE not in text and "about every 20 seconds" not in text, text


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.2", 0))
        return s.getsockname()[1]


def driver_message(exc):
    return driver_message_of(exc.args)


def driver_message_of(args):
    # pyodbc shows "[SQLSTATE] message (native) (function)".
    text = args[1]
    assert text.startswith("[28000] ") and text.endswith(" (0) (SQLDriverConnect)"), text
    return text[len("[28000] "):-len(" (0) (SQLDriverConnect)")]


# Runs a connect in a child process whose name lookups stay on this machine:
# its own mount namespace, with a resolver file naming only 127.0.0.1 (where
# nothing answers, so a lookup fails at once) and hosts looked up in files and
# DNS only. Returns pyodbc's error arguments, or None when it connected.
CONNECT_CHILD = """
import json, sys, pyodbc
try:
    pyodbc.connect(sys.argv[1], autocommit=True, timeout=30).close()
    print(json.dumps(None))
except pyodbc.Error as e:
    print(json.dumps([str(a) for a in e.args]))
"""


def connect_error_with_local_names(text):
    if os.geteuid() != 0 or not shutil.which("unshare"):
        pytest.skip("needs root and unshare for a mount namespace of its own")
    resolv = os.path.join(WORK, "resolv.conf")
    with open(resolv, "w") as f:
        f.write("nameserver 127.0.0.1\noptions attempts:1 timeout:1\n")
    nsswitch = os.path.join(WORK, "nsswitch.conf")
    with open("/etc/nsswitch.conf") as f:
        lines = [line for line in f if not line.startswith("hosts:")]
    with open(nsswitch, "w") as f:
        f.writelines(lines + ["hosts: files dns\n"])
    # A name service cache would look names up outside the namespace: its
    # socket's folder is hidden by an empty one.
    empty = tempfile.mkdtemp(dir=WORK)
    script = ('mount --bind "$1" /etc/resolv.conf && mount --bind "$2" /etc/nsswitch.conf && '
              '{ [ ! -d /run/nscd ] || mount --bind "$3" /run/nscd; } && shift 3 && exec "$@"')
    out = subprocess.run(["unshare", "--mount", "sh", "-c", script, "sh", resolv, nsswitch, empty,
                          sys.executable, "-c", CONNECT_CHILD, text],
                         check=True, capture_output=True, text=True, timeout=240).stdout
    args = json.loads(out)
    assert args is not None, "connected"
    return args


def reasons_of(text, advice):
    """The failure list of a connect message: its entries as (reason, servers
    named, count of the others), and the servers folded into a closing
    "N more servers"."""
    lead = "Could not connect to server - "
    body = text[text.index(lead) + len(lead):]
    assert body.endswith(advice), text
    body = body[:-len(advice)].rstrip()
    body = body[:body.rindex(".")]   # the list ends with "." before the advice
    entries, folded = [], 0
    for entry in body.split("; "):
        more = re.fullmatch(r"(\d+) more servers?", entry)
        if more:
            folded += int(more.group(1))
            continue
        servers, reason = entry.split(": ", 1)
        named = servers.split(" and ")
        others = int(re.fullmatch(r"(\d+) more", named[1]).group(1)) if len(named) == 2 else 0
        entries.append((reason, named[0].split(", "), others))
    return entries, folded


# The most characters of a message that every client shows whole: unixODBC
# keeps 511, isql shows 499.
SHOWN_CHARS = 499


# A connect failure of a bigger cluster, read through unixODBC (which keeps 511
# characters, isql 499): servers that refused the login first, servers with one reason
# in one entry, the list cut so that the cause and the advice fit, every
# server's reason shown or counted in the closing "N more servers".
@pytest.mark.parametrize("case", ["4 down", "8 unreachable, 1 refused login", "empty list", "mixed reasons",
                                  "2 silent, 1 refused login", "64 unresolvable names", "16 mixed servers"])
def test_connect_failure_of_a_bigger_cluster_fits(case):
    silent_options = ["--fault", "hang", "--fault-on", "connect"]
    silent_reason = "no answer to the handshake: "
    with contextlib.ExitStack() as stack:
        port = free_port()
        unreachable = ["127.0.0.%d:%d" % (20 + i, port) for i in range(8)]
        names = ["nosuch%d.invalid:%d" % (i, port) for i in range(64)]
        extra, hosts, causes, reasons, local_names = {}, [], [], {}, False
        advice = "check UID, PWD and DATABASE (or Instance)."
        if case == "4 down":
            c = stack.enter_context(cluster(4))
            hosts = [s.address for s in c.servers]
            for s in c.servers:
                s.stop()
            causes = [", ".join(hosts) + ": not reachable: Connection refused"]
            advice = "accept connections on their ports."
        elif case == "8 unreachable, 1 refused login":
            c = stack.enter_context(cluster(1))
            hosts = unreachable + [c.servers[0].address]
            extra = {"PWD": "wrong"}
            causes = [c.servers[0].address + ": refused the login: Invalid user name or password",
                      ": not reachable: Connection refused"]
        elif case == "empty list":
            extra = {"SERVER": "{}"}
            causes = ["the host list names no server", "with a port from 1024 to 65535"]
            advice = "may take its port from the Port key."
        elif case == "mixed reasons":
            refusing = stack.enter_context(cluster(1, common_options=["--fault", "refuse-login",
                                                                      "--fault-on", "connect"]))
            wrong = stack.enter_context(cluster(2, addresses=["127.0.0.12", "127.0.0.13"]))
            hosts = unreachable[:3] + [s.address for s in wrong.servers] + [refusing.servers[0].address]
            extra = {"DATABASE": "nosuch"}
            causes = [", ".join(s.address for s in wrong.servers) + ": refused the login: Unknown instance: nosuch",
                      refusing.servers[0].address + ": refused the login: Login refused by server",
                      ", ".join(unreachable[:3]) + ": not reachable: Connection refused"]
        elif case == "2 silent, 1 refused login":
            silent = stack.enter_context(cluster(2, addresses=["127.0.0.14", "127.0.0.15"],
                                                 common_options=silent_options))
            refusing = stack.enter_context(cluster(1, addresses=["127.0.0.16"],
                                                   common_options=["--fault", "refuse-login", "--fault-on", "connect"]))
            hosts = [s.address for s in silent.servers] + [refusing.servers[0].address]
            causes = [refusing.servers[0].address + ": refused the login: Login refused by server",
                      ", ".join(s.address for s in silent.servers) + ": " + silent_reason]
        elif case == "64 unresolvable names":
            hosts, local_names = names, True
            reasons = {"not reachable: the name does not resolve": names}
            causes = [names[0] + ", "]
            advice = "accept connections on their ports."
        elif case == "16 mixed servers":
            # A long refusal: the last entry gives way to its count.
            refusal = "Login refused by server: " + ", ".join(["the account is locked"] * 5)
            refusing = stack.enter_context(cluster(1, addresses=["127.0.0.16"],
                                                   common_options=["--fault", "refuse-login", "--fault-on", "connect",
                                                                   "--refuse-message", refusal]))
            wrong = stack.enter_context(cluster(3, addresses=["127.0.0.12", "127.0.0.13", "127.0.0.17"]))
            silent = stack.enter_context(cluster(2, addresses=["127.0.0.14", "127.0.0.15"],
                                                 common_options=silent_options))
            hosts = (names[:5] + [s.address for s in silent.servers] + unreachable[:5] +
                     [s.address for s in wrong.servers] + [refusing.servers[0].address])
            extra, local_names = {"DATABASE": "nosuch"}, True
            reasons = {"refused the login: " + refusal: [refusing.servers[0].address],
                       "refused the login: Unknown instance: nosuch": [s.address for s in wrong.servers],
                       "not reachable: the name does not resolve": names[:5],
                       "not reachable: Connection refused": unreachable[:5],
                       silent_reason + "Receive timed out after 2000 ms": [s.address for s in silent.servers]}
            causes = [refusing.servers[0].address + ": refused the login: " + refusal]
        started = time.monotonic()
        if local_names:
            args = connect_error_with_local_names(conn_str(";".join(hosts), **extra))
        else:
            with pytest.raises(pyodbc.Error) as err:
                connect(";".join(hosts), **extra)
            args = err.value.args
        elapsed = time.monotonic() - started
    assert args[0] == "28000", args
    text = driver_message_of(args)
    shown = text if text.startswith("[unixODBC]") else "[unixODBC]" + text
    assert len(shown) <= SHOWN_CHARS, text
    assert text.startswith("[Zelvar][ZelvarODBC] ") or text.startswith("[unixODBC][Zelvar][ZelvarODBC] "), text
    positions = [text.find(cause) for cause in causes]
    assert -1 not in positions, (causes, text)
    if case != "empty list":
        assert positions == sorted(positions), text   # login refusals first
    assert text.endswith(advice), text
    assert (NO_ANSWER in text) == (case in ("4 down", "64 unresolvable names")), text
    assert UNREACHABLE not in text, text
    if case == "2 silent, 1 refused login":
        # A refused login is an answer: the silent servers cost their first
        # wait (2 s each, for each of pyodbc's wide and narrow calls) and are
        # not asked again with the full 30 s.
        assert elapsed < 10, (elapsed, text)
    if reasons:
        # Every server is named or counted under its reason, or among the
        # servers whose entries gave way to their count.
        entries, folded = reasons_of(text, advice)
        room = SHOWN_CHARS - len(shown)
        seen = set()
        for got, named, others in entries:
            reason = next(r for r in reasons if got.startswith(r))
            servers = reasons[reason]
            seen.add(reason)
            assert named == servers[:len(named)] and len(named) + others == len(servers), (reason, text)
            if others:
                # Named fewer only while one more would not fit: the room of
                # the entries that gave way went to the others (within the
                # 3 characters the frame of the list may leave).
                next_one = servers[len(named)]
                grows = len(", ") + len(next_one) + (len(str(others - 1)) - len(str(others)) if others > 1
                                                     else -len(" and 1 more"))
                assert grows > room - 3, (room, reason, text)
        assert len(seen) == len(entries), text
        assert sum(len(reasons[r]) for r in reasons if r not in seen) == folded, (seen, folded, text)
        # A reason gave way to the count only when its entry naming one
        # server would not fit in the room left.
        for reason in reasons:
            if reason not in seen:
                one = "; %s and %d more: %s" % (reasons[reason][0], len(reasons[reason]) - 1, reason)
                assert len(one) > room - 3 + len("; %d more servers" % folded), (reason, room, text)


# A cluster of silent servers (each accepts the handshake's connection and
# never answers): the servers are asked once and waited for together, so a
# connect call answers within one handshake time-out (30 s) with the advice
# on servers that did not answer, whatever their number; a login time-out
# before that ends it with HYT00 naming each server and its reason so far.
# pyodbc makes two calls (wide, then narrow) before it gives up.
PYODBC_CALLS = 2
SILENT_CONNECTS = {
    # case: (login time-out, state, bound of one call in seconds)
    "3 silent": (0, "28000", 35),
    "3 silent, login time-out": (8, "HYT00", 8 + 3),
}


def test_a_silent_cluster_answers_within_one_time_out():
    def attempt(case, addresses):
        timeout, state, bound = SILENT_CONNECTS[case]
        with cluster(3, addresses=addresses, common_options=["--fault", "hang", "--fault-on", "connect"]) as c:
            started = time.monotonic()
            with pytest.raises(pyodbc.Error) as err:
                pyodbc.connect(conn_str(c.hosts), autocommit=True, timeout=timeout)
            elapsed = time.monotonic() - started
            asked = [sum(1 for r in c.requests(i) if r.type == "CONNECT") for i in range(3)]
            return case, state, bound, err.value.args, elapsed, asked, [s.address for s in c.servers]

    with concurrent.futures.ThreadPoolExecutor(len(SILENT_CONNECTS)) as pool:
        results = list(pool.map(attempt, SILENT_CONNECTS, [["127.0.0.%d" % (30 + 3 * k + i) for i in range(3)]
                                                           for k in range(len(SILENT_CONNECTS))]))
    for case, state, bound, args, elapsed, asked, addresses in results:
        print(case, "%.1f s" % elapsed, args)
        assert args[0] == state, (case, args)
        text = args[1]
        assert elapsed < bound * PYODBC_CALLS, (case, elapsed)
        # Each server asked once a call, never again with a wait of its own.
        assert all(n <= PYODBC_CALLS for n in asked), (case, asked)
        assert ", ".join(addresses) + ": no answer to the handshake" in text, (case, text)
        if state == "HYT00":
            assert "Login timeout expired: Could not connect to server - " in text, text
            assert "before the connect was stopped" in text, text
        else:
            assert NO_ANSWER in text and text.endswith("accept connections on their ports. (0) (SQLDriverConnect)"), text


def test_second_catalog_in_one_process_is_refused(main_cluster):
    with connect(main_cluster.hosts):
        pass
    with cluster(1, instance=None) as other:
        with pytest.raises(pyodbc.Error) as err:
            connect(other.hosts, DATABASE="elsewhere")
        assert sqlstate(err.value) == "3D000"
        with connect(other.hosts) as cn:   # the same catalog is fine
            assert cn.execute("select 1").fetchone()[0] == 1


# --- fetching -----------------------------------------------------------------

EXPECTED_ROWS = [
    (9007199254740993, -42, 4464, 1.5, 2.25, "chr", "héllo wörld", datetime.datetime(2000, 1, 1, 12, 30, 0, 250000)),
    (None,) * 8,
    (-1, 2147483647, -7, -0.5, 1e300, "", "", datetime.datetime(1970, 1, 1, 0, 0, 1, 500000)),
]


@pytest.mark.parametrize("version", ["ZelvarServer 3.4.2 - rev 1", "ZelvarServer 3.3.0 - rev 1",
                                     "ZelvarServer 3.2.0 - rev 7"])
def test_every_wire_type_and_both_timestamp_encodings(version):
    with cluster(1, common_options=["--version", version]) as c, connect(c.hosts) as cn:
        cur = cn.execute("select b, i, s, r, d, c, v, t from alltypes order by rowid")
        assert [tuple(r) for r in cur.fetchall()] == EXPECTED_ROWS
        types = [d[1] for d in cur.description]
        assert types == [int, int, int, float, float, str, str, datetime.datetime]
        assert cur.description[6][3] == 4096 or cur.description[6][4] == 4096


def test_column_names_reach_the_application_whole(main_cluster):
    names = ["plain", "Ünïcödé ✓ русский", "中文 😀", "é" * 40]
    sql = "select " + ", ".join(f'id as "{n}"' for n in names) + " from customers where id = 1"
    with connect(main_cluster.hosts) as cn:
        for _ in range(2):
            cur = cn.execute(sql)
            assert [d[0] for d in cur.description] == names
            assert tuple(cur.fetchone()) == (1,) * len(names)


def test_unrecognised_server_version_fails_timestamp_cells():
    with cluster(1, common_options=["--version", "OtherServer 1.0"]) as c, connect(c.hosts) as cn:
        assert cn.execute("select i from alltypes order by rowid").fetchone()[0] == -42
        with pytest.raises(pyodbc.Error) as err:
            cn.execute("select t from alltypes order by rowid").fetchone()
        assert "cannot be decoded" in str(err.value)


def test_rows_of_many_frames_in_order():
    with cluster(1, common_options=["--rows-per-frame", "7"]) as c, connect(c.hosts) as cn:
        rows = cn.execute("select n, label from big order by n").fetchall()
        assert [r[0] for r in rows] == list(range(1, 5001))
        assert rows[4999][1] == "row 5000"


def test_prepared_statement_runs_again_after_its_rows_were_read(main_cluster):
    with connect(main_cluster.hosts) as cn:
        cur = cn.cursor()
        sql = "select id from customers where id <= 2 order by id"
        def sent():
            return sum(1 for i in range(3) for r in main_cluster.requests(i) if "<= 2" in r.text)
        before = sent()
        for _ in range(3):
            assert [r[0] for r in cur.execute(sql).fetchall()] == [1, 2]
        after = sent()
        assert after - before == 3


def test_drop_view_reaches_server_as_written(main_cluster):
    with connect(main_cluster.hosts) as cn:
        sql = 'drop   view if exists "no_view_50%"'
        cn.execute(sql)
        texts = [r.text for i in range(3) for r in main_cluster.requests(i)]
        assert sql in texts


# --- failures of a statement ------------------------------------------------------

@pytest.mark.parametrize("options, sql, state, text", [
    ([], "select * from no_such_table", "08S01", "no such table"),
    # Every name is sent quoted: an unknown one fails, never read as a string.
    ([], "select nosuch from customers", "08S01", "no such column: nosuch"),
    ([], "select x from odd", "40003", "does not support"),
    ([], "select y from odd", "40003", "does not support"),
    (["--fault", "busy-always"], "select 1", "08001",
     "every server of the connection is marked unreachable or answered busy"),
    (["--fault", "busy-always"], "select 1", "08001", "tries unreachable servers again about every 20 seconds"),
    # A server turning busy part-way stopped the statement: it may run again.
    (["--fault", "busy-mid", "--fault-frames", "2", "--rows-per-frame", "3"], "select n from big", "40001",
     "stopped the statement part-way through its results; run it again: Server busy: the query was stopped"),
    # A server's error part-way is the statement's general error, not the
    # Driver Manager's IM001.
    (["--fault", "failure-mid", "--fault-frames", "2", "--rows-per-frame", "3"], "select n from big", "HY000",
     "The server reported an error while sending the results: Query failed on the server"),
])
def test_statement_failures(options, sql, state, text):
    with cluster(1, common_options=options) as c, connect(c.hosts) as cn:
        with pytest.raises(pyodbc.Error) as err:
            cn.execute(sql).fetchall()
        assert sqlstate(err.value) == state, err.value
        assert text in str(err.value)
        assert "[Zelvar]" in str(err.value)


@pytest.mark.parametrize("fault, cause", [
    ("close-after", "reason: The remote peer closed socket"),
    ("reset", "reason: "),
    ("garbage", "Error - protobuf parse respond failure from server: 127.0.0.2"),
    ("short-frame", "reason: The remote peer closed socket"),
])
def test_reply_broken_in_the_middle_fails_the_fetch(fault, cause):
    opts = ["--fault", fault, "--fault-frames", "3", "--rows-per-frame", "10"]
    with cluster(1, common_options=opts) as c, connect(c.hosts) as cn:
        cur = cn.execute("select n from big order by n")
        with pytest.raises(pyodbc.Error) as err:
            cur.fetchall()
        assert "Receiving the reply from the server failed" in str(err.value)
        # The cause is kept, not the marker of the exception type nor an empty code.
        assert cause in str(err.value) and "ZELVAR" not in str(err.value), err.value
        assert "[]" not in str(err.value), err.value


# A frame that does not parse (an empty one neither) is a general error,
# with one text, whether it is the reply's first frames (at execute) or a
# later one (at fetch); the connection goes on.
@pytest.mark.parametrize("fault", ["garbage", "empty-frame"])
@pytest.mark.parametrize("frames, at", [(0, "execute"), (1, "fetch"), (3, "fetch")])
def test_a_frame_that_does_not_parse_is_HY000_at_execute_and_fetch(fault, frames, at):
    opts = ["--fault", fault, "--fault-frames", str(frames), "--rows-per-frame", "10", "--fault-count", "1"]
    with cluster(1, common_options=opts) as c, connect(c.hosts) as cn:
        failed = None
        try:
            failed = "execute"
            cur = cn.execute("select n from big order by n")
            failed = "fetch"
            cur.fetchall()
            failed = None
        except pyodbc.Error as e:
            err = e
        assert failed == at, failed
        assert sqlstate(err) == "HY000", err
        assert ("Receiving the reply from the server failed. Error - protobuf parse respond failure from server: "
                + c.servers[0].address.split(":")[0]) in str(err), err
        assert cn.execute("select count(*) from customers").fetchone()[0] == 4


# A link to the server that breaks during a reply (a frame stopped part-way
# for the 30 s bound, a reset, the end of the stream inside a frame) gives
# 08S01 at execute (the first frame), at fetch and in a catalog call alike,
# and the next statement on the connection runs. The phases of one fault
# run at once, each against its own server struck once.
LINK_FAULTS = {"stall": "stall-body", "reset": "reset", "end of stream": "short-frame"}
LINK_PHASES = {
    "execute": (["--fault-frames", "0"], lambda cn: cn.execute("select n from big order by n")),
    "fetch": (["--fault-frames", "3", "--rows-per-frame", "10"],
              lambda cn: cn.execute("select n from big order by n").fetchall()),
    "catalog": (["--fault-frames", "1"], lambda cn: cn.cursor().tables().fetchall()),
}


@pytest.mark.parametrize("fault", list(LINK_FAULTS))
def test_a_link_broken_during_a_reply_gives_08S01_and_the_connection_goes_on(fault):
    def phase(name):
        frames, call = LINK_PHASES[name]
        opts = ["--fault", LINK_FAULTS[fault], "--fault-count", "1"] + frames
        with cluster(1, common_options=opts) as c, connect(c.hosts) as cn:
            t0 = time.monotonic()
            try:
                call(cn)
                return name, "no error", "", 0.0, None
            except pyodbc.Error as e:
                took = time.monotonic() - t0
                after = cn.execute("select count(*) from customers").fetchone()[0]
                return name, sqlstate(e), str(e), took, after

    with concurrent.futures.ThreadPoolExecutor(len(LINK_PHASES)) as pool:
        results = list(pool.map(phase, LINK_PHASES))
    for name, state, text, took, after in results:
        print(fault, name, state, "%.1f s" % took, text)
        assert state == "08S01", (name, text)
        assert "Receiving the reply from the server failed" in text, (name, text)
        assert after == 4, name
        if fault == "stall":
            # Ended by the bound on a frame stopped part-way, not sooner.
            assert "No byte of a reply frame came for 30000 ms" in text, (name, text)
            assert took > 29, (name, took)


def test_busy_server_is_passed_over():
    with cluster(3, server_options=[["--fault", "busy"], [], ["--fault", "busy"]]) as c, connect(c.hosts) as cn:
        for _ in range(4):
            assert cn.execute("select count(*) from orders").fetchone()[0] == 5


# One server of three silent: at CONNECT it costs the connect about 2 s, not
# its 30 s handshake time-out, within a login time-out of 10 s; at QUERY the
# one statement it holds times out and the next ones go to the others.
def test_silent_server_at_connect_holds_the_connect_briefly():
    with cluster(3, server_options=[["--fault", "hang", "--fault-on", "connect"], [], []]) as c:
        t0 = time.monotonic()
        with pyodbc.connect(conn_str(c.hosts), autocommit=True, timeout=10) as cn:
            took = time.monotonic() - t0
            print("connect with a silent server: %.2f s" % took)
            assert took < 8, took
            for _ in range(4):
                assert cn.execute("select count(*) from orders").fetchone()[0] == 5


def test_silent_server_at_query_times_out_one_statement():
    with cluster(3, server_options=[["--fault", "stall"], [], []]) as c, connect(c.hosts) as cn:
        cn.timeout = 2
        failed = 0
        for _ in range(9):
            cur = cn.cursor()
            try:
                assert cur.execute("select count(*) from orders").fetchone()[0] == 5
            except pyodbc.Error as e:
                assert sqlstate(e) == "HYT00", e
                failed += 1
            cur.close()
        assert failed == 1
        assert sum(1 for r in c.requests(0) if r.type == "QUERY") == 1


def test_slow_server_dribble_and_delay():
    opts = ["--fault", "dribble", "--dribble-us", "0", "--fault", "delay", "--delay-ms", "20"]
    with cluster(1, common_options=opts) as c, connect(c.hosts) as cn:
        assert cn.execute("select count(*) from customers").fetchone()[0] == 4


# --- catalog ---------------------------------------------------------------------

def catalog_commands(c):
    return [r.text for i in range(len(c.servers)) for r in c.requests(i) if r.text.lower().startswith("show ")]


@pytest.mark.parametrize("version, call, expected", [
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.tables(table="orders", schema="main"), "show full tables main.orders"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.tables(table="orders"), "show full tables *.orders"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.tables(schema="main"), "show full tables  in main"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.tables(), "show full tables "),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.columns(table="ord%"), "show full columns *.ord%"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.columns(schema="main"), "show full columns in main"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.primaryKeys("orders", schema="main"), "show primary keys main.orders"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.primaryKeys("orders"), "show primary keys *.orders"),
    ("ZelvarServer 3.3.0 - rev 1", lambda cur: cur.tables(table="orders", schema="main"), "show full tables "),
    ("ZelvarServer 3.2.0 - rev 7", lambda cur: cur.columns(table="orders"), "show full columns "),
    ("ZelvarServer 3.2.0 - rev 7", lambda cur: cur.primaryKeys("orders"), "show primary keys "),
])
def test_catalog_commands_by_release(version, call, expected):
    with cluster(1, common_options=["--version", version]) as c, connect(c.hosts) as cn:
        call(cn.cursor()).fetchall()
        assert catalog_commands(c) == [expected]


CATALOG_SQL = os.path.join(WORK, "catalog.sql")
NBSP = "my\u00a0table"
with open(CATALOG_SQL, "w", encoding="utf-8") as f:
    f.write("""
CREATE TABLE order_items (order_id BIGINT, line INTEGER, PRIMARY KEY (order_id, line));
CREATE TABLE a_b (id INTEGER PRIMARY KEY, v VARCHAR(10));
CREATE TABLE axb (id INTEGER PRIMARY KEY);
CREATE TABLE "my table" (k INTEGER PRIMARY KEY, "my col" VARCHAR(5));
CREATE TABLE "%s" (n INTEGER PRIMARY KEY);
CREATE TABLE "o'neil" (id INTEGER PRIMARY KEY);
CREATE TABLE "x;y" (id INTEGER PRIMARY KEY);
CREATE TABLE "s.t" (id INTEGER PRIMARY KEY);
CREATE TABLE "*" (id INTEGER PRIMARY KEY);
""" % NBSP)

RELEASES = {"3.4": "ZelvarServer 3.4.2 - rev 1", "3.3": "ZelvarServer 3.3.0 - rev 1"}


@pytest.fixture(scope="module", params=sorted(RELEASES))
def catalog_cluster(request):
    opts = ["--init-sql", CATALOG_SQL, "--version", RELEASES[request.param]]
    with cluster(1, common_options=opts) as c, connect(c.hosts) as cn:
        c.release = request.param
        c.cn = cn
        yield c


def tables(cur, **kw):
    return sorted(r.table_name for r in cur.tables(**kw))


def columns(cur, **kw):
    return sorted((r.table_name, r.column_name) for r in cur.columns(**kw))


def keys(cur, table, **kw):
    return [(r.table_name, r.column_name, r.key_seq) for r in cur.primaryKeys(table, **kw)]


# (call, metadata id, rows, command sent to a 3.4 server); a 3.3 server always
# gets the bare prefix, and the kit's filter gives both the same rows.
CATALOG_CASES = [
    (lambda c: tables(c, table="orders"), False, ["orders"], "show full tables *.orders"),
    (lambda c: tables(c, table="ord%"), False, ["order_items", "orders"], "show full tables *.ord%"),
    (lambda c: tables(c, table="a\\_b"), False, ["a_b"], "show full tables "),
    (lambda c: tables(c, table="a_b"), False, ["a_b", "axb"], "show full tables *.a_b"),
    (lambda c: tables(c, table="my table"), False, ["my table"], "show full tables "),
    (lambda c: tables(c, table="my_table"), False, ["my table", NBSP], "show full tables *.my_table"),
    (lambda c: tables(c, table=NBSP), False, [NBSP], "show full tables "),
    (lambda c: tables(c, table="o'neil"), False, ["o'neil"], "show full tables "),
    (lambda c: tables(c, table="x;y"), False, ["x;y"], "show full tables "),
    (lambda c: tables(c, table="s.t"), False, ["s.t"], "show full tables "),
    (lambda c: tables(c, table="*"), False, ["*"], "show full tables "),
    (lambda c: tables(c, schema="main", table="my table"), False, ["my table"], "show full tables  in main"),
    (lambda c: tables(c, schema="no schema", table="orders"), False, [], "show full tables "),
    (lambda c: tables(c, schema="ma\\%", table="orders"), False, [], "show full tables "),
    (lambda c: columns(c, table="my table"), False, [("my table", "k"), ("my table", "my col")],
     "show full columns "),
    (lambda c: columns(c, schema="main", table="a\\_b", column="v"), False, [("a_b", "v")],
     "show full columns in main"),
    (lambda c: columns(c, table="o'neil"), False, [("o'neil", "id")], "show full columns "),
    (lambda c: keys(c, "x;y"), False, [("x;y", "id", 1)], "show primary keys "),
    (lambda c: keys(c, "s.t", schema="main"), False, [("s.t", "id", 1)], "show primary keys main.*"),
    (lambda c: keys(c, "a_b"), False, [("a_b", "id", 1)], "show primary keys *.a_b"),
    (lambda c: keys(c, "order_items", schema="main"), False,
     [("order_items", "order_id", 1), ("order_items", "line", 2)], "show primary keys main.order_items"),
    (lambda c: tables(c, catalog="shop", schema="MAIN", table="ORDERS"), True, ["orders"],
     "show full tables MAIN.ORDERS"),
    (lambda c: tables(c, catalog="shop", schema="main", table="a_b"), True, ["a_b"], "show full tables main.a_b"),
    (lambda c: tables(c, catalog="shop", schema="main", table='"my table"'), True, ["my table"],
     "show full tables  in main"),
    (lambda c: tables(c, catalog="shop", schema="main", table='"ORDERS"'), True, [], "show full tables  in main"),
    (lambda c: tables(c, catalog="shop", schema="main", table="orders  "), True, ["orders"],
     "show full tables  in main"),
    (lambda c: columns(c, catalog="shop", schema="main", table="my table", column="my col"), True,
     [("my table", "my col")], "show full columns in main"),
]


@pytest.mark.parametrize("case", range(len(CATALOG_CASES)))
def test_catalog_arguments_give_their_rows_and_only_plain_names_reach_the_command(catalog_cluster, case):
    call, metadata_id, rows, command = CATALOG_CASES[case]
    before = len(catalog_commands(catalog_cluster))
    cn = catalog_cluster.cn
    cn.set_attr(10014, int(metadata_id))   # SQL_ATTR_METADATA_ID, taken by new statements
    assert call(cn.cursor()) == rows
    sent = catalog_commands(catalog_cluster)[before:]
    bare = next(p for p in ("show full tables ", "show full columns ", "show primary keys ") if command.startswith(p))
    assert sent == [command if catalog_cluster.release == "3.4" else bare]


def test_isql_help_with_a_quoted_name_is_answered(catalog_cluster):
    # isql splits 'help "my table"' at the blank into a catalog '"my' and a
    # schema 'table"': no such rows, and no quote in the command.
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "register-driver.sh"), "--lib", DRIVER,
                    "--dsn", "zv_help", "--server", catalog_cluster.hosts, "--database", INSTANCE],
                   check=True, stdout=subprocess.DEVNULL)
    before = len(catalog_commands(catalog_cluster))
    r = subprocess.run(["isql", "zv_help", "demo", "demo", "-b", "-v"], input='help "my table"\nhelp o_neil\n',
                       capture_output=True, text=True, timeout=120)
    assert r.returncode == 0 and "ERROR" not in r.stdout + r.stderr, r.stdout + r.stderr
    assert "| id" in r.stdout
    expected = ["show full tables ", "show full columns *.o_neil"]
    if catalog_cluster.release == "3.3":
        expected[1] = "show full columns "
    assert catalog_commands(catalog_cluster)[before:] == expected


@pytest.mark.parametrize("command, reply, call, state, text", [
    ("show primary keys", "SELECT * FROM pk_wide", lambda c: keys(c, "t"), "22003", "70000"),
    ("show primary keys", "SELECT * FROM pk_text", lambda c: keys(c, "t"), "22018", "first"),
    ("show full columns", "SELECT * FROM col_wide", lambda c: columns(c, table="t"), "22003", "5000000000"),
    ("show full columns", "SELECT * FROM col_type", lambda c: columns(c, table="t"), "22003", "70000"),
])
def test_catalog_cell_out_of_its_range_fails_the_fetch(command, reply, call, state, text):
    script = os.path.join(WORK, "catalog_replies.sql")
    with open(script, "w") as f:
        f.write("""
CREATE TABLE pk_wide (TABLE_CAT VARCHAR, TABLE_SCHEM VARCHAR, TABLE_NAME VARCHAR, COLUMN_NAME VARCHAR,
                      KEY_SEQ INTEGER, PK_NAME VARCHAR);
INSERT INTO pk_wide VALUES ('shop', 'main', 't', 'a', 1, 'PK_t'), ('shop', 'main', 't', 'b', 70000, 'PK_t');
CREATE TABLE pk_text (TABLE_CAT VARCHAR, TABLE_SCHEM VARCHAR, TABLE_NAME VARCHAR, COLUMN_NAME VARCHAR,
                      KEY_SEQ VARCHAR, PK_NAME VARCHAR);
INSERT INTO pk_text VALUES ('shop', 'main', 't', 'a', '1', 'PK_t'), ('shop', 'main', 't', 'b', 'first', 'PK_t');
CREATE TABLE col_wide (c0 VARCHAR, c1 VARCHAR, c2 VARCHAR, c3 VARCHAR, c4 SMALLINT, c5 VARCHAR, c6 BIGINT,
                       c7 INTEGER, c8 SMALLINT, c9 SMALLINT, c10 SMALLINT, c11 VARCHAR, c12 VARCHAR, c13 SMALLINT,
                       c14 SMALLINT, c15 INTEGER, c16 INTEGER, c17 VARCHAR);
INSERT INTO col_wide VALUES ('shop', 'main', 't', 'a', 4, 'INTEGER', 10, 4, 0, 10, 1, '', NULL, 4, NULL, NULL, 1, 'YES'),
                            ('shop', 'main', 't', 'b', 4, 'INTEGER', 5000000000, 4, 0, 10, 1, '', NULL, 4, NULL, NULL,
                             2, 'YES');
CREATE TABLE col_type (c0 VARCHAR, c1 VARCHAR, c2 VARCHAR, c3 VARCHAR, c4 INTEGER, c5 VARCHAR, c6 BIGINT,
                       c7 INTEGER, c8 SMALLINT, c9 SMALLINT, c10 SMALLINT, c11 VARCHAR, c12 VARCHAR, c13 SMALLINT,
                       c14 SMALLINT, c15 INTEGER, c16 INTEGER, c17 VARCHAR);
INSERT INTO col_type VALUES ('shop', 'main', 't', 'a', 4, 'INTEGER', 10, 4, 0, 10, 1, '', NULL, 4, NULL, NULL, 1, 'YES'),
                            ('shop', 'main', 't', 'b', 70000, 'INTEGER', 10, 4, 0, 10, 1, '', NULL, 4, NULL, NULL, 2,
                             'YES');
""")
    opts = ["--init-sql", script, "--catalog-sql", command + "=" + reply]
    with cluster(1, common_options=opts) as c, connect(c.hosts) as cn:
        with pytest.raises(pyodbc.Error) as err:
            call(cn.cursor())
        assert sqlstate(err.value) == state, err.value
        assert text in str(err.value)


def test_catalog_rows(main_cluster):
    with connect(main_cluster.hosts) as cn:
        cur = cn.cursor()
        tables = {(r.table_cat, r.table_schem, r.table_name, r.table_type) for r in cur.tables(table="%")}
        assert ("shop", "main", "orders", "TABLE") in tables
        assert ("shop", "main", "customer_totals", "VIEW") in tables
        cols = {r.column_name: r for r in cur.columns(table="orders")}
        assert cols["order_id"].data_type == -5 and cols["order_id"].num_prec_radix == 10
        assert cols["amount"].data_type == 8 and cols["amount"].num_prec_radix == 10
        assert cols["placed"].num_prec_radix is None and cols["placed"].column_def is None
        assert cols["quantity"].ordinal_position == 4
        assert cols["customer_id"].nullable == 0 and cols["amount"].nullable == 1
        pks = [(r.table_name, r.column_name, r.key_seq) for r in cur.primaryKeys("customers")]
        assert pks == [("customers", "id", 1)]
        assert [r.table_type for r in cur.tables(tableType="%", catalog="", schema="", table="")] == \
            ["TABLE", "SYSTEM TABLE", "VIEW"]


def test_type_info():
    with cluster(1) as c, connect(c.hosts) as cn:
        rows = cn.cursor().getTypeInfo().fetchall()
        assert [r.type_name for r in rows] == ["INTEGER", "BIGINT", "FLOAT", "DOUBLE", "STRING", "VARCHAR",
                                               "TYPE_TIMESTAMP", "TIMESTAMP", "TIMESTAMP32"]
        assert [r.data_type for r in rows][-3:] == [93, 93, 93]
        assert [r.user_data_type for r in rows] == [0, 0, 0, 0, 0, 1, 0, 1, 2]
        assert [r.num_prec_radix for r in rows] == [2, 2, 2, 2, None, None, None, None, None]
        assert catalog_commands(c) == []
