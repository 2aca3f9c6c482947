# A packager's install into a prefix: the installed template and register
# script name the installed library, isql runs a query through it, and
# --remove takes the registration out again.
import fcntl
import glob
import os
import struct
import subprocess
import time

import pytest

from conftest import INSTANCE

BUILD = os.environ.get("ZV_BUILD_DIR")


def run(args, env, **kw):
    r = subprocess.run(args, env=env, capture_output=True, text=True, timeout=120, **kw)
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout


@pytest.mark.skipif(not BUILD, reason="build folder not given")
def test_install_prefix_register_query_remove(main_cluster, tmp_path):
    prefix = str(tmp_path / "prefix")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix, "--strip"], check=True,
                   capture_output=True, timeout=300)
    libs = glob.glob(os.path.join(prefix, "lib*", "**", "zelvarodbc", "libzelvarodbc.so"), recursive=True)
    assert len(libs) == 1, libs
    lib = libs[0]
    assert os.path.exists(os.path.join(os.path.dirname(lib), "ULMessages.xml"))
    share = os.path.join(prefix, "share", "zelvarodbc")
    with open(os.path.join(share, "odbcinst.ini")) as f:
        template = f.read()
    assert "Driver=%s\n" % lib in template and "Setup=%s\n" % lib in template

    ini = tmp_path / "ini"
    ini.mkdir()
    env = dict(os.environ, ODBCSYSINI=str(ini), ODBCINI=str(ini / "odbc.ini"))
    # The template registers as it is.
    run(["odbcinst", "-i", "-d", "-f", os.path.join(share, "odbcinst.ini")], env)
    assert "Driver=%s" % lib in (ini / "odbcinst.ini").read_text()
    run(["odbcinst", "-u", "-d", "-n", "ZelvarODBC"], env)

    # The installed script's default library is the installed one.
    script = os.path.join(share, "register-driver.sh")
    assert lib in run(["bash", script, "--help"], env)
    run(["bash", script, "--name", "ZelvarInstalled", "--dsn", "zv_installed",
         "--server", main_cluster.hosts, "--database", INSTANCE, "--uid", "demo"], env)
    drivers = (ini / "odbcinst.ini").read_text()
    dsns = (ini / "odbc.ini").read_text()
    assert "[ZelvarInstalled]" in drivers and "Driver=%s" % lib in drivers
    assert "[zv_installed]" in dsns and "PWD" not in dsns.upper()

    out = run(["isql", "zv_installed", "demo", "demo", "-b", "-v"], env,
              input="select count(*) from customers\n")
    assert "| 4" in out

    # With --dsn only the data source goes; the driver entry only with --remove alone.
    run(["bash", script, "--remove", "--name", "ZelvarInstalled", "--dsn", "zv_installed"], env)
    assert "zv_installed" not in (ini / "odbc.ini").read_text()
    assert "[ZelvarInstalled]" in (ini / "odbcinst.ini").read_text()
    run(["bash", script, "--remove", "--name", "ZelvarInstalled"], env)
    assert "ZelvarInstalled" not in (ini / "odbcinst.ini").read_text()
    r = subprocess.run(["isql", "zv_installed", "demo", "demo", "-b"], env=env, input="select 1\n",
                       capture_output=True, text=True, timeout=120)
    assert r.returncode != 0


def test_register_script_reports_odbcinst_errors(tmp_path):
    env = dict(os.environ, ODBCSYSINI=str(tmp_path / "missing"))
    lib = tmp_path / "lib.so"
    lib.write_bytes(b"")
    script = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "register-driver.sh")
    r = subprocess.run(["bash", script, "--lib", str(lib)], env=env, capture_output=True, text=True, timeout=60)
    assert r.returncode == 1
    assert "odbcinst:" in r.stderr and "failed" in r.stderr
    for port in ("91x1", "0", "80", "1023", "65536", "123456"):
        p = subprocess.run(["bash", script, "--lib", str(lib), "--dsn", "d", "--server", "h", "--port", port],
                           env=env, capture_output=True, text=True, timeout=60)
        assert p.returncode == 2 and "--port must be a number" in p.stderr, port
    h = subprocess.run(["bash", script, "--help"], capture_output=True, text=True, timeout=60)
    assert h.returncode == 0 and h.stdout.startswith("Usage:") and "set -" not in h.stdout


def script_files(tmp_path):
    # Private INI files (a data source file holding [Kept]), a library, the script.
    (tmp_path / "odbcinst.ini").write_text("")
    (tmp_path / "odbc.ini").write_text("[Kept]\nDriver=x\n")
    env = dict(os.environ, ODBCSYSINI=str(tmp_path), ODBCINI=str(tmp_path / "user.ini"))
    lib = tmp_path / "lib.so"
    lib.write_bytes(b"")
    return env, lib, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "register-driver.sh")


