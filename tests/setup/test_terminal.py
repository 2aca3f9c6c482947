# A person at a terminal (a pseudo-terminal here) answers the driver's dialogs:
# zelvar-dsn adds, tests and configures a data source, and a prompting client
# gets the login dialog. What is typed is saved and connects, the password is
# never echoed nor stored, Cancel and end of input leave the INI file as it was.
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "testserver"))
from zvcluster import Cluster  # noqa: E402

DRIVER = os.environ["ZV_DRIVER"]
ZELVAR_DSN = os.environ["ZELVAR_DSN"]
CLIENT = os.environ["ZV_PROMPT_CLIENT"]
WORK = tempfile.mkdtemp(prefix="zv-terminal-", dir=os.environ.get("ZV_WORKDIR"))
USER_INI = os.path.join(WORK, "user.ini")
ENV = dict(os.environ, ODBCSYSINI=WORK, ODBCINI=USER_INI, ZELVARODBC_LOGPATH=WORK)
ENV.pop("ZELVAR_UI_SCRIPT", None)
subprocess.run(["bash", os.path.join(ROOT, "scripts", "register-driver.sh"), "--lib", DRIVER],
               check=True, stdout=subprocess.DEVNULL, env=ENV)

PASSWORD = "s3cret-pw"


class Terminal:
    """A program on a pseudo-terminal of its own, as its controlling terminal."""

    def __init__(self, *argv):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execve(argv[0], list(argv), ENV)
            finally:
                os._exit(127)
        self.output = b""
        self.seen = 0

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 4096)
        except OSError:
            return False
        self.output += data
        return bool(data)

    def expect(self, text, timeout=30.0):
        """Waits for text after what was seen before; returns what came up to it."""
        want = text.encode()
        end = time.monotonic() + timeout
        while want not in self.output[self.seen:]:
            left = end - time.monotonic()
            if left <= 0 or not self._read(left):
                raise AssertionError("no %r in %r" % (text, self.output[self.seen:].decode(errors="replace")))
        at = self.output.index(want, self.seen) + len(want)
        got, self.seen = self.output[self.seen:at], at
        return got.decode(errors="replace")

    def answer(self, prompt, line):
        self.expect(prompt)
        os.write(self.fd, line.encode() + b"\n")

    def end_of_input(self, prompt):
        self.expect(prompt)
        os.write(self.fd, b"\x04")

    def wait(self, timeout=60.0):
        end = time.monotonic() + timeout
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                while self._read(0.2):
                    pass
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
            if time.monotonic() > end:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                raise AssertionError("still running: %r" % self.output.decode(errors="replace"))
            self._read(0.2)


@pytest.fixture(scope="module")
def server():
    with Cluster(1, user="demo", password=PASSWORD, instance="shop",
                 workdir=tempfile.mkdtemp(prefix="cluster-", dir=WORK)) as c:
        yield c


def write_user_ini(text):
    with open(USER_INI, "w") as f:
        f.write(text)


def read_user_ini():
    with open(USER_INI) as f:
        return f.read()


def test_add_tests_and_saves_what_is_typed(server):
    write_user_ini("")
    t = Terminal(ZELVAR_DSN, "add", "Typed", "Host=" + server.hosts)
    t.answer("Data Source [Typed]: ", "")
    t.answer("Host [%s]: " % server.hosts, "")
    t.answer("Port: ", "")
    t.answer("Instance: ", "shop")
    t.answer("Login ID: ", "demo")
    t.answer("Password: ", PASSWORD)
    t.answer("3) Test... [OK]: ", "test")
    assert "Successfully connected to data source!" in t.expect("1) OK [OK]: ")
    os.write(t.fd, b"\n")
    # Back in the form: the values typed are kept, the password is not shown.
    for prompt in ("Data Source [Typed]: ", "Host [%s]: " % server.hosts, "Port: ",
                   "Instance [shop]: ", "Login ID [demo]: ", "Password [(set; Enter keeps it)]: "):
        t.answer(prompt, "")
    t.answer("[OK]: ", "1")
    assert t.wait() == 0
    assert b"Data source Typed added." in t.output
    assert b"Instance: shop" in t.output  # the terminal echoes other fields
    assert PASSWORD.encode() not in t.output  # but never the password
    ini = read_user_ini()
    assert "[Typed]" in ini and "Host=%s" % server.hosts in ini
    assert "Instance=shop" in ini and "UID=demo" in ini
    assert PASSWORD not in ini


@pytest.mark.parametrize("how", ["cancel", "end-of-input-in-field", "end-of-input-at-buttons"])
def test_cancel_and_end_of_input_leave_the_file_untouched(how):
    stored = "[Sales]\nDriver=ZelvarODBC\nSERVER=127.0.0.1:1\nDATABASE=shop\nUID=demo\nPWD=kept\n"
    write_user_ini(stored)
    t = Terminal(ZELVAR_DSN, "configure", "Sales")
    assert "Data Source: Sales" in t.expect("Host [127.0.0.1:1]: ")
    if how == "end-of-input-in-field":
        os.write(t.fd, b"\x04")
    else:
        os.write(t.fd, b"changed:1\n")
        t.answer("Port: ", "9999")
        t.answer("Instance [shop]: ", "")
        t.answer("Login ID [demo]: ", "")
        t.answer("Password [(set; Enter keeps it)]: ", "")
        if how == "cancel":
            t.answer("[OK]: ", "cancel")
        else:
            t.end_of_input("[OK]: ")
    assert t.wait() == 1
    assert b"cancelled" in t.output
    assert read_user_ini() == stored


