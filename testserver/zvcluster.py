"""Start and stop a cluster of Zelvar test servers on loopback addresses.

Standard library only; runs under /usr/bin/python3.

    from zvcluster import Cluster
    with Cluster(3, init_sql="seed.sql") as c:          # 127.0.0.2 .. 127.0.0.4
        print(c.hosts)                                     # "127.0.0.2:40001;127.0.0.3:..."
        ...
        print(c.requests(0))                               # what server 0 received

Per-server options: `server_options` is a list (one entry per server) of
lists of extra command-line arguments, e.g. [[], ["--fault", "busy"], []].
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

_HERE = os.path.dirname(os.path.abspath(__file__))


def find_server_binary():
    """The zelvar_testserver executable: $ZELVAR_TESTSERVER, else a build tree."""
    env = os.environ.get("ZELVAR_TESTSERVER")
    if env:
        return env
    root = os.path.dirname(_HERE)
    # The README's builds first (tests and demo, install), then any other build* tree.
    others = sorted(d for d in os.listdir(root) if d.startswith("build"))
    for build in ["build", "build-release"] + others:
        path = os.path.join(root, build, "testserver", "zelvar_testserver")
        if os.path.exists(path):
            return path
    found = shutil.which("zelvar_testserver")
    if found:
        return found
    raise FileNotFoundError("zelvar_testserver not found; set ZELVAR_TESTSERVER")


def _unescape(field):
    out = []
    i = 0
    while i < len(field):
        ch = field[i]
        if ch == "\\" and i + 1 < len(field):
            nxt = field[i + 1]
            out.append({"t": "\t", "n": "\n", "r": "\r", "0": "\0", "\\": "\\"}.get(nxt, nxt))
            i += 2
        else:
            out.append(ch)
            i += 1
    return "".join(out)


class Request:
    """One line of a server's request log."""

    __slots__ = ("seq", "type", "mode", "session", "user", "instance", "hosts", "text")

    def __init__(self, fields):
        self.seq = int(fields[0])
        self.type = fields[1]          # CONNECT, QUERY, PING, INVALID
        self.mode = fields[2]          # NonForce, Force or "-"
        self.session = _unescape(fields[3])
        self.user = _unescape(fields[4])
        self.instance = _unescape(fields[5])
        self.hosts = _unescape(fields[6])
        self.text = _unescape(fields[7])   # SQL, or the driver version of a CONNECT

    def __repr__(self):
        return "Request(%s %s %r)" % (self.type, self.mode, self.text)


class Server:
    def __init__(self, process, host, port, log_path):
        self.process = process
        self.host = host
        self.port = port
        self.log_path = log_path

    @property
    def address(self):
        return "%s:%d" % (self.host, self.port)

    def requests(self):
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return [Request(line.rstrip("\n").split("\t")) for line in f if line.count("\t") >= 7]

    def running(self):
        return self.process.poll() is None

    def stop(self, timeout=5.0):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout)
        for stream in (self.process.stdin, self.process.stdout):
            if stream:
                try:
                    stream.close()
                except OSError:
                    pass