def test_register_script_checks_first_and_takes_the_setup_lock(tmp_path):
    env, lib, script = script_files(tmp_path)

    def script_run(*args):
        return subprocess.run(["bash", script] + list(args), env=env, capture_output=True, text=True, timeout=60)

    # --dsn without --server: nothing registered, not even the driver.
    r = script_run("--lib", str(lib), "--dsn", "d")
    assert r.returncode == 2 and "--dsn needs --server" in r.stderr
    assert (tmp_path / "odbcinst.ini").read_text() == ""
    # Removing a data source that is not there fails.
    r = script_run("--remove", "--dsn", "Nope")
    assert r.returncode == 1 and "no data source [Nope]" in r.stderr and "Removed" not in r.stdout
    assert (tmp_path / "odbc.ini").read_text() == "[Kept]\nDriver=x\n"
    # The setup's lock: odbcinst runs only once it is free.
    (tmp_path / "odbc.ini.lock").write_text("")
    with open(tmp_path / "odbc.ini.lock") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        p = subprocess.Popen(["bash", script, "--lib", str(lib), "--dsn", "D", "--server", "h:9111"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        end = time.monotonic() + 30
        while "[ZelvarODBC]" not in (tmp_path / "odbcinst.ini").read_text() and time.monotonic() < end:
            time.sleep(0.05)
        time.sleep(0.5)
        assert p.poll() is None and "[D]" not in (tmp_path / "odbc.ini").read_text()
    out, err = p.communicate(timeout=60)
    assert p.returncode == 0, err
    ini = (tmp_path / "odbc.ini").read_text()
    assert "[D]" in ini and "[Kept]" in ini
    r = script_run("--remove", "--dsn", "D")
    assert r.returncode == 0 and "[D]" not in (tmp_path / "odbc.ini").read_text()
    # No lock file to be had (not a plain file): the script holds the data file's
    # own write lock, which a reader's flock does not meet, and says so.
    os.remove(tmp_path / "odbc.ini.lock")
    os.mkdir(tmp_path / "odbc.ini.lock")
    with open(tmp_path / "odbc.ini") as reader:
        fcntl.flock(reader, fcntl.LOCK_SH)
        start = time.monotonic()
        r = script_run("--lib", str(lib), "--dsn", "D", "--server", "h:9111")
        assert r.returncode == 0 and time.monotonic() - start < 20, r.stderr
    assert "cannot open the lock file" in r.stderr and "write lock of" in r.stderr
    assert "[D]" in (tmp_path / "odbc.ini").read_text()


def ofd_write_lock(f):
    # The setup's lock on the data file itself: an open-file-description write lock.
    fcntl.fcntl(f, fcntl.F_OFD_SETLK, struct.pack("hh4xqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))


def test_register_script_meets_the_data_files_lock_and_another_writers_window(tmp_path):
    env, lib, script = script_files(tmp_path)
    args = ["bash", script, "--lib", str(lib), "--dsn", "D", "--server", "h:9111"]
    # A save holding the data file's write lock without a lock file (a group
    # member who cannot open it): the script waits for it, with or without the
    # lock file.
    for lock_file in (True, False):
        if not lock_file:
            os.remove(tmp_path / "odbc.ini.lock")
            os.mkdir(tmp_path / "odbc.ini.lock")
        with open(tmp_path / "odbc.ini", "r+") as saver:
            ofd_write_lock(saver)
            p = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            time.sleep(1.0)
            assert p.poll() is None and "[D]" not in (tmp_path / "odbc.ini").read_text()
        out, err = p.communicate(timeout=60)
        assert p.returncode == 0, err
        assert "[D]" in (tmp_path / "odbc.ini").read_text()
        r = subprocess.run(["bash", script, "--remove", "--dsn", "D"], env=env, capture_output=True, text=True,
                           timeout=60)
        assert r.returncode == 0, r.stderr
    # The file standing empty, just written, and kept so (another writer half-way
    # through, unlocked): refused, naming the cause, nothing written.
    (tmp_path / "odbc.ini").write_text("")
    stop = time.monotonic() + 8
    p = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    while p.poll() is None and time.monotonic() < stop:
        os.utime(tmp_path / "odbc.ini")
        time.sleep(0.1)
    out, err = p.communicate(timeout=60)
    assert p.returncode == 1 and "stands empty" in err and "nothing was written" in err, err
    assert (tmp_path / "odbc.ini").read_text() == ""
