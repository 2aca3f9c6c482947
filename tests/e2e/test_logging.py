# The log turned on the unixODBC way: LogLevel and TraceLevel in the driver's
# odbcinst.ini section, no folder given. Lines land in the per-user folder,
# one file set per process, each line with its level.
import glob
import os
import stat
import subprocess
import sys

import pytest

from conftest import DRIVER, INSTANCE


def test_log_settings_from_odbcinst_section_go_to_the_user_state_folder(main_cluster, tmp_path):
    ini = tmp_path / "ini"
    ini.mkdir()
    (ini / "odbcinst.ini").write_text(
        "[Zelvar Logged]\nDriver=%s\nSetup=%s\nDontDLClose=1\nLogLevel=4\nTraceLevel=1\n" % (DRIVER, DRIVER))
    (ini / "odbc.ini").write_text("[zv_logged]\nDriver=Zelvar Logged\nSERVER=%s\nDATABASE=%s\n"
                                  % (main_cluster.hosts, INSTANCE))
    env = {k: v for k, v in os.environ.items() if not k.startswith("ZELVARODBC_")}
    env.update(ODBCSYSINI=str(ini), ODBCINI=str(ini / "odbc.ini"), XDG_STATE_HOME=str(tmp_path / "state"))
    r = subprocess.run(["isql", "zv_logged", "demo", "s3cret-pw", "-b", "-v"], input="select count(*) from orders\n",
                       env=env, capture_output=True, text=True, timeout=120)
    # The cluster's password is "demo": the connect fails, and that is logged too.
    assert r.returncode != 0
    folder = tmp_path / "state" / "zelvarodbc"
    assert stat.S_IMODE(os.stat(folder).st_mode) == 0o700
    conn = glob.glob(str(folder / "ZelvarODBC_connection_0_pid*.log"))
    trace = glob.glob(str(folder / "ZelvarODBC_trace_pid*.log"))
    assert len(conn) == 1 and len(trace) == 1, os.listdir(folder)
    assert stat.S_IMODE(os.stat(conn[0]).st_mode) == 0o600
    text = open(conn[0]).read()
    assert any(" INFO " in line and "Host list: " in line for line in text.splitlines()), text
    assert any(" ERROR " in line and "Failed to create new session" in line for line in text.splitlines()), text
    traced = open(trace[0]).read()
    assert "Entering function" in traced
    for body in (text, traced):
        assert "FATAL" not in body and "s3cret-pw" not in body


# An unbraced password is cut at its ";" by the connection-string rules; what
# follows is a key of its own. At log and trace level 6 neither the password nor
# its tail (key or value) reaches a file: unknown keys are logged by length.
@pytest.mark.parametrize("password,tails", [
    ("S3cr;}{t", ["}{t", "S3cr"]),
    ("ab12;zq9x=w7v5", ["zq9x", "w7v5", "ab12"]),
])
def test_unbraced_password_tail_is_not_logged(main_cluster, tmp_path, password, tails):
    ini = tmp_path / "ini"
    ini.mkdir()
    (ini / "odbcinst.ini").write_text(
        "[Zelvar Logged]\nDriver=%s\nSetup=%s\nDontDLClose=1\nLogLevel=6\nTraceLevel=6\n" % (DRIVER, DRIVER))
    (ini / "odbc.ini").write_text("")
    script = ("import pyodbc,sys\n"
              "try:\n pyodbc.connect(sys.argv[1], timeout=30).close()\n"
              "except pyodbc.Error as e:\n print(e)\n")
    conn = "DRIVER={Zelvar Logged};SERVER={%s};DATABASE=%s;UID=demo;PWD=%s" % (main_cluster.hosts, INSTANCE,
                                                                                password)
    env = {k: v for k, v in os.environ.items() if not k.startswith("ZELVARODBC_")}
    env.update(ODBCSYSINI=str(ini), ODBCINI=str(ini / "odbc.ini"), ZELVARODBC_LOGPATH=str(tmp_path / "logs"))
    subprocess.run([sys.executable, "-c", script, conn], env=env, capture_output=True, text=True, timeout=120)
    files = glob.glob(str(tmp_path / "logs" / "*.log"))
    text = "".join(open(f, errors="replace").read() for f in files)
    assert "input_connectionSettings" in text and "(other key of " in text, files
    for tail in tails:
        assert tail not in text, tail