class Cluster:
    """N test servers on 127.0.0.2, 127.0.0.3, ... (or the given addresses)."""

    def __init__(self, count=3, addresses=None, ports=None, init_sql=None, common_options=None,
                 server_options=None, user=None, password=None, instance=None,
                 binary=None, start_timeout=60.0, workdir=None):
        self.addresses = list(addresses) if addresses else ["127.0.0.%d" % (2 + i) for i in range(count)]
        for a in self.addresses:
            if not a.startswith("127."):
                raise ValueError("test servers run on loopback addresses only: %s" % a)
        self.ports = list(ports) if ports else [0] * len(self.addresses)
        self.init_sql = init_sql
        self.common_options = list(common_options or [])
        self.server_options = list(server_options or [])
        self.user, self.password, self.instance = user, password, instance
        self.binary = binary or find_server_binary()
        self.start_timeout = start_timeout
        self._own_workdir = workdir is None
        self.workdir = workdir or tempfile.mkdtemp(prefix="zvcluster-")
        self.servers = []

    # -- lifecycle ---------------------------------------------------------
    def start(self):
        try:
            for i, addr in enumerate(self.addresses):
                self.servers.append(self._start_one(i, addr, self.ports[i]))
        except BaseException:
            self.stop()
            raise
        return self

    def _command(self, i, addr, port):
        log_path = os.path.join(self.workdir, "requests-%d.log" % i)
        cmd = [self.binary, "--host", addr, "--port", str(port), "--request-log", log_path,
               "--exit-on-stdin-eof", "--idle-timeout", "600"]
        if self.init_sql:
            cmd += ["--init-sql", self.init_sql]
        if self.user is not None:
            cmd += ["--user", self.user]
        if self.password is not None:
            cmd += ["--password", self.password]
        if self.instance is not None:
            cmd += ["--instance", self.instance]
        cmd += self.common_options
        if i < len(self.server_options) and self.server_options[i]:
            cmd += list(self.server_options[i])
        return cmd, log_path

    def _start_one(self, i, addr, port):
        cmd, log_path = self._command(i, addr, port)
        proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=None, close_fds=True)
        deadline = time.monotonic() + self.start_timeout
        line = b""
        os.set_blocking(proc.stdout.fileno(), False)
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                # Its standard error is the caller's, printed above.
                raise RuntimeError("test server %d exited with %s before listening: %s"
                                   % (i, proc.returncode, " ".join(cmd)))
            try:
                chunk = proc.stdout.read()
            except BlockingIOError:
                chunk = None
            if chunk:
                line += chunk
                if b"\n" in line:
                    parts = line.split(b"\n", 1)[0].decode().split()
                    if len(parts) == 4 and parts[:2] == ["ZVTESTSERVER", "LISTENING"]:
                        return Server(proc, parts[2], int(parts[3]), log_path)
                    raise RuntimeError("unexpected test server output: %r" % line)
            time.sleep(0.02)
        proc.kill()
        proc.wait()
        raise TimeoutError("test server %d did not listen within %.0f s" % (i, self.start_timeout))

    def stop(self):
        for s in self.servers:
            s.stop()
        self.servers = []
        if self._own_workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def restart(self, i, extra_options=None):
        """Stops server i and starts it again on the same address and port."""
        old = self.servers[i]
        old.stop()
        if extra_options is not None:
            while len(self.server_options) <= i:
                self.server_options.append([])
            self.server_options[i] = list(extra_options)
        self.servers[i] = self._start_one(i, old.host, old.port)
        return self.servers[i]

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    # -- views -------------------------------------------------------------
    @property
    def hosts(self):
        """The host list in the driver's form: "host:port;host:port"."""
        return ";".join(s.address for s in self.servers)

    def requests(self, i):
        return self.servers[i].requests()

    def all_requests(self):
        return [r for s in self.servers for r in s.requests()]


USAGE = """usage: python3 testserver/zvcluster.py [N] [server options...]

Runs N test servers (3 by default) on 127.0.0.2, 127.0.0.3, ..., prints
their host list and stops when standard input closes (Ctrl-D) or on Ctrl-C.
The server options go to every server (testserver/README.md, Command line);
the servers never end for being idle.
"""


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        sys.stdout.write(USAGE)
        sys.exit(0)
    if len(sys.argv) > 1 and not sys.argv[1].isdigit():
        sys.stderr.write("zvcluster.py: the first argument is the number of servers, not %r\n\n" % sys.argv[1])
        sys.stderr.write(USAGE)
        sys.exit(2)
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    with Cluster(n, common_options=["--idle-timeout", "0"] + sys.argv[2:]) as cluster:
        print(cluster.hosts, flush=True)
        try:
            sys.stdin.read()
        except KeyboardInterrupt:
            pass
