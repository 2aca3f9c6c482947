"""The test server driven through testserver/zvcluster.py."""

import os
import socket
import struct
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testserver"))
import zvcluster  # noqa: E402


def varint(v):
    out = b""
    while True:
        b, v = v & 0x7F, v >> 7
        if v:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


def field(number, payload):
    return varint(number << 3 | 2) + varint(len(payload)) + payload


def query_request(sql, force):
    query = b"\x08\x00" + field(2, sql.encode()) + field(4, b"\x08" + bytes([1 if force else 0]))
    return b"\x08\x00" + field(2, query) + field(3, b"s1") + field(6, b"")


def send_request(address, body):
    host, port = address.rsplit(":", 1)
    s = socket.create_connection((host, int(port)), timeout=10)
    s.sendall(struct.pack(">III", len(body), 2, 0) + body)
    return s


def read_frame(s):
    """(flags, body) of the next frame, None at the end of the stream."""
    header = b""
    while len(header) < 12:
        chunk = s.recv(12 - len(header))
        if not chunk:
            return None
        header += chunk
    length, flags, _ = struct.unpack(">III", header)
    data = b""
    while len(data) < length:
        chunk = s.recv(length - len(data))
        if not chunk:
            raise EOFError("short frame")
        data += chunk
    return flags, data


def exchange(address, body):
    with send_request(address, body) as s:
        frames = []
        while True:
            frame = read_frame(s)
            if frame is None:
                return frames
            frames.append(frame)
            if frame[0] & 2:
                return frames


def test_cluster_serves_logs_and_stops():
    with zvcluster.Cluster(2, server_options=[[], ["--fault", "busy"]],
                           common_options=["--exec", "create table t(x int); insert into t values (1),(2),(3)",
                                           "--rows-per-frame", "2"]) as c:
        assert [s.host for s in c.servers] == ["127.0.0.2", "127.0.0.3"]
        assert c.hosts == ";".join(s.address for s in c.servers)
        frames = exchange(c.servers[0].address, query_request("select x from t", force=False))
        assert [f[0] for f in frames] == [0, 0, 2]   # metadata, 2 rows, last 1 row
        busy = exchange(c.servers[1].address, query_request("select x from t", force=False))
        assert len(busy) == 1
        assert b"\x18\x02" in busy[0][1]                  # status SERVER_BUSY
        forced = exchange(c.servers[1].address, query_request("select x from t", force=True))
        assert len(forced) == 3
        log = c.requests(1)
        assert [(r.type, r.mode, r.text) for r in log] == \
            [("QUERY", "NonForce", "select x from t"), ("QUERY", "Force", "select x from t")]
        assert log[0].session == "s1"
        old = c.servers[0]
        c.restart(0)
        assert not old.running()
        assert c.servers[0].port == old.port
        assert len(exchange(c.servers[0].address, query_request("select 1", True))) == 2
        processes = [s.process for s in c.servers]
    for p in processes:
        assert p.poll() is not None


def test_reply_streams_while_the_query_runs():
    endless = "with recursive c(x) as (select 1 union all select x + 1 from c) select x from c"
    with zvcluster.Cluster(1, common_options=["--rows-per-frame", "100"]) as c:
        address = c.servers[0].address
        with send_request(address, query_request(endless, force=True)) as s:
            # An endless result: frames arrive while the query runs.
            frames = [read_frame(s) for _ in range(3)]
            assert [(f[0], f[1][1]) for f in frames] == [(0, 5), (0, 1), (0, 1)]
            # Not read on for now: the database still answers other connections.
            assert len(exchange(address, query_request("select 1", True))) == 2
        # The client went away: the query stops and the server goes on.
        assert len(exchange(address, query_request("select 1", True))) == 2


@pytest.mark.parametrize("options, rows_per_frame", [
    ([], [16, 16, 8]),                                         # 1 MiB by default, not one frame of 2.6 MB
    (["--frame-bytes", "300000"], [5] * 8),                    # ends at the row that reaches the cap
    (["--frame-bytes", "1"], [1] * 40),                        # a row alone over the cap: a frame each
    (["--frame-bytes", "100000000", "--rows-per-frame", "16"], [16, 16, 8]),
])
def test_long_cells_cap_frames_by_bytes(options, rows_per_frame):
    seed = "create table c(x int); " + "".join(f"insert into c values ({i});" for i in range(40))
    long_text = "select substr(replace(hex(zeroblob(32768)), '0', 'x'), 1, 65536) || x from c"
    with zvcluster.Cluster(1, common_options=["--exec", seed] + options) as c:
        frames = exchange(c.servers[0].address, query_request(long_text, force=True))
        assert frames[-1][0] & 2
        # Each row holds 64 KB and a few bytes of text: a frame's size tells its rows.
        assert [len(body) // 65536 for _, body in frames[1:]] == rows_per_frame


@pytest.fixture(scope="module")
def failing_rows():
    seed = ("create table v(t timestamp); insert into v values ('2000-01-01'), ('2000-01-02'), ('2000-01-03'),"
            " ('2000-01-04'), ('bad'), ('2000-01-06')")
    with zvcluster.Cluster(1, common_options=["--rows-per-frame", "2", "--exec", seed]) as c:
        yield c


META, ROWS, STATUS = 5, 1, 0


@pytest.mark.parametrize("sql, expected", [
    # (statement, [(flags, response type), ...])
    ("select t from v limit 4", [(0, META), (0, ROWS), (2, ROWS)]),
    ("select t from v limit 0", [(0, META), (2, ROWS)]),
    ("select t from v", [(0, META), (0, ROWS), (0, ROWS), (2, STATUS)]),   # fails in the third row set
    ("select t from v where t > '2000-01-04'", [(2, STATUS)]),             # fails in the first row set
    ("select 1; select t from v limit 2", [(0, META), (2, ROWS)]),
    ("select t from v limit 2; select 1 -- done\n;", [(0, META), (2, ROWS)]),
    ("select t from v; select 1", [(2, STATUS)]),
    ("select 1; select nosuchcolumn from v", [(2, STATUS)]),
    ("  ", [(0, META), (2, ROWS)]),
])
def test_reply_frames_and_failures(failing_rows, sql, expected):
    frames = exchange(failing_rows.servers[0].address, query_request(sql, True))
    assert [(f[0], f[1][1]) for f in frames] == expected


def test_non_loopback_address_is_refused():
    with pytest.raises(ValueError):
        zvcluster.Cluster(addresses=["10.0.0.1"])


SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testserver", "zvcluster.py")


@pytest.mark.parametrize("args, status, stream", [
    (["--help"], 0, "stdout"),
    (["-h"], 0, "stdout"),
    (["three"], 2, "stderr"),
])
def test_command_line_prints_its_usage(args, status, stream):
    done = subprocess.run([sys.executable, SCRIPT] + args, capture_output=True, text=True, timeout=60,
                          stdin=subprocess.DEVNULL)
    assert done.returncode == status, done
    assert getattr(done, stream).count("usage: python3 testserver/zvcluster.py [N]") == 1, done
    assert "Traceback" not in done.stderr, done
