# A packager's install into a prefix: the installed template and register
# script name the installed library, isql runs a query through it, and
# --remove takes the registration out again.
import glob
import os
import subprocess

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
    for port in ("91x1", "0", "65536", "123456"):
        p = subprocess.run(["bash", script, "--lib", str(lib), "--dsn", "d", "--server", "h", "--port", port],
                           env=env, capture_output=True, text=True, timeout=60)
        assert p.returncode == 2 and "--port must be a number" in p.stderr, port
    h = subprocess.run(["bash", script, "--help"], capture_output=True, text=True, timeout=60)
    assert h.returncode == 0 and h.stdout.startswith("Usage:") and "set -" not in h.stdout
