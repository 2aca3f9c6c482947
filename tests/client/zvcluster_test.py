"""The test server driven through testserver/zvcluster.py (stdlib only)."""

import os
import socket
import struct
import sys
import unittest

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


def exchange(address, body):
    host, port = address.rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=10) as s:
        s.sendall(struct.pack(">III", len(body), 2, 0) + body)
        frames = []
        while True:
            header = b""
            while len(header) < 12:
                chunk = s.recv(12 - len(header))
                if not chunk:
                    return frames
                header += chunk
            length, flags, _ = struct.unpack(">III", header)
            data = b""
            while len(data) < length:
                chunk = s.recv(length - len(data))
                if not chunk:
                    raise EOFError("short frame")
                data += chunk
            frames.append((flags, data))
            if flags & 2:
                return frames


class ClusterTest(unittest.TestCase):
    def test_cluster_serves_logs_and_stops(self):
        with zvcluster.Cluster(2, server_options=[[], ["--fault", "busy"]],
                               common_options=["--exec", "create table t(x int); insert into t values (1),(2),(3)",
                                               "--rows-per-frame", "2"]) as c:
            self.assertEqual([s.host for s in c.servers], ["127.0.0.2", "127.0.0.3"])
            self.assertEqual(c.hosts, ";".join(s.address for s in c.servers))
            frames = exchange(c.servers[0].address, query_request("select x from t", force=False))
            self.assertEqual([f[0] for f in frames], [0, 0, 2])   # metadata, 2 rows, last 1 row
            busy = exchange(c.servers[1].address, query_request("select x from t", force=False))
            self.assertEqual(len(busy), 1)
            self.assertIn(b"\x18\x02", busy[0][1])                  # status SERVER_BUSY
            forced = exchange(c.servers[1].address, query_request("select x from t", force=True))
            self.assertEqual(len(forced), 3)
            log = c.requests(1)
            self.assertEqual([(r.type, r.mode, r.text) for r in log],
                             [("QUERY", "NonForce", "select x from t"), ("QUERY", "Force", "select x from t")])
            self.assertEqual(log[0].session, "s1")
            old = c.servers[0]
            c.restart(0)
            self.assertFalse(old.running())
            self.assertEqual(c.servers[0].port, old.port)
            self.assertEqual(len(exchange(c.servers[0].address, query_request("select 1", True))), 2)
            processes = [s.process for s in c.servers]
        for p in processes:
            self.assertIsNotNone(p.poll())

    def test_non_loopback_address_is_refused(self):
        with self.assertRaises(ValueError):
            zvcluster.Cluster(addresses=["10.0.0.1"])


if __name__ == "__main__":
    unittest.main()