def test_add_over_existing_asks_and_a_field_can_be_cleared():
    stored = "[Sales]\nDriver=ZelvarODBC\nSERVER=127.0.0.1:1\nDATABASE=shop\nUID=demo\nPWD=kept\n"
    write_user_ini(stored)
    # No: the stored data source keeps every byte.
    t = Terminal(ZELVAR_DSN, "add", "Sales", "Host=h2:9111", "Instance=i2", "Port=9111")
    t.answer("Data Source [Sales]: ", "")
    t.answer("Host [h2:9111]: ", "")
    t.answer("Port [9111]: ", "-")
    t.answer("Instance [i2]: ", "")
    t.answer("Login ID: ", "")
    t.answer("Password: ", "")
    t.answer("[OK]: ", "1")
    assert "already exists. Replace it?" in t.expect("(y/n) [n]: ")
    os.write(t.fd, b"n\n")
    t.end_of_input("Data Source [Sales]: ")
    assert t.wait() == 1
    assert b"was not replaced" in t.output
    assert read_user_ini() == stored
    # Yes: replaced whole, the cleared Port left out.
    t = Terminal(ZELVAR_DSN, "add", "Sales", "Host=h2:9111", "Instance=i2", "Port=9111")
    for prompt, typed in (("Data Source [Sales]: ", ""), ("Host [h2:9111]: ", ""), ("Port [9111]: ", "-"),
                          ("Instance [i2]: ", ""), ("Login ID: ", ""), ("Password: ", ""), ("[OK]: ", "1"),
                          ("(y/n) [n]: ", "y")):
        t.answer(prompt, typed)
    assert t.wait() == 0
    assert read_user_ini() == "[Sales]\nDescription=Zelvar ODBC driver\nDriver=ZelvarODBC\nHost=h2:9111\nInstance=i2\n"


def test_invalid_utf8_typed_is_refused_and_asked_again():
    write_user_ini("")
    t = Terminal(ZELVAR_DSN, "add", "Bytes", "Instance=i")
    t.answer("Data Source [Bytes]: ", "")
    t.expect("Host: ")
    os.write(t.fd, b"h\xff:9111\n")
    assert "not UTF-8" in t.expect("Host: ")
    os.write(t.fd, "h\u00f4st:9111\n".encode())
    for prompt in ("Port: ", "Instance [i]: ", "Login ID: ", "Password: "):
        t.answer(prompt, "")
    t.answer("[OK]: ", "1")
    assert t.wait() == 0
    ini = read_user_ini()
    assert "Host=h\u00f4st:9111" in ini and "\ufffd" not in ini, ini


@pytest.mark.parametrize("argv,error", [
    (["add", "P", "Host=h:1", "PWD=s3cret"], "PWD is not taken on the command line"),
    (["add", "P", "Host=h:1", " pwd =s3cret"], "PWD is not taken on the command line"),
    (["remove", "Nope"], "No data source named Nope"),
    (["configure", "Nope", "Host=h:1"], "No data source named Nope is stored; nothing was configured"),
])
def test_zelvar_dsn_refuses(argv, error):
    write_user_ini("[Sales]\nDriver=ZelvarODBC\n")
    r = subprocess.run([ZELVAR_DSN] + argv, env=ENV, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                       start_new_session=True, timeout=60)
    assert r.returncode != 0 and error in r.stderr, r.stderr
    assert read_user_ini() == "[Sales]\nDriver=ZelvarODBC\n"


def test_login_prompt_connects_with_the_password_typed(server):
    write_user_ini("[Shop]\nDriver=ZelvarODBC\nSERVER=%s\nDATABASE=shop\nUID=demo\n" % server.hosts)
    t = Terminal(CLIENT, "DSN=Shop")
    assert "Zelvar Connection Dialog" in t.expect("Host [%s]: " % server.hosts)
    os.write(t.fd, b"\n")
    t.answer("Port: ", "")
    t.answer("Instance [shop]: ", "")
    t.answer("Login ID [demo]: ", "")
    t.answer("Password: ", PASSWORD)
    t.answer("[OK]: ", "")
    assert t.wait() == 0
    assert b"connected" in t.output
    assert PASSWORD.encode() not in t.output


def test_without_a_terminal_the_dialog_cannot_open():
    write_user_ini("")
    r = subprocess.run([ZELVAR_DSN, "add", "NoTty", "Host=h:1", "Instance=i"], env=ENV,
                       stdin=subprocess.DEVNULL, capture_output=True, text=True,
                       start_new_session=True, timeout=60)
    assert r.returncode == 1
    assert "cannot open" in r.stderr
    assert read_user_ini() == ""
    r = subprocess.run([CLIENT, "DRIVER={ZelvarODBC};UID=demo"], env=ENV, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, start_new_session=True, timeout=60)
    assert r.returncode == 1 and "IM008" in r.stdout
